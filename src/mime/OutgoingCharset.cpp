#include "mime/OutgoingCharset.h"

#include <iconv.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <mutex>

#include "text/Cp1251.h"

namespace qb::mime {
namespace {

constexpr std::array<const char*, 16> kCandidates = {
    "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",  "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-9",  "ISO-8859-10", "KOI8-R",    "KOI8-U",
    "ISO-2022-JP", "GB2312",    "EUC-TW",      "EUC-KR",
};
constexpr const char* kFallback = "UTF-8";

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input, skipping input it cannot convert, and returns the
    // output including the shift back to the initial state.
    std::string Convert(std::string_view input) {
        std::string out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buffer, o - buffer);
            if (r == static_cast<size_t>(-1) && errno != E2BIG) skipOneCharacter(in, inLeft);
        }
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        out.append(buffer, o - buffer);
        return out;
    }

private:
    // The input is UTF-8: skip one whole sequence.
    static void skipOneCharacter(char*& in, size_t& left) {
        do {
            ++in;
            --left;
        } while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
    iconv_t cd_;
};

using ByteSet = std::bitset<256>;

// Which Windows-1251 bytes survive the trip into the candidate and back.
ByteSet keptBytes(const char* charset) {
    ByteSet kept;
    Iconv there(charset, "UTF-8");
    Iconv back("UTF-8", charset);
    if (!there.ok() || !back.ok()) return kept;
    for (int b = 0; b < 256; ++b) {
        std::string one = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        std::string converted = there.Convert(one);
        kept[b] = !converted.empty() && back.Convert(converted) == one;
    }
    return kept;
}

const std::array<ByteSet, kCandidates.size()>& keptTables() {
    static std::once_flag once;
    static std::array<ByteSet, kCandidates.size()> tables;
    std::call_once(once, [] {
        for (size_t i = 0; i < kCandidates.size(); ++i) tables[i] = keptBytes(kCandidates[i]);
    });
    return tables;
}

}  // namespace

std::string ChooseOutgoingCharset(std::string_view text1251) {
    for (size_t i = 0; i < kCandidates.size(); ++i) {
        const ByteSet& kept = keptTables()[i];
        bool whole = true;
        for (unsigned char c : text1251) {
            if (!kept[c]) {
                whole = false;
                break;
            }
        }
        if (whole) return kCandidates[i];
    }
    return kFallback;
}

std::string ConvertFrom1251(std::string_view text1251, const std::string& charset) {
    std::string utf8 = Cp1251ToUtf8(text1251);
    if (charset == kFallback) return utf8;
    Iconv there(charset.c_str(), "UTF-8");
    if (!there.ok()) return utf8;
    return there.Convert(utf8);
}

}  // namespace qb::mime
