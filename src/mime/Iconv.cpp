/*
 * Wraps one iconv descriptor, opened by the constructor and closed only if opening worked. Convert
 * resets the descriptor, drains output through a fixed stack buffer, and applies the caller's rule
 * to bytes iconv rejects.
 */
#include "mime/Iconv.h"

#include <iconv.h>

#include <cerrno>

namespace qb::mime {
namespace {

iconv_t handle(void* cd) { return static_cast<iconv_t>(cd); }
// iconv_open reports failure as (iconv_t)-1, so Ok compares against this.
const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

// Past one UTF-8 character: its lead byte and the continuation bytes after it.
void skipUtf8Character(char*& in, std::size_t& left) {
    do {
        ++in;
        --left;
    } while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
}

}  // namespace

Iconv::Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

Iconv::~Iconv() {
    if (Ok()) iconv_close(handle(cd_));
}

bool Iconv::Ok() const { return handle(cd_) != kInvalid; }

std::string Iconv::Convert(std::string_view input, OnBadInput onBad) {
    iconv_t cd = handle(cd_);
    std::string out;
    out.reserve(input.size() + input.size() / 2 + 16);
    // Resets the shift state so a previous Convert cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[8192];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        // E2BIG only means the buffer filled; the loop goes on with the input still left.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off by the end of the input.
        if (onBad == OnBadInput::ReplaceByte) {
            out.push_back('?');
            ++in;
            --inLeft;
            // The rejected byte may have left a partial sequence in the state, so it is reset.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            skipUtf8Character(in, inLeft);
        }
    }
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    // Flushes what brings the target back to its initial shift state.
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    return out;
}

}  // namespace qb::mime
