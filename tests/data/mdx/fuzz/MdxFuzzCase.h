#pragma once
// One fuzz case: the bytes become an index file, which is opened, walked tag by tag in both
// directions, counted and checked. A damaged file may only ever raise MdxError.
#include <cstddef>
#include <cstdint>

namespace morvane::data::testing {
// Returns the number of entries walked (so callers can see that something was read).
size_t runMdxFuzzCase(const uint8_t* data, size_t size);
} // namespace morvane::data::testing
