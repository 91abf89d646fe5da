// The file types the library serves: one list of the codecs' records and the type-indexed tables
// built from it. io/ is the one place that names every codec; the rest of the library asks here.
#pragma once

#include <span>

#include "core/format.h"

namespace vek::formats {

// Every record, in code order.
std::span<const Format *const> all();
// The record of a type code; for a code without one an empty record (type -1, no codec, no
// routes), which every entry point refuses.
const Format &of(int type);

// Records of a codec of the caller's own, served like the built-in ones from then on (one for a
// code that has a record takes its place). Lets tests register a format without touching a table.
void add(FormatList records);
// Puts a codec (or a row back end) in place of a type's own for the following calls (nullptr
// restores the record's own). Lets tests drive the dispatch with a codec of their own.
void replaceCodec(int type, const Codec *codec);
void replaceRowBackEnd(int type, const RowBackEnd *backEnd);

}  // namespace vek::formats
