// A libFuzzer target for the readers of one file type (FUZZ_TYPE, -1 for the content probes).
#include "fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return vek::fuzz::runInput(FUZZ_TYPE, data, size);
}
