// libFuzzer entry: every input is tried as an index file (see MdxFuzzCase).
#include "tests/data/mdx/fuzz/MdxFuzzCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    morvane::data::testing::runMdxFuzzCase(data, size);
    return 0;
}
