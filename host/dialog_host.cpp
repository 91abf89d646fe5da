// The standalone host's dialogs and message texts. Nothing is shown: every call is recorded, and
// the image display dialog is a record of the file it would show.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "core/guard.h"
#include "host/display_host.h"
#include "vekimage/host_display.h"

namespace vek::standalone {
namespace {

constexpr int kDisplayDialog = -80;

struct Call {
    int kind;
    int number;
    int style;
    std::string text;
};

// Calls are recorded before their outcome is decided, so refused and unanswered ones show up in
// the record too.
class Dialogs final : public DialogServices {
public:
    void *findDialog(int id, int) override {
        record(VEKHOST_CALL_FIND_DIALOG, id, 0, "");
        // The handle is the address of shown_ and hence the same at every opening; null tells the
        // caller that the dialog has to be opened first.
        return id == kDisplayDialog && open_ ? &shown_ : nullptr;
    }
    int openDialog(int, int id) override {
        record(VEKHOST_CALL_OPEN_DIALOG, id, 0, "");
        if (id != kDisplayDialog) return 0;
        open_ = true;
        // The name is copied at opening. A later change to state_.fileName does not reach the open
        // dialog; that takes sendUserMessage().
        shown_ = state_.fileName;
        return 1;
    }
    void sendUserMessage(void *dialog, int, const char *fileName) override {
        record(VEKHOST_CALL_SEND_USER_MESSAGE, 0, 0, fileName ? fileName : "");
        // A message to any other handle, or to the dialog while it is closed, is recorded without
        // effect. A null name shows as empty.
        if (dialog == &shown_ && open_) shown_ = fileName ? fileName : "";
    }
    int openMessageBox(int id, const char *text, int style) override {
        record(VEKHOST_CALL_MESSAGE_BOX, id, style, text ? text : "");
        return 1;
    }
    std::optional<std::string> fetchString(int number) override {
        static const std::map<int, std::string> texts = {
            {2121, "Cannot find image file %s"},
            {2405, "File type cannot be displayed"},
        };
        auto it = texts.find(number);
        // A number without a text is recorded with an empty one, while the caller gets nullopt and
        // can tell the two apart.
        record(VEKHOST_CALL_FETCH_STRING, number, 0, it == texts.end() ? "" : it->second);
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
    // Handed out by reference: callers write the file name, type and value straight into the state
    // that openDialog() and displayDialog() read.
    DialogState &dialogState() override { return state_; }

    int callCount() const { return int(calls_.size()); }
    int call(int index, VekHostDialogCall *out) const {
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        // Calls are numbered from 0, oldest first.
        if (index < 0 || size_t(index) >= calls_.size() || !out) return IMAGE_ERR_BAD_ARG;
        const Call &c = calls_[size_t(index)];
        *out = VekHostDialogCall{c.kind, c.number, c.style, c.text.c_str()};
        return 0;
    }
    // Reports the open dialog's file, or the name waiting in the state if it is closed; the result
    // tells which. The type and value come from the state in both cases. Each output pointer may
    // be null.
    int displayDialog(char *name, size_t capacity, int *type, int *value) const {
        const std::string &file = open_ ? shown_ : state_.fileName;
        if (name && capacity > 0) {
            // One byte is kept for the terminator, so long names are cut: with capacity 8,
            // "picture.img" comes back as "picture". The capacity test above keeps the subtraction
            // from wrapping.
            const size_t n = std::min(file.size(), capacity - 1);
            std::memcpy(name, file.data(), n);
            name[n] = '\0';
        }
        if (type) *type = state_.fileType;
        if (value) *value = state_.displayValue;
        return open_ ? 1 : 0;
    }
    void reset() {
        // This ends the life of every text pointer that call() has handed out.
        calls_.clear();
        state_ = DialogState{};
        open_ = false;
        shown_.clear();
    }

private:
    void record(int kind, int number, int style, const std::string &text) {
        calls_.push_back(Call{kind, number, style, text});
    }

    // A deque keeps the texts handed out in place while calls are added.
    std::deque<Call> calls_;
    DialogState state_;
    bool open_ = false;
    std::string shown_;  // the file the open display dialog shows; its address is the dialog handle
};

// Built on first use, so the service and the exported functions share one object whatever the
// order of static initialisation.
Dialogs &theDialogs() {
    static Dialogs instance;
    return instance;
}

}  // namespace

DialogServices &dialogs() { return theDialogs(); }
void resetDialogs() { theDialogs().reset(); }

}  // namespace vek::standalone

using vek::standalone::theDialogs;

extern "C" {

VEK_EXPORT int vekHost_dialogCallCount(void) { return theDialogs().callCount(); }
VEK_EXPORT int vekHost_getDialogCall(int index, VekHostDialogCall *call) { return theDialogs().call(index, call); }
VEK_EXPORT int vekHost_getDisplayDialog(char *name, size_t capacity, int *type, int *value) {
    return theDialogs().displayDialog(name, capacity, type, value);
}

}  // extern "C"
