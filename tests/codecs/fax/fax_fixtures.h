// Fax-family files built in the tests: Group 4 pages, CALS headers, RLC rows, and the pictures
// the readers hand back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/read_back.h"
#include "tests/support/test_support.h"

namespace vek::test {

// A page of width x rows pixels as bitmap rows, 1 = black: a frame, a block and a diagonal.
Bytes blackPage(int width, int rows);
// The page as a Group 4 stream, most significant bit first, black coded black.
Bytes pageStream(const Bytes &black, int width, int rows);
// A CALS file: 16 header records of 128 bytes (blank-padded), `record` at record number `at`,
// then the coded page.
Bytes calsFile(const std::string &record, const Bytes &coded, int at = 8);
// An RLC file: the header words, then each row's (first, last) segments.
Bytes rlcFile(int width, int height, const std::vector<std::vector<std::pair<int, int>>> &rows);

}  // namespace vek::test
