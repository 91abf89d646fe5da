// The format tables agree with each other and with the codecs built: the export menu, the export
// support table, the import menu with its probes, and the route table with its codec entries.
// Every list here comes from the tables themselves; a format that is not built has an empty route
// (no codec, no row back end) and is only required to say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "io/registry.h"
#include "io/formats.h"
#include "tests/support/codec_kit.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

using routes::FromRgb;
using routes::Info;
using routes::ToMap;
using routes::ToRgb;

// The modes an export support entry offers, with their flags.
std::vector<std::pair<int, bool>> modeFlags(const registry::ExportSupport &s) {
    return {{COLORMODE_RGB, s.trueColor != 0},
            {COLORMODE_256COLOR, s.colors256 != 0},
            {COLORMODE_16COLOR, s.colors16 != 0},
            {COLORMODE_GREYSCALE, s.greyscale != 0},
            {COLORMODE_MONOCHROME, s.monochrome != 0}};
}

bool onExportMenu(int type) {
    auto list = registry::exportList();
    return std::any_of(list.begin(), list.end(), [&](const registry::ExportEntry &e) { return e.type == type; });
}

// The writer path of a route is built: its codec's RGB writer, or the row back end it creates with.
bool writerBuilt(const Format &r) {
    if (r.route.fromRgb == FromRgb::RowFile) return r.rowBackEnd && r.rowBackEnd->create;
    return r.route.fromRgb == FromRgb::Codec && r.codec && r.codec->writeRgb;
}

// The true-colour read of a route is built: a row back end that opens its files (Bump files open
// through the Intergraph RGB one), or a codec reader. Write-only types (PostScript, WPG, PICT)
// have none.
bool readerBuilt(const Format &r) {
    switch (r.route.toRgb) {
    case ToRgb::None: return false;
    case ToRgb::RowFile: {
        const RowBackEnd *be = r.rowBackEnd ? r.rowBackEnd : formats::of(IMAGEFILE_INGR_RGB).rowBackEnd;
        return be && be->open;
    }
    default: return r.codec && (r.codec->readRgb || r.codec->readMap);
    }
}

std::string extension(int type) { return formats::of(type).extension; }

}  // namespace

TEST(Tables, EveryExportTypeHasAWriterPathAndSupportEntry) {
    for (const auto &e : registry::exportList()) {
        SCOPED_TRACE(e.label);
        const Format &r = formats::of(e.type);
        EXPECT_NE(r.route.fromRgb, FromRgb::None) << "no writer path for type " << e.type;
        ASSERT_GE(e.type, 0);
        ASSERT_NE(r.extension, nullptr) << "an export type needs an extension";
        const std::optional<registry::ExportSupport> s = registry::exportSupport(e.type);
        ASSERT_TRUE(s.has_value()) << "no export support entry";
        // The proposed mode is one the export offers.
        bool defaultOffered = false;
        for (auto [mode, offered] : modeFlags(*s)) defaultOffered = defaultOffered || (offered && mode == s->defaultMode);
        EXPECT_TRUE(defaultOffered) << "default mode " << s->defaultMode;
    }
    // And a type with a support entry has a writer path; every code of the plug-in's extension
    // table has one only when it is on the export menu.
    for (const Format *f : formats::all()) {
        const bool supported = registry::exportSupport(f->type).has_value();
        if (supported) {
            EXPECT_NE(f->route.fromRgb, FromRgb::None) << "type " << f->type;
        }
        if (f->extension) {
            EXPECT_EQ(supported, onExportMenu(f->type)) << "type " << f->type;
        }
    }
    EXPECT_FALSE(registry::exportSupport(-1).has_value());
}

// A mode offered is a mode written: a small picture in each offered mode through the exported
// writing entry points (and a map in each offered palette mode). A mode not offered may be
// refused, with the status of a mode the writer cannot write.
TEST(Tables, ExportSupportFlagsAgreeWithTheWriters) {
    TempDir dir;
    MessageRecorder quiet;
    int built = 0;
    for (const auto &e : registry::exportList()) {
        const Format &r = formats::of(e.type);
        if (!writerBuilt(r)) continue;  // not built: nothing to agree with
        ++built;
        const std::string path = dir.path("out." + extension(e.type));
        for (auto [mode, offered] : modeFlags(*registry::exportSupport(e.type))) {
            SCOPED_TRACE(std::string(e.label) + ", mode " + std::to_string(mode));
            LeakCheck leaks;
            const kit::Picture p = kit::picture(mode);
            std::filesystem::remove(path);
            const int status = imageRUX_createFileFromRGB(path.c_str(), e.type, mode, &p.size, p.rgb.data(), 0);
            if (!offered) {
                EXPECT_TRUE(status == 0 || status == IMAGE_ERR_BAD_ARG || status == IMAGE_ERR_BAD_FORMAT) << status;
                continue;
            }
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(std::filesystem::exists(path));
            if (mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR || mode == COLORMODE_MONOCHROME) {
                const kit::Picture m = kit::mapPicture(mode);
                EXPECT_EQ(imageRUX_createFileFromMap(path.c_str(), e.type, mode, &m.size, m.map.data(), m.red.data(),
                                                     m.green.data(), m.blue.data(), int(m.red.size()), 0),
                          0);
            }
        }
    }
    EXPECT_GT(built, 0) << "no export type is built";
}

