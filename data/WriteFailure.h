#pragma once
// A write the system refused, and what it is called: a full disk or quota as other dBase programs
// say it ("(Disk full?)"), any other refusal as the system said it, in the house's Portuguese, so a
// clerk who meets a read-only share or a file grown too large is not sent to free disk space.
#include <exception>
#include <string>

#include "lib/Errors.h"

namespace morvane::data {

inline constexpr const char* kWriteFailed = "Error while writing occurred. (Disk full?)";
inline constexpr const char* kIndexWriteFailed =
    "Error while writing occurred; indexes probably corrupted. (Disk full?)";

class WriteFailed : public morvane::Error {
public:
    WriteFailed(const std::string& message, int err) : Error(message), err_(err) {}
    int error() const { return err_; } // the system's error number
private:
    int err_;
};

// kWriteFailed when the disk or the quota is full (ENOSPC, EDQUOT); otherwise "Erro ao gravar em
// PATH: <the system's text>".
std::string writeFailedMessage(const std::string& path, int err);
// The same for the production index: kIndexWriteFailed, or "Erro ao gravar no índice PATH (as
// etiquetas podem ter ficado erradas): <the system's text>".
std::string indexWriteFailedMessage(const std::string& path, int err);
// What a change of the index at PATH that failed with `e` says: a refused write as
// indexWriteFailedMessage, anything else (a damaged tree met on the way) with its own text.
std::string indexChangeFailedMessage(const std::string& path, const std::exception& e);

} // namespace morvane::data
