// The demonstration: the generated colour test card written in every export format and every colour
// mode that format offers, every readable file read back, a table of sizes, times and fidelity,
// and a contact sheet of all the read-back pictures (BMP and TIFF) for a person to look at.
//
// Usage: vekimage-demo [OUTPUT_FOLDER]   (default demo-out)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/font.h"
#include "tools/testcard.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// The thumbnail is exactly half the card in each direction, so the card's 4:3 shape survives the
// reduction.
constexpr int kCardWidth = 320, kCardHeight = 240;
constexpr int kThumbWidth = 160, kThumbHeight = 120;

// The modes in the order the table shows them.
constexpr int kModes[] = {COLORMODE_RGB, COLORMODE_256COLOR, COLORMODE_16COLOR, COLORMODE_GREYSCALE,
                          COLORMODE_MONOCHROME};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Peak signal-to-noise ratio of two row-planar pictures, infinite when they are equal.
double psnr(const unsigned char *a, const unsigned char *b, size_t n) {
    double squares = 0;
    // The bytes are widened to int before subtracting and the products are summed as double, so
    // negative differences and long buffers are both handled.
    for (size_t i = 0; i < n; ++i) squares += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    // Equal pictures would divide by zero below; main prints the infinite value as "exact".
    if (squares == 0) return INFINITY;
    // The mean is taken over all bytes of all channels. If every byte is off by 1, squares equals
    // n and the result is 10 * log10(65025), about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 * double(n) / squares);
}

// One row of the table. A non-empty note makes main print the note in place of the read time and
// fidelity, so those keep their initial values unseen.
struct Result {
    std::string label;  // format and mode
    std::string file;
    long bytes = 0;
    double writeMs = 0, readMs = -1;
    double fidelity = 0;  // dB
    std::string note;      // why there is no read-back
    Bytes thumb;           // kThumbWidth x kThumbHeight row-planar RGB, empty when not read back
};

// Returns -1 when the file cannot be examined.
long fileBytes(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Takes one format and mode through write, read-back, comparison and thumbnail. Each early return
// sets the note first, which is how main tells an incomplete result from a full one.
Result writeAndRead(const std::string &folder, const std::string &format, int type, int mode, const Bytes &card) {
    Result r;
    const std::string word = vektool::modeWord(mode);
    r.label = format + " " + word;
    r.file = folder + "/" + vektool::mainName(type) + "-" + word + "." + vektool::extensionOf(type);
    const ImageSize size{kCardWidth, kCardHeight};
    // The clock brackets only the library call; building the name and asking for the file size are
    // not counted.
    auto start = Clock::now();
    const int written = imageRUX_extCreateFileFromRGB(r.file.c_str(), type, mode, &size, card.data(), 75, 0);
    r.writeMs = milliseconds(Clock::now() - start);
    if (written != 0) {
        r.note = "not written (status " + std::to_string(written) + ")";
        return r;
    }
    r.bytes = fileBytes(r.file);
    if (!vektool::isReadable(type)) {
        r.note = "written only";
        return r;
    }
    unsigned char *back = nullptr;
    ImageSize got{};
    start = Clock::now();
    const int read = imageRUX_readFileToRGB(&back, &got, r.file.c_str(), type, nullptr, 0);
    r.readMs = milliseconds(Clock::now() - start);
    // The size must match before psnr runs, because psnr reads card.size() bytes from the returned
    // buffer. A note with status 0 therefore means the file was read but had other dimensions.
    if (read != 0 || got.x != kCardWidth || got.y != kCardHeight) {
        r.note = "read back failed (status " + std::to_string(read) + ")";
        if (back) ruxSystem_vekFree(back);
        return r;
    }
    r.fidelity = psnr(card.data(), back, card.size());
    unsigned char *thumb = nullptr;
    const ImageSize thumbSize{kThumbWidth, kThumbHeight};
    // A failed resize leaves no note: the table still shows the figures, and the picture is merely
    // absent from the contact sheet.
    if (imageRUX_resize(&thumb, &thumbSize, back, &got, 0) == 0) {
        // The result keeps its own copy, so the library's buffer can be released at once.
        r.thumb.assign(thumb, thumb + size_t(3) * kThumbWidth * kThumbHeight);
        ruxSystem_vekFree(thumb);
    }
    ruxSystem_vekFree(back);
    return r;
}

// All read-back pictures side by side, each labelled with its format and mode.
Bytes contactSheet(const std::vector<Result> &results, int &width, int &height) {
    // These pointers refer into the caller's vector, which must not change while the sheet is
    // being drawn.
    std::vector<const Result *> shown;
    for (const Result &r : results)
        if (!r.thumb.empty()) shown.push_back(&r);
    const int columns = 6, margin = 8, label = 12;
    // Rounds up, so 13 pictures take (13 + 5) / 6 = 3 rows. The minimum of one row keeps the sheet
    // from collapsing to a bare margin when nothing was read back.
    const int rows = std::max<int>(1, int((shown.size() + columns - 1) / columns));
    // A margin precedes each column and follows the last: 8 + 6 * 168 = 1016 pixels. Three rows
    // give a height of 8 + 3 * 140 = 428.
    width = margin + columns * (kThumbWidth + margin);
    height = margin + rows * (kThumbHeight + label + margin);
    // Every channel starts at 40, a dark grey background for the light labels.
    Bytes sheet(size_t(3) * width * height, 40);
    const size_t w = size_t(width);
    for (size_t k = 0; k < shown.size(); ++k) {
        // Cells fill left to right, then down. Picture 7 goes to column 1, row 1, which is left
        // 176, top 148.
        const int left = margin + int(k % columns) * (kThumbWidth + margin);
        const int top = margin + int(k / columns) * (kThumbHeight + label + margin);
        // Row-planar means each image row holds its whole red, green and blue runs one after
        // another, so a thumbnail row is copied as three separate runs, each a sheet width apart
        // in the destination.
        for (int y = 0; y < kThumbHeight; ++y)
            for (int c = 0; c < 3; ++c)
                std::copy_n(shown[k]->thumb.data() + (size_t(y) * 3 + size_t(c)) * kThumbWidth, kThumbWidth,
                            sheet.data() + size_t(top + y) * 3 * w + size_t(c) * w + size_t(left));
        vektool::drawText(sheet, width, height, left, top + kThumbHeight + 3, shown[k]->label, 1, 230, 230, 230);
    }
    return sheet;
}

}  // namespace