// Every type of the import menu reaches a reader, or its route says that it is not built.
TEST(Tables, EveryImportTypeReachesAReaderOrIsNotBuilt) {
    for (const auto &e : registry::importList()) {
        if (e.type < 0) continue;  // "All Files"
        SCOPED_TRACE(e.label);
        const Format &r = formats::of(e.type);
        EXPECT_NE(r.route.info, Info::None);
        EXPECT_NE(r.route.toRgb, ToRgb::None);
        const bool rowFile = r.route.toRgb == ToRgb::RowFile;
        const bool built = rowFile ? r.rowBackEnd != nullptr : r.codec != nullptr;
        if (!built) continue;
        if (rowFile) {
            EXPECT_NE(r.rowBackEnd->open, nullptr) << "a row back end that cannot open";
            continue;
        }
        const Codec &c = *r.codec;
        if (r.route.info == Info::Codec) {
            EXPECT_NE(c.info, nullptr);
        }
        switch (r.route.toRgb) {
        case ToRgb::Rgb: EXPECT_NE(c.readRgb, nullptr); break;
        case ToRgb::ByInfoMode:
            EXPECT_NE(c.info, nullptr);
            EXPECT_NE(c.readRgb, nullptr);
            EXPECT_NE(c.readMap, nullptr);
            break;
        default: EXPECT_NE(c.readMap, nullptr); break;
        }
        if (r.probed) {
            EXPECT_NE(c.probe, nullptr) << "the import list probes this type";
        }
    }
}

// What a route promises of its codec, the codec has.
TEST(Tables, RoutesNameOnlyEntriesTheirCodecsHave) {
    for (const Format *format : formats::all()) {
        SCOPED_TRACE("type " + std::to_string(format->type));
        const Format &r = *format;
        if (!r.codec) continue;  // not built
        const Codec &c = *r.codec;
        EXPECT_NE(c.name, nullptr);
        if (r.route.toMap != ToMap::None) {
            EXPECT_NE(c.readMap, nullptr);
        }
        if (r.route.toBitmap) {
            EXPECT_NE(c.readBitmap, nullptr);
        }
        if (r.route.fromRgb == FromRgb::Codec) {
            EXPECT_NE(c.writeRgb, nullptr);
        }
        if (r.route.mapModes != 0) {
            EXPECT_NE(c.writeMap, nullptr);
        }
        if (r.route.fromBitmap) {
            EXPECT_NE(c.writeBitmap, nullptr);
        }
        // Only palette modes go to a map writer.
        EXPECT_EQ(r.route.mapModes & ~routes::kPaletteModes, 0);
    }
}

// A file written as a probed import type, named without an extension, is found by its content as
// the first import type whose probe takes it; every built type reads back by its extension.
TEST(Tables, WrittenFilesAreFoundByTheirProbesAndExtensions) {
    TempDir dir;
    MessageRecorder quiet;
    int probed = 0;
    for (const auto &e : registry::exportList()) {
        const Format &r = formats::of(e.type);
        if (!writerBuilt(r)) continue;
        SCOPED_TRACE(e.label);
        const std::optional<registry::ExportSupport> s = registry::exportSupport(e.type);
        const kit::Picture p = kit::picture(s->defaultMode);
        const std::string named = dir.path("picture." + extension(e.type)), bare = dir.path("picture");
        ASSERT_EQ(imageRUX_createFileFromRGB(named.c_str(), e.type, s->defaultMode, &p.size, p.rgb.data(), 0), 0);
        writeFile(bare, readFile(named));
        const int byExtension = registry::typeFromExtension(named.c_str());
        ASSERT_GE(byExtension, 0);
        EXPECT_EQ(formats::of(byExtension).codec, r.codec) << "the extension leads to another codec";
        if (!readerBuilt(r)) continue;  // written only
        LeakCheck leaks;
        unsigned char *image = nullptr;
        ImageSize size{};
        EXPECT_EQ(imageRUX_readFileToRGB(&image, &size, named.c_str(), -1, nullptr, 0), 0);
        ruxSystem_vekFree(image);
        // The first probed import entry whose codec is this one and whose probe takes the file
        // names the type found by content (the FLI/FLC probe tells its two types apart).
        int expected = -1;
        for (const auto &i : registry::importList())
            if (formats::of(i.type).probed && formats::of(i.type).codec == r.codec && r.codec && r.codec->probe &&
                r.codec->probe(bare.c_str(), i.type) == 0) {
                expected = i.type;
                break;
            }
        if (expected < 0) continue;
        ++probed;
        EXPECT_EQ(vekImage_typeFromFile(bare.c_str()), expected);
    }
    EXPECT_GT(probed, 0) << "no built type has a probe";
}

// The kit's cases come from the route table: every type whose route names a built codec gets read
// cases, and every such type on the export menu write cases.
TEST(Tables, KitCasesCoverEveryRoutedType) {
    std::vector<const Codec *> codecs;
    for (const Format *format : formats::all()) {
        const Codec *c = format->codec;
        if (c && std::find(codecs.begin(), codecs.end(), c) == codecs.end()) codecs.push_back(c);
    }
    ASSERT_FALSE(codecs.empty());
    for (const Codec *c : codecs) {
        SCOPED_TRACE(c->name);
        kit::Traits t{.name = c->name, .codec = c};
        const auto reads = kit::readCases(t);
        const auto writes = kit::writeCases(t);
        for (const Format *format : formats::all()) {
            const int type = format->type;
            if (format->codec != c) continue;
            auto forType = [&](const auto &cases) {
                return std::count_if(cases.begin(), cases.end(), [&](const auto &k) { return k.type == type; });
            };
            if (readerBuilt(formats::of(type))) {
                EXPECT_GT(forType(reads), 0) << "type " << type;
            }
            if (onExportMenu(type)) {
                EXPECT_GT(forType(writes), 0) << "type " << type;
            }
        }
    }
}
