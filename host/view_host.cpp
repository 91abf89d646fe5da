// The standalone host's views (true-colour pixel stores over a content rectangle, y up) and
// windows (byte stores, y down).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/guard.h"
#include "host/display_host.h"
#include "vekimage/host_display.h"

namespace vek::standalone {
namespace {

// Keeps views and windows as pixel stores in memory, so that what is drawn into them can be read
// back. Views are found by number, windows by a handle that is the address of their store, and
// both live in the maps of one shared object. A target has to be created before it is drawn into;
// drawing to an unknown one does nothing. The exported functions create, destroy and read the
// stores, and resetViews empties both maps.
constexpr int kMaxViews = 1024;
constexpr int64_t kMaxSide = 32768;

// width and height count both corners of content, and rgb holds width * height * 3 bytes.
struct View {
    ImageRect content{};
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // row-planar, the top row (content.y1) first
};

struct Window {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;
};

// Copies a picture's rows out as its reader wants them.
int copyOut(const std::vector<unsigned char> &pixels, int width, int height, unsigned char *out, size_t capacity,
            ImageSize *size) {
    // The size is stored before out and capacity are looked at, so a caller can ask with a null
    // out, allocate and call again. A buffer that is too small gets nothing rather than part of
    // the picture.
    if (size) *size = ImageSize{width, height};
    if (!out) return 0;
    if (capacity < pixels.size()) return IMAGE_ERR_BAD_ARG;
    std::memcpy(out, pixels.data(), pixels.size());
    return 0;
}

class Views final : public ViewServices {
public:
    int contentCorners(PixelPoint *low, PixelPoint *high, int view, int) override {
        auto it = views_.find(view);
        if (it == views_.end()) return -1;
        const ImageRect &c = it->second.content;
        *low = {c.x0, c.y0};
        *high = {c.x1, c.y1};
        return 0;
    }

    // red[0] belongs to x0 even when x0 lies left of the content, so i counts from x0 and column
    // from the content's edge. With content x 10..19 and y 0..4, a row x 8..12 at y = 3 starts at
    // byte 30 and puts red[2] at 30, green[2] at 40 and blue[2] at 50.
    void drawClipRow(int view, int x0, int x1, int y, const unsigned char *red, const unsigned char *green,
                     const unsigned char *blue) override {
        auto it = views_.find(view);
        if (it == views_.end()) return;
        View &v = it->second;
        if (y < v.content.y0 || y > v.content.y1) return;
        // 64-bit bounds let the loop end even when the last x is the largest int.
        const int64_t from = std::max(x0, v.content.x0), to = std::min(x1, v.content.x1);
        const size_t row = size_t(v.content.y1 - int64_t(y)) * 3 * size_t(v.width);
        for (int64_t x = from; x <= to; ++x) {
            const size_t i = size_t(x - x0), column = size_t(x - v.content.x0);
            v.rgb[row + column] = red[i];
            v.rgb[row + size_t(v.width) + column] = green[i];
            v.rgb[row + 2 * size_t(v.width) + column] = blue[i];
        }
    }

    void rasterDataDraw(void *window, const ImageRect &rect, const unsigned char *data, int, intptr_t, intptr_t,
                        intptr_t, intptr_t) override {
        auto it = windows_.find(window);
        if (it == windows_.end() || !data) return;
        Window &w = *it->second;
        // The row length of data comes from the unclipped rectangle; clipping only changes which
        // bytes are read. For x -2..3 on a window 3 wide, row[2] to row[4] of each six-byte row
        // are used.
        const int64_t columns = int64_t(rect.x1) - rect.x0 + 1;
        if (columns < 1) return;
        for (int64_t y = rect.y0; y <= rect.y1; ++y) {
            if (y < 0 || y >= w.height) continue;
            const unsigned char *row = data + size_t((y - rect.y0) * columns);
            for (int64_t x = std::max<int64_t>(rect.x0, 0); x <= std::min<int64_t>(rect.x1, w.width - 1); ++x)
                w.bytes[size_t(y * w.width + x)] = row[x - rect.x0];
        }
    }

    // Corners are widened before subtracting because extreme ones would overflow an int. Content
    // 0,0 to 99,49 gives 100 x 50 pixels and 15000 zero bytes. A view already stored under the
    // number is replaced.
    int createView(int view, const ImageRect &content) {
        const int64_t width = int64_t(content.x1) - content.x0 + 1, height = int64_t(content.y1) - content.y0 + 1;
        if (view < 0 || view >= kMaxViews || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
            return IMAGE_ERR_BAD_ARG;
        View v;
        v.content = content;
        v.width = int(width);
        v.height = int(height);
        v.rgb.assign(size_t(width) * size_t(height) * 3, 0);
        views_[view] = std::move(v);
        return 0;
    }
    void destroyView(int view) { views_.erase(view); }
    int viewPixels(int view, unsigned char *rgb, size_t capacity, ImageSize *size) {
        auto it = views_.find(view);
        if (it == views_.end()) return IMAGE_ERR_BAD_ARG;
        const View &v = it->second;
        return copyOut(v.rgb, v.width, v.height, rgb, capacity, size);
    }

    // Moving the unique_ptr into the map leaves the Window at its address, so the handle stays a
    // valid key until destroyWindow or reset. Only the low eight bits of fill count.
    void *createWindow(int width, int height, int fill) {
        if (width < 1 || height < 1 || width >= kMaxSide || height >= kMaxSide) return nullptr;
        auto w = std::make_unique<Window>();
        w->width = width;
        w->height = height;
        w->bytes.assign(size_t(width) * size_t(height), uint8_t(fill));
        void *handle = w.get();
        windows_[handle] = std::move(w);
        return handle;
    }
    void destroyWindow(void *window) { windows_.erase(window); }
    int windowPixels(void *window, unsigned char *bytes, size_t capacity, ImageSize *size) {
        auto it = windows_.find(window);
        if (it == windows_.end()) return IMAGE_ERR_BAD_ARG;
        const Window &w = *it->second;
        return copyOut(w.bytes, w.width, w.height, bytes, capacity, size);
    }

    void reset() {
        views_.clear();
        windows_.clear();
    }

private:
    std::map<int, View> views_;
    std::map<void *, std::unique_ptr<Window>> windows_;
};

Views &theViews() {
    static Views instance;
    return instance;
}

}  // namespace

ViewServices &views() { return theViews(); }
void resetViews() { theViews().reset(); }

}  // namespace vek::standalone

using vek::standalone::theViews;

extern "C" {

VEK_EXPORT int vekHost_createView(int view, int x0, int y0, int x1, int y1) {
    return vek::guarded([&] { return theViews().createView(view, ImageRect{x0, y0, x1, y1}); });
}
VEK_EXPORT void vekHost_destroyView(int view) { theViews().destroyView(view); }
VEK_EXPORT int vekHost_getViewPixels(int view, unsigned char *rgb, size_t capacity, ImageSize *size) {
    return theViews().viewPixels(view, rgb, capacity, size);
}

// A failed allocation ends in null, just like a size out of range.
VEK_EXPORT void *vekHost_createWindow(int width, int height, int fill) {
    try {
        return theViews().createWindow(width, height, fill);
    } catch (...) {
        return nullptr;
    }
}
VEK_EXPORT void vekHost_destroyWindow(void *window) { theViews().destroyWindow(window); }
VEK_EXPORT int vekHost_getWindowPixels(void *window, unsigned char *bytes, size_t capacity, ImageSize *size) {
    return theViews().windowPixels(window, bytes, capacity, size);
}

}  // extern "C"
