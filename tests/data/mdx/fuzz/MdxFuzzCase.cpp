#include "tests/data/mdx/fuzz/MdxFuzzCase.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/mdx/MdxFile.h"

namespace morvane::data::testing {

size_t runMdxFuzzCase(const uint8_t* data, size_t size) {
    char path[] = "/tmp/mdxfuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    size_t walked = 0;
    try {
        auto file = MdxFile::open(path, false);
        // Far more steps than any sound file of this size holds: a walk that goes on is a bug.
        const size_t limit = size / 8 + 16;
        for (size_t t = 0; t < file->tags().size(); ++t) {
            int tag = int(t);
            try {
                auto c = file->cursor(tag);
                for (bool ok = c.first(); ok && walked < limit; ok = c.next())
                    ++walked;
                for (bool ok = c.last(); ok && walked < 2 * limit; ok = c.prior())
                    ++walked;
                c.seekKey("2024");
                file->keyCount(tag);
            } catch (const MdxError&) {
            }
            file->verify(tag);
            try {
                file->insertKey(tag, "20240101", 7);
                file->removeKey(tag, "20240101", 7);
            } catch (const morvane::Error&) {
                // A damaged tree, or a hostile page count that leaves no room to grow.
            }
        }
    } catch (const MdxError&) {
    }
    unlink(path);
    return walked;
}

} // namespace morvane::data::testing
