#include "lib/CodePage.h"

#include "lib/Errors.h"
#include "lib/TextoUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <vector>

namespace morvane {
namespace {

// Single-byte code pages whose lower half is ASCII. Stateful ones (1255 and 1258 compose
// accents in the C library) and EBCDIC pages are left out on purpose: both would break the
// one-byte-per-character and ASCII-copy assumptions below.
constexpr int kKnownCodePages[] = {437, 737, 775, 850, 852, 855,  857,  858,  860,  861,  862,  863,
                                   864, 865, 866, 869, 874, 1250, 1251, 1252, 1253, 1254, 1256, 1257};

const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

struct Handle {
    iconv_t cd = kNoHandle;
    Handle() = default;
    explicit Handle(iconv_t h) : cd(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (cd != kNoHandle) iconv_close(cd);
    }
};

// Both directions for one code page; owned by one thread, since iconv handles carry state.
struct Converter {
    int codePage = 0;
    bool usable = false;
    Handle toPage;   // UTF-8 -> code page
    Handle fromPage; // code page -> UTF-8
};

// Length of the well-formed UTF-8 sequence starting at s[0], or 0 when it is malformed
// (bad lead byte, missing continuation, overlong form, surrogate or beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead < 0x80)
        return 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    if (s.size() < len || byte(1) < lo || byte(1) > hi) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return len;
}

// Checks that the code page's lower half really is ASCII, so plain ASCII may be copied.
bool mapsAsciiToItself(iconv_t fromPage) {
    char ascii[128];
    for (int i = 0; i < 128; ++i)
        ascii[i] = static_cast<char>(i);
    char utf8[128 * 4];
    char* in = ascii;
    char* out = utf8;
    std::size_t inLeft = sizeof ascii, outLeft = sizeof utf8;
    iconv(fromPage, nullptr, nullptr, nullptr, nullptr);
    if (iconv(fromPage, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return false;
    return inLeft == 0 && out - utf8 == 128 && std::memcmp(ascii, utf8, 128) == 0;
}

// The calling thread's converter for `codePage`, opened on first use; nullptr when the
// code page cannot be converted here.
Converter* converterFor(int codePage) {
    thread_local std::vector<std::unique_ptr<Converter>> cache;
    for (auto& c : cache)
        if (c->codePage == codePage) return c->usable ? c.get() : nullptr;

    auto c = std::make_unique<Converter>();
    c->codePage = codePage;
    if (std::find(std::begin(kKnownCodePages), std::end(kKnownCodePages), codePage) !=
        std::end(kKnownCodePages)) {
        const std::string name = "CP" + std::to_string(codePage);
        c->toPage.cd = iconv_open(name.c_str(), "UTF-8");
        c->fromPage.cd = iconv_open("UTF-8", name.c_str());
        c->usable =
            c->toPage.cd != kNoHandle && c->fromPage.cd != kNoHandle && mapsAsciiToItself(c->fromPage.cd);
    }
    cache.push_back(std::move(c));
    return cache.back()->usable ? cache.back().get() : nullptr;
}

Converter& requireConverter(int codePage) {
    if (Converter* c = converterFor(codePage)) return *c;
    throw Error("Página de código " + std::to_string(codePage) + " não suportada");
}

// Runs iconv over `in`, appending to `out`. At each spot iconv cannot convert, `onBad` gets
// the rest of the input and returns how many bytes to skip (having appended any stand-in),
// or 0 to stop; then convert() returns false.
template <typename OnBad>
bool convert(iconv_t cd, std::string_view in, std::string& out, std::size_t maxBytesPerChar, OnBad onBad) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    out.resize(start + in.size() * maxBytesPerChar + maxBytesPerChar);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data() + start;
    std::size_t outLeft = out.size() - start;
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) { // cannot happen with the sizes above, but never write past the end
            const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ (unconvertible or malformed) or EINVAL (truncated sequence at the end).
        const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
        out.resize(used);
        const std::size_t skip = onBad(std::string_view(inPtr, inLeft), out);
        if (skip == 0) {
            ok = false;
            break;
        }
        inPtr += skip;
        inLeft -= skip;
        const std::size_t newUsed = out.size();
        out.resize(newUsed + inLeft * maxBytesPerChar + maxBytesPerChar);
        outPtr = out.data() + newUsed;
        outLeft = out.size() - newUsed;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return ok;
}

// Bytes of the character (or lone malformed byte) at the start of `rest`.
std::size_t badCharLength(std::string_view rest) {
    return std::max<std::size_t>(utf8SequenceLength(rest), 1);
}

constexpr std::size_t kUtf8MaxPerSingleByte = 3; // every single-byte page maps into the BMP

bool isAsciiText(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) return false;
        p += 8;
        n -= 8;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) & 0x80) return false;
    return true;
}

enum class Direction { ToPage, FromPage };

// One conversion into `out` (its old content dropped): ASCII is the same text in UTF-8 and
// in every supported code page, so it is copied as is.
template <typename OnBad>
bool convertText(int codePage, Direction direction, std::string_view in, std::string& out, OnBad onBad) {
    Converter& c = requireConverter(codePage);
    out.clear();
    if (isAsciiText(in)) {
        out.assign(in);
        return true;
    }
    if (direction == Direction::ToPage) return convert(c.toPage.cd, in, out, 1, onBad);
    return convert(c.fromPage.cd, in, out, kUtf8MaxPerSingleByte, onBad);
}

} // namespace

bool isAscii(std::string_view text) {
    return isAsciiText(text);
}

bool isSupported(int codePage) {
    return converterFor(codePage) != nullptr;
}

bool toCodePage(int codePage, std::string_view texto, std::string& out, std::string* firstBadChar) {
    std::string guardado;
    const std::string_view utf8 = ComAcentosCompostos(texto, guardado);
    return convertText(codePage, Direction::ToPage, utf8, out, [&](std::string_view rest, std::string&) {
        if (firstBadChar) firstBadChar->assign(rest.substr(0, badCharLength(rest)));
        return std::size_t{0};
    });
}

bool fromCodePage(int codePage, std::string_view bytes, std::string& out, std::string* firstBadByte) {
    return convertText(codePage, Direction::FromPage, bytes, out, [&](std::string_view rest, std::string&) {
        if (firstBadByte) firstBadByte->assign(1, rest.front());
        return std::size_t{0};
    });
}

void toCodePageOr(int codePage, std::string_view texto, char replacement, std::string& out) {
    std::string guardado;
    const std::string_view utf8 = ComAcentosCompostos(texto, guardado);
    convertText(codePage, Direction::ToPage, utf8, out, [&](std::string_view rest, std::string& o) {
        o.push_back(replacement);
        return badCharLength(rest);
    });
}

std::string toCodePageOr(int codePage, std::string_view utf8, char replacement) {
    std::string out;
    toCodePageOr(codePage, utf8, replacement, out);
    return out;
}

std::string fromCodePageOr(int codePage, std::string_view bytes, char replacement) {
    std::string out;
    convertText(codePage, Direction::FromPage, bytes, out, [&](std::string_view, std::string& o) {
        o.push_back(replacement);
        return std::size_t{1};
    });
    return out;
}

} // namespace morvane
