// Every reader on the fuzz corpus: each seed, whole and damaged, read as every type (and as the
// type its content shows) through every read entry point answers only statuses that
// vekimage/types.h documents; the codes the codecs and the row files use among themselves reach
// no caller of a whole-file read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_driver.h"
#include "io/formats.h"
#include "tests/support/test_support.h"
#include "vekimage/vekimage.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

bool documented(int status) {
    static const int kStatuses[] = {0,
                                    IMAGE_ERR_WRITE,
                                    IMAGE_ERR_CANNOT_OPEN,
                                    IMAGE_ERR_NO_FRAME,
                                    IMAGE_ERR_NO_MEMORY,
                                    IMAGE_ERR_BAD_FORMAT,
                                    IMAGE_ERR_READ,
                                    IMAGE_ERR_BAD_ARG,
                                    IMAGE_ERR_CAPTURE,
                                    IMAGE_ERR_ABORTED,
                                    IMAGE_ERR_BAD_SCREEN,
                                    IMAGE_ERR_CORRUPT,
                                    IMAGE_ERROR};
    return std::find(std::begin(kStatuses), std::end(kStatuses), status) != std::end(kStatuses);
}

// The row-file handle alone answers with its own codes besides.
bool documentedFor(const std::string &entry, int status) {
    const bool rowFile = entry == "imageRUX_openFile" || entry == "imageRUX_getRow";
    return documented(status) || (rowFile && status >= ROWFILE_CANNOT_OPEN && status <= ROWFILE_UNSUPPORTED);
}

// The seeds' folders, one test each.
std::vector<std::string> corpusFolders() {
    std::vector<std::string> folders;
    for (const auto &entry : fs::directory_iterator(VEK_FUZZ_CORPUS_PATH))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    return folders;
}

// A seed as it is, cut to a half and to nine tenths, and with one byte turned over at each
// sixteenth of it.
std::vector<std::pair<std::string, Bytes>> damagedCopies(const Bytes &seed) {
    std::vector<std::pair<std::string, Bytes>> copies{{"whole", seed}};
    copies.push_back({"cut to a half", Bytes(seed.begin(), seed.begin() + seed.size() / 2)});
    copies.push_back({"cut to nine tenths", Bytes(seed.begin(), seed.begin() + seed.size() * 9 / 10)});
    for (size_t k = 1; k < 16 && seed.size() >= 16; ++k) {
        Bytes flipped = seed;
        flipped[seed.size() * k / 16] ^= 0xFF;
        copies.push_back({"byte " + std::to_string(seed.size() * k / 16) + " turned over", flipped});
    }
    return copies;
}

// The types every seed is read as: each one a record names, and the one its content shows.
std::vector<int> typesToRead() {
    std::vector<int> types{-1};
    for (const Format *f : formats::all()) types.push_back(f->type);
    return types;
}

class CorpusStatuses : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusStatuses, EveryReaderAnswersADocumentedStatus) {
    MessageRecorder quiet;
    const long before = vekHost_outstandingAllocations();
    for (const auto &seedPath : fs::directory_iterator(fs::path(VEK_FUZZ_CORPUS_PATH) / GetParam())) {
        const Bytes seed = readFile(seedPath.path().string());
        for (const auto &[damage, bytes] : damagedCopies(seed)) {
            for (int type : typesToRead()) {
                SCOPED_TRACE(seedPath.path().filename().string() + ", " + damage + ", type " + std::to_string(type));
                ASSERT_TRUE(fuzz::readInput(type, bytes.data(), bytes.size(), [](const char *entry, int status) {
                    EXPECT_TRUE(documentedFor(entry, status)) << entry << " answered " << status;
                }));
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_EQ(vekHost_outstandingAllocations(), before);
}

// The whole-file reads of a file: information, RGB, map, picture from the file and from memory.
struct WholeReads {
    int info, rgb, map, picture, pictureMemory;
};

WholeReads readWhole(const std::string &path, int type) {
    WholeReads r{};
    ImageSize size{};
    int mode = 0, origin = 0;
    r.info = imageRUX_readFileInfo(&size, &mode, &origin, path.c_str(), type);
    unsigned char *rgb = nullptr;
    r.rgb = imageRUX_readFileToRGB(&rgb, &size, path.c_str(), type, nullptr, 0);
    ruxSystem_vekFree(rgb);
    unsigned char red[256], green[256], blue[256];
    void *map = nullptr;
    int count = 0;
    r.map = vekImage_extReadFileToMap(&map, &size, red, green, blue, &count, path.c_str(), type, 0, 0);
    if (map) vekImage_freeImage(map, &size, IMAGEFORMAT_BYTEMAP);
    VekReadOptions o;
    vekPicture_initReadOptions(&o);
    o.type = type;
    VekPicture *picture = nullptr;
    r.picture = vekPicture_read(&picture, path.c_str(), &o);
    vekPicture_free(picture);
    const Bytes bytes = readFile(path);
    picture = nullptr;
    r.pictureMemory = vekPicture_readMemory(&picture, bytes.data(), bytes.size(), &o);
    vekPicture_free(picture);
    return r;
}

// A 1 x 1 GIF whose image data begin with the LZW code size given.
Bytes gifWithCodeSize(uint8_t codeSize) {
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, codeSize, 1, 0x04, 0, 0x3B};
}

// The codes seen from the codecs and the row files, each where a caller saw it before: the
// whole-file reads answer the documented status that says what happened (the information reader
// of GIF judges the header only, so its answer for a code size is no failure).
TEST(DocumentedStatuses, InternalCodesReachNoCaller) {
    MessageRecorder quiet;
    TempDir dir;
    // Interleaved rows (descriptor bits 6-7), which the Targa readers do not decode.
    const Bytes interleaved{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x40, 1, 2, 3};
    const Bytes words = Bytes{'s', 'o', 'm', 'e', ' ', 'w', 'o', 'r', 'd', 's', '\n'};
    struct Case {
        const char *name, *file;
        Bytes bytes;
        int type, info, others;
    };
    const Case cases[] = {
        {"an LZW code size of 12", "big-codes.gif", gifWithCodeSize(12), IMAGEFILE_GIF, 0, IMAGE_ERR_CORRUPT},
        {"an LZW code size of 0", "no-codes.gif", gifWithCodeSize(0), IMAGEFILE_GIF, 0, IMAGE_ERR_CORRUPT},
        {"an LZW code size of 12, found by content", "big-codes.gif", gifWithCodeSize(12), -1, 0, IMAGE_ERR_CORRUPT},
        {"a text file named .gif", "words.gif", words, -1, IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        {"a text file read as GIF", "words.txt", words, IMAGEFILE_GIF, IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
        {"an interleaved Targa", "rows.tga", interleaved, IMAGEFILE_TARGA, IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_BAD_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.file);
        writeFile(path, c.bytes);
        const WholeReads r = readWhole(path, c.type);
        EXPECT_EQ(r.info, c.info);
        EXPECT_EQ(r.rgb, c.others);
        EXPECT_EQ(r.map, c.others);
        EXPECT_EQ(r.picture, c.others);
        EXPECT_EQ(r.pictureMemory, c.others);
    }
    // The row-file handle keeps its own codes.
    writeFile(dir.path("rows.tga"), interleaved);
    int status = 0;
    EXPECT_EQ(imageRUX_openFile(&status, nullptr, dir.path("rows.tga").c_str()), nullptr);
    EXPECT_EQ(status, ROWFILE_UNSUPPORTED);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CorpusStatuses, ::testing::ValuesIn(corpusFolders()),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vek::test
