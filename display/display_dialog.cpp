// Showing an image file in the host's image display dialog.
#include <string>

#include "core/guard.h"
#include "core/host.h"
#include "display/display.h"
#include "io/registry.h"
#include "vekimage/display.h"

namespace vek::display {
namespace {

constexpr int kDisplayDialog = -80;
constexpr int kMessageBox = -97;
constexpr int kMessageBoxStyle = 3;
constexpr int kCannotFindFile = 2121;  // takes the file name
constexpr int kCannotDisplayType = 2405;

// The host's message text with "%s" replaced by the argument once and "%%" read as "%". The text
// comes from the host's resources, so it is never handed to printf: any other "%" stays as it is.
std::string formatMessage(const std::string &format, const std::string &argument) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void showMessage(int number, const std::string &argument) {
    DialogServices &dialogs = *host().dialogs;
    const std::optional<std::string> text = dialogs.fetchString(number);
    // Without the host's text the message box still names what it is about.
    const std::string shown = text ? formatMessage(*text, argument) : argument;
    dialogs.openMessageBox(kMessageBox, shown.c_str(), kMessageBoxStyle);
}

bool importable(int type) {
    if (type < 0) return false;
    for (const registry::ImportEntry &entry : registry::importList())
        if (entry.type == type) return true;
    return false;
}

}  // namespace

int showInDialog(const char *name, int type, int displayValue) {
    const std::string given = name ? name : "";
    const std::optional<std::string> found = host().fileNames->findFile(name, "TX_IMAGEOUT", ".jpg");
    if (!found) {
        showMessage(kCannotFindFile, given);
        return IMAGE_ERROR;
    }
    if (type < 0) {
        type = registry::typeFromExtension(found->c_str());
        if (type < 0) return IMAGE_ERROR;
    }
    if (!importable(type)) {
        showMessage(kCannotDisplayType, *found);
        return IMAGE_ERROR;
    }
    DialogServices &dialogs = *host().dialogs;
    DialogState &state = dialogs.dialogState();
    state.fileType = type;
    state.displayValue = displayValue;
    if (void *open = dialogs.findDialog(kDisplayDialog, 0)) {
        dialogs.sendUserMessage(open, 0, found->c_str());
        return 0;
    }
    state.fileName = *found;
    if (!dialogs.openDialog(0, kDisplayDialog)) return IMAGE_ERROR;
    return 0;
}

}  // namespace vek::display

extern "C" {

VEK_EXPORT int imageRUX_display(const char *name, int type, int displayValue) {
    return vek::guarded([&] { return vek::display::showInDialog(name, type, displayValue); });
}

}  // extern "C"
