#pragma once
// Another copy of the program holding one byte lock of a file, exclusive, as a writer holds it: from
// construction until destruction, or until `releaseAfterMs` has passed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "tests/support/ChildProcess.h"

namespace morvane::data::testing {

class TravaDeOutraCopia {
public:
    TravaDeOutraCopia(const std::string& file, off_t offset, int releaseAfterMs = -1)
        : child_([=](ChildProcess& self) {
              const int fd = ::open(file.c_str(), O_RDWR);
              struct flock fl {};
              fl.l_type = F_WRLCK;
              fl.l_whence = SEEK_SET;
              fl.l_start = offset;
              fl.l_len = 1;
              if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0) throw 1;
              self.signal();
              if (releaseAfterMs < 0)
                  self.waitForParent();
              else
                  ::usleep(useconds_t(releaseAfterMs) * 1000);
          }) {
        EXPECT_TRUE(child_.waitForChild()) << "the other copy could not lock " << file;
    }
    // Once the other copy has let go (at once when it holds the lock until now).
    ~TravaDeOutraCopia() { child_.finish(); }

private:
    ChildProcess child_;
};

} // namespace morvane::data::testing
