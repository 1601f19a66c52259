#pragma once
// The two ways a routine of Morvane can fail. Every window handler runs inside one guard
// that shows an Error's message in the standard error box and swallows a SilentAbort.
#include <stdexcept>
#include <string>

namespace morvane {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the running handler without any message (an empty or zero-length table header, say).
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace morvane
