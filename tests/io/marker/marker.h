// A format of the tests' own, registered by one record and one line: the "marker" format, a magic
// number, a 16-bit width and height and the pixels as red, green, blue bytes, top row first. It
// shows that a new codec reaches every table without an edit to any of them.
#pragma once

#include "core/format.h"

namespace vek::test::marker {

constexpr int kType = 99;
constexpr unsigned char kMagic[8] = {'V', 'E', 'K', 'M', 'A', 'R', 'K', '1'};
constexpr size_t kHeaderBytes = 12;

extern const Codec codec;
extern const FormatList formats;

}  // namespace vek::test::marker
