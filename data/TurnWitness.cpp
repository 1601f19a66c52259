#include "data/TurnWitness.h"

#include "data/FullIo.h"
#include "data/WriteFailure.h"
#include "lib/ErroDoSistema.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace morvane::data {
namespace {

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
    return name;
}

// `text` in a field of `size` bytes: cut or padded with blanks, ending in a line break.
std::string field(std::string text, size_t size) {
    text.resize(size - 1, ' ');
    for (char& c : text)
        if (c == '\n' || c == '\0') c = ' ';
    return text + '\n';
}

bool blank(const std::string& bytes) {
    return bytes.find_first_not_of(std::string(" \n\0", 3)) == std::string::npos;
}

std::string readAll(int fd, const std::string& path) {
    std::string bytes(TurnWitness::kFileSize, '\0');
    const ssize_t n = preadFull(fd, bytes.data(), bytes.size(), 0);
    if (n < 0)
        throw morvane::Error("Cannot read file \"" + path + "\": " + morvane::TextoDoErroDoSistema(errno));
    bytes.resize(size_t(n));
    bytes.resize(TurnWitness::kFileSize, '\0'); // a file shorter than that: no finding, no witness
    return bytes;
}

std::string trimmed(std::string text) {
    const size_t end = text.find_last_not_of(std::string(" \n\0", 3));
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

LocksNotShared::LocksNotShared(std::string witnessFile)
    : morvane::Error("The locks of the folder of \"" + witnessFile + "\" do not reach the other machines"),
      file_(std::move(witnessFile)) {}

TurnWitness::TurnWitness(std::string path) : path_(std::move(path)) {}

TurnWitness::~TurnWitness() {
    if (fd_ >= 0) ::close(fd_);
}

bool TurnWitness::openFile() {
    if (fd_ >= 0) return true;
    // A link under our name is not followed: the witness is written into the folder itself.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) return true;
    // A folder that lets us write the register but not add a file beside it, or a link in the file's
    // place, recorded before there was a witness and still does, as without the band's look-up file:
    // what is lost is only the finding out about a share without locks.
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ELOOP) return false;
    throw morvane::Error("Cannot open file \"" + path_ + "\": " + morvane::TextoDoErroDoSistema(errno));
}

void TurnWitness::claim() {
    if (!openFile()) return;
    // The random number tells apart two processes of one number on two machines of one name.
    static thread_local std::mt19937_64 random{std::random_device{}() ^ uint64_t(::getpid()) << 32};
    mine_ = field("vez de " + hostName() + " processo " + std::to_string(::getpid()) + " " +
                      std::to_string(random()),
                  kWitnessSize);
    if (!pwriteFull(fd_, mine_.data(), mine_.size(), kFindingSize)) {
        // Said as a failed write of the table is (a full disk as "(Disk full?)"): nothing was written.
        const int error = errno;
        throw WriteFailed(writeFailedMessage(path_, error), error);
    }
    claimed_ = true;
}

void TurnWitness::check() {
    if (!claimed_) return;
    const std::string bytes = readAll(fd_, path_);
    if (!blank(bytes.substr(0, kFindingSize))) throw LocksNotShared(path_);
    if (bytes.compare(kFindingSize, kWitnessSize, mine_) == 0) return;
    // Said in the file before it is said here: the other machine's next recording is refused too,
    // and a writer still inside its turn over there finds it at its own check.
    const std::time_t now = std::time(nullptr);
    char when[32] = {};
    std::tm local{};
    if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    const std::string finding = field("travas sem efeito entre maquinas: visto por " + hostName() +
                                          " processo " + std::to_string(::getpid()) + " em " + when,
                                      kFindingSize);
    pwriteFull(fd_, finding.data(), finding.size(), 0); // refused either way
    throw LocksNotShared(path_);
}

std::string TurnWitness::findingAt(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string finding;
    try {
        finding = trimmed(readAll(fd, path).substr(0, kFindingSize));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return finding;
}

void TurnWitness::clearFinding(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return; // no file: nothing found
    const std::string none(kFindingSize - 1, ' ');
    const bool ok = pwriteFull(fd, (none + '\n').data(), kFindingSize, 0);
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw morvane::Error("Cannot write file \"" + path + "\": " + morvane::TextoDoErroDoSistema(error));
}

} // namespace morvane::data
