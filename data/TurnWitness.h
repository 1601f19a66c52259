#pragma once
// A small file of ours beside a table ("Cheques.lock-witness" beside Cheques.dbf) that tells whether
// the folder's byte locks reach the other machines. A share mounted without them (NFS `nolock`, CIFS
// `nobrl`, a Samba share with locking off) grants every machine the writers' turn at once, and two
// appends through two mounts then land on the same row number: one cheque silently replaces the other.
//
// Each writer, once it has the turn, writes its witness (machine, process, a random number) into the
// file; before it writes a row, and again after its writes but before it reports anything, it reads the
// file back. A witness changed while the turn was held proves that someone else had the turn at the
// same time, which working locks never allow. The one who sees that leaves a finding in the file, so
// every machine's next recording is refused too, until the share is mounted right and the finding is
// cleared (clearFinding(): `morvane-cli reindexar`, which also rebuilds the index and the band's look-up
// from the rows, the files such overlapping writers may have left behind short of an entry).
//
// Layout (plain text, so a person looking at the folder can read it): bytes 0..127 the finding, blank
// when there is none; bytes 128..255 the witness of the last writer. The two are written apart, so a
// writer's witness never covers a finding. The table's own files are never touched.
#include <cstdint>
#include <string>

#include "lib/Errors.h"

namespace morvane::data {

// The folder's locks did not keep two writers apart (or an earlier writer found so and left it said).
class LocksNotShared : public morvane::Error {
public:
    explicit LocksNotShared(std::string witnessFile);
    const std::string& witnessFile() const { return file_; }

private:
    std::string file_;
};

class TurnWitness {
public:
    static constexpr size_t kFindingSize = 128;
    static constexpr size_t kWitnessSize = 128;
    static constexpr size_t kFileSize = kFindingSize + kWitnessSize;

    explicit TurnWitness(std::string path); // opened (created when missing) at the first claim()
    ~TurnWitness();
    TurnWitness(const TurnWitness&) = delete;
    TurnWitness& operator=(const TurnWitness&) = delete;

    const std::string& path() const { return path_; }

    // Once the turn is held: writes a fresh witness of ours (one small write). A file that cannot be
    // made (no right to add files to the folder, a link in its place) leaves the turn unwitnessed.
    void claim();
    // Reads the file (one small read) and throws LocksNotShared when it holds a finding, or when the
    // witness is no longer the one claim() wrote, after writing the finding. Does nothing unless claimed.
    void check();
    // The turn is let go: check() does nothing until the next claim().
    void release() { claimed_ = false; }

    // The finding the file at `path` holds ("" when none, or no file); `clearFinding` blanks it. For the
    // commands that tell and clear it, with the table to themselves.
    static std::string findingAt(const std::string& path);
    static void clearFinding(const std::string& path);

private:
    bool openFile(); // false: no witness can be kept here

    std::string path_;
    int fd_ = -1;
    bool claimed_ = false;
    std::string mine_; // the witness claim() wrote, kWitnessSize bytes
};

} // namespace morvane::data
