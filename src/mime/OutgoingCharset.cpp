/*
 * Chooses the charset an outgoing Windows-1251 text is written in and converts the text into it.
 * For each candidate, the set of bytes that convert into it and back unchanged is built once, on
 * first use, by sending all 256 single bytes through iconv. ChooseOutgoingCharset then only looks
 * bytes up in these tables; ConvertFrom1251 goes through UTF-8 to the chosen charset.
 */
#include "mime/OutgoingCharset.h"

#include <array>
#include <bitset>
#include <mutex>

#include "mime/Iconv.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

constexpr std::array<const char*, 16> kCandidates = {
    "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",  "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-9",  "ISO-8859-10", "KOI8-R",    "KOI8-U",
    "ISO-2022-JP", "GB2312",    "EUC-TW",      "EUC-KR",
};
constexpr const char* kFallback = "UTF-8";

using ByteSet = std::bitset<256>;

// Which Windows-1251 bytes survive the trip into the candidate and back.
ByteSet keptBytes(const char* charset) {
    // A charset iconv cannot open keeps no bytes, so it is passed over for any non-empty text.
    ByteSet kept;
    constexpr auto kSkip = Iconv::OnBadInput::SkipCharacter;
    Iconv there(charset, "UTF-8");
    Iconv back("UTF-8", charset);
    if (!there.Ok() || !back.Ok()) return kept;
    for (int b = 0; b < 256; ++b) {
        std::string one = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        std::string converted = there.Convert(one, kSkip);
        // A byte counts as kept only when it converts to something and comes back as the same
        // UTF-8; a skipped or altered character marks it lost.
        kept[b] = !converted.empty() && back.Convert(converted, kSkip) == one;
    }
    return kept;
}

const std::array<ByteSet, kCandidates.size()>& keptTables() {
    static std::once_flag once;
    static std::array<ByteSet, kCandidates.size()> tables;
    // call_once builds all tables exactly once, even when several threads choose a charset at the
    // same time.
    std::call_once(once, [] {
        for (size_t i = 0; i < kCandidates.size(); ++i) tables[i] = keptBytes(kCandidates[i]);
    });
    return tables;
}

}  // namespace

// Empty text passes the first candidate's check, since no byte is tested, and gets "ISO-8859-1".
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
    // Cp1251ToUtf8 already produced the UTF-8 form, so no iconv step is needed for the fallback.
    if (charset == kFallback) return utf8;
    Iconv there(charset.c_str(), "UTF-8");
    // When the charset cannot be opened, the UTF-8 text is returned unconverted.
    if (!there.Ok()) return utf8;
    return there.Convert(utf8, Iconv::OnBadInput::SkipCharacter);
}

}  // namespace qb::mime
