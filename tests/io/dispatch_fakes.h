// Stand-ins for the parts the dispatch talks to: an in-memory row back end, a codec that records
// its calls, and a host that records file-type tags.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/host.h"
#include "io/row_file.h"
#include "tests/support/test_support.h"

namespace vek::test {

// ---- An in-memory row back end, installed as the Intergraph RGB back end.

struct MemoryPicture {
    int width = 0, height = 0;
    int orientation = 4;
    Bytes rows;  // row-planar RGB, height rows of 3 * width
    unsigned char background[3] = {};
    std::vector<int> rowsWritten;  // row counter of every put-row, in order
};

struct MemoryBackEnd {
    std::map<std::string, MemoryPicture> files;
    int createOrientation = 4;  // orientation code of created files
    int failGetAt = -1;         // row index whose get-row fails with IMAGE_ERR_READ
    int failPutAt = -1;         // row index whose put-row fails with IMAGE_ERROR
    int closeStatus = 0;
    int opens = 0, creates = 0, closes = 0;

    MemoryBackEnd();   // installs itself
    ~MemoryBackEnd();  // restores the built-in back end
    MemoryBackEnd(const MemoryBackEnd &) = delete;
    MemoryBackEnd &operator=(const MemoryBackEnd &) = delete;

    // A picture whose samples are distinct per plane, column and row.
    MemoryPicture &add(const std::string &name, int width, int height, int orientation = 4);
    // Row-planar bytes of file row i.
    Bytes row(const std::string &name, int i) const;
};

// Pixel value used by MemoryBackEnd::add and by the tests' own pictures.
inline unsigned char sample(int plane, int x, int y) { return (unsigned char)(plane * 80 + x * 7 + y * 19 + 3); }
// A row-planar picture of sample().
Bytes planarPicture(int width, int height);

// ---- A codec that records what the dispatch passes and hands what a test sets up.

struct FakeCodec {
    struct Call {
        std::string op;  // "info", "readMap", "readRgb", "readBitmap", "writeRgb", "writeMap", "writeBitmap"
        int type = 0, mode = 0, quality = 0, packed = 0, count = 0, rle = 0;
        ImageSize size{};
        Bytes image;  // what the writer got: 3*x*y RGB, x*y map (plain) or the decoded pack-byte map
    };
    std::vector<Call> calls;

    // What the readers hand over.
    ImageSize size{2, 2};
    int infoMode = 0;      // written by info unless 0
    int readStatus = 0;    // status of readMap / readRgb / readBitmap
    bool handOnFailure = false;  // readMap and readRgb hand their image even with a nonzero status
    int count = 2;         // palette count readMap writes (0: it delivers RGB instead)
    Bytes map;             // readMap's image (x*y indices, or 3*x*y RGB when count is 0)
    Bytes rgb;             // readRgb's image
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int writeStatus = 0;

    Codec codec;

    FakeCodec();
    // Routes these types to this codec until destruction.
    void install(std::initializer_list<int> types);
    ~FakeCodec();
    FakeCodec(const FakeCodec &) = delete;
    FakeCodec &operator=(const FakeCodec &) = delete;

    const Call *last(const std::string &op) const;
    int countOf(const std::string &op) const;

private:
    std::vector<int> installed_;
};

// ---- A host that records file-type tags (everything else goes to the standalone host).

class TagRecordingHost : public ForwardingFileNames {
public:
    struct Tag {
        std::string path;
        int zero;
        uint32_t type, creator;
    };
    std::vector<Tag> tags;

    void setFileType(const char *path, int zero, uint32_t type, uint32_t creator) override {
        tags.push_back({path, zero, type, creator});
    }
};

}  // namespace vek::test