// The exit status is 1 only when the folder or the contact sheet cannot be made; a format that
// fails shows up in the table instead.
int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : "demo-out";
    std::error_code ec;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    const Bytes card = vektool::makeTestCard(kCardWidth, kCardHeight);
    const ImageSize cardSize{kCardWidth, kCardHeight};
    imageRUX_createFileFromRGB((folder + "/card.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &cardSize, card.data(), 0);

    std::vector<Result> results;
    char label[32];
    // The index runs until the library returns non-zero; each successful call fills in both the
    // label and the type.
    for (int i = 0, type = 0; imageRUX_getExportFormat(label, &type, i) == 0; ++i) {
        const vektool::ExportModes modes = vektool::exportModes(type);
        for (int mode : kModes)
            if (modes.offers(mode)) results.push_back(writeAndRead(folder, vektool::plainLabel(label), type, mode, card));
    }

    std::printf("%-28s %10s %9s %9s %9s\n", "format and mode", "bytes", "write ms", "read ms", "PSNR dB");
    for (const Result &r : results) {
        std::printf("%-28s %10ld %9.1f ", r.label.c_str(), r.bytes, r.writeMs);
        if (!r.note.empty())
            std::printf("%9s %s\n", "-", r.note.c_str());
        else if (std::isinf(r.fidelity))
            std::printf("%9.1f %9s\n", r.readMs, "exact");
        else
            std::printf("%9.1f %9.1f\n", r.readMs, r.fidelity);
    }

    int width = 0, height = 0;
    // contactSheet sets width and height, so it has to run before sheetSize is built.
    const Bytes sheet = contactSheet(results, width, height);
    const ImageSize sheetSize{width, height};
    const std::string bmp = folder + "/contact-sheet.bmp", tif = folder + "/contact-sheet.tif";
    int status = imageRUX_createFileFromRGB(bmp.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &sheetSize, sheet.data(), 0);
    // The TIFF is attempted only after the BMP succeeds, so one status covers both files.
    if (status == 0)
        status = imageRUX_createFileFromRGB(tif.c_str(), IMAGEFILE_TIFF_COMPRESSED, COLORMODE_RGB, &sheetSize,
                                            sheet.data(), 0);
    if (status != 0) {
        std::fprintf(stderr, "%s: the contact sheet could not be written (status %d)\n", folder.c_str(), status);
        return 1;
    }
    std::printf("\ncontact sheet: %s and %s (%d x %d)\n", bmp.c_str(), tif.c_str(), width, height);
    return 0;
}
