// Text functions of the core, sysutils and strutils. Positions count from 1; the "Ansi"
// functions and the "Text" functions of strutils fold the Cyrillic letters of code page
// 1251 as well, the plain UpperCase, LowerCase, CompareText and SameText only A..Z.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "script/ScriptConvert.h"
#include "script/ScriptFault.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptLimits.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

// Every argument goes through ToText or ToInt, so a function accepts whatever kinds those
// conversions accept, and a failed conversion faults before the function does its own work.
std::string str(ScriptArgs a, std::size_t i) { return ToText(a[i]); }
std::int64_t num(ScriptArgs a, std::size_t i) { return ToInt(a[i]); }

// Changes only the bytes 'a'..'z', by subtracting the ASCII distance of 32. Bytes above 127 pass
// through untouched, which is why UpperCase, CompareText and SameText leave Cyrillic letters as
// they are.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Every byte up to and including space counts as blank, so tabs, line breaks and other control
// bytes are trimmed too. The unsigned cast keeps bytes above 127, which are negative as plain
// char, from counting as blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Right trimming never goes below b, so an all-blank text ends with b == e and gives an empty
// result. For "  ab " trimmed on both sides, b = 2 and e = 4, giving "ab".
std::string trimmed(const std::string& s, bool left, bool right) {
    std::size_t b = 0, e = s.size();
    if (left)
        while (b < e && isBlank(s[b])) ++b;
    if (right)
        while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Reduces a compare result to -1, 0 or 1, because std::string::compare may return any negative or
// positive number.
int sign(int c) { return (c > 0) - (c < 0); }

// glibc's memmem searches in linear time, where std::string::find can take the product
// of both lengths on a crafted pattern.
std::size_t findBytes(const std::string& hay, const std::string& needle, std::size_t from) {
    if (from > hay.size()) return std::string::npos;
    const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    // Turns the pointer memmem returns into an index into the whole text, not into the tail that
    // was searched.
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - hay.data()) : std::string::npos;
}

// Substring of `count` characters from the 1-based `index`, clamped to the text.
std::string sub(const std::string& s, std::int64_t index, std::int64_t count) {
    // An index below 1 moves to 1 without shortening the count: sub("abcdef", 0, 3) gives "abc".
    if (index < 1) index = 1;
    if (count <= 0 || index > static_cast<std::int64_t>(s.size())) return {};
    std::size_t from = static_cast<std::size_t>(index - 1);
    // The min keeps substr inside the text: sub("abcdef", 3, 10) starts at 2 and takes min(10, 4)
    // = 4, giving "cdef". The count INT64_MAX that Copy passes without a third argument takes the
    // whole tail.
    return s.substr(from, static_cast<std::size_t>(std::min<std::int64_t>(count, s.size() - from)));
}

std::int64_t position(const std::string& needle, const std::string& haystack, std::int64_t offset = 1) {
    // An empty needle, an offset below 1 or an offset past the end gives 0, the "not found"
    // position. PosEx('c', 'abc', 3) searches from index 2, finds it there and returns 3.
    if (needle.empty() || offset < 1 || offset > static_cast<std::int64_t>(haystack.size())) return 0;
    std::size_t at = findBytes(haystack, needle, static_cast<std::size_t>(offset - 1));
    return at == std::string::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to, bool ignoreCase) {
    // An empty pattern returns the text unchanged. The loop below could not advance past an empty
    // match.
    if (from.empty()) return text;
    // With ignoreCase, matches are found in lowered copies but the pieces are copied from the
    // original text. This relies on lowering keeping every byte at its offset.
    const std::string hay = ignoreCase ? LowerCase1251(text) : text;
    const std::string pat = ignoreCase ? LowerCase1251(from) : from;
    std::string out;
    std::size_t at = 0;
    // The search resumes just after each match, so matches never overlap: replacing "aa" in "aaa"
    // makes one replacement and keeps the last "a".
    for (std::size_t found; (found = findBytes(hay, pat, at)) != std::string::npos; at = found + pat.size()) {
        out.append(text, at, found - at).append(to);
        // The length is checked after every replacement, so a growing result faults as soon as it
        // passes the limit instead of after it is fully built.
        CheckTextLength(out.size());
    }
    out.append(text, at, std::string::npos);
    CheckTextLength(out.size());
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.starts_with(prefix); }
bool endsWith(const std::string& s, const std::string& suffix) { return s.ends_with(suffix); }

std::int64_t parseInt(const std::string& s) {
    std::int64_t v = 0;
    // "0x" is read like "$".
    std::string plain = s;
    std::size_t lead = plain.find_first_not_of(" \t");
    // Only spaces and tabs are skipped before the prefix. The | 0x20 accepts both 'x' and 'X', so
    // " 0X1F" reaches TryTextToInt as " $1F".
    if (lead != std::string::npos && lead + 1 < plain.size() && plain[lead] == '0' && (plain[lead + 1] | 0x20) == 'x')
        plain.replace(lead, 2, "$");
    // The message quotes the text as given, not the rewritten one.
    if (!TryTextToInt(plain, v)) throw ScriptFault(QuotedForMessage(s) + W(" не является целым числом"));
    return v;
}

double parseFloat(const std::string& s) {
    double v = 0;
    if (!TryTextToFloat(s, v)) throw ScriptFault(QuotedForMessage(s) + W(" не является вещественным числом"));
    return v;
}

// --- the functions ---------------------------------------------------------------

ScriptValue fLength(ScriptArgs a) { return static_cast<std::int64_t>(str(a, 0).size()); }
// Pos(needle, text): the first argument is what is searched for. ansipos shares this function.
ScriptValue fPos(ScriptArgs a) { return position(str(a, 0), str(a, 1)); }
ScriptValue fPosEx(ScriptArgs a) { return position(str(a, 0), str(a, 1), a.size() > 2 ? num(a, 2) : 1); }
ScriptValue fCopy(ScriptArgs a) {
    // Without a count, INT64_MAX lets sub clamp to the end of the text.
    return sub(str(a, 0), num(a, 1), a.size() > 2 ? num(a, 2) : std::numeric_limits<std::int64_t>::max());
}
ScriptValue fChr(ScriptArgs a) {
    std::int64_t code = num(a, 0);
    // Codes outside 0..255 fault, because the result is one byte.
    if (code < 0 || code > 255) throw ScriptFault(W("код символа вне диапазона 0..255"));
    return std::string(1, static_cast<char>(code));
}
ScriptValue fOrd(ScriptArgs a) {
    // A Boolean gives 0 or 1. A text must be exactly one byte and gives its unsigned value 0..255.
    // Any other kind goes through ToInt.
    if (a[0].IsBool()) return std::int64_t{a[0].AsBool()};
    if (a[0].IsString()) {
        if (a[0].AsString().size() != 1) throw ScriptFault(W("Ord ожидает один символ"));
        return std::int64_t{static_cast<unsigned char>(a[0].AsString()[0])};
    }
    return num(a, 0);
}
ScriptValue fUpperCase(ScriptArgs a) { return upperAscii(str(a, 0)); }
ScriptValue fLowerCase(ScriptArgs a) { return lowerAscii(str(a, 0)); }
ScriptValue fAnsiUpperCase(ScriptArgs a) { return UpperCase1251(str(a, 0)); }
ScriptValue fAnsiLowerCase(ScriptArgs a) { return LowerCase1251(str(a, 0)); }
ScriptValue fTrim(ScriptArgs a) { return trimmed(str(a, 0), true, true); }
ScriptValue fTrimLeft(ScriptArgs a) { return trimmed(str(a, 0), true, false); }
ScriptValue fTrimRight(ScriptArgs a) { return trimmed(str(a, 0), false, true); }
ScriptValue fIntToStr(ScriptArgs a) { return std::to_string(num(a, 0)); }
ScriptValue fIntToHex(ScriptArgs a) {
    char buf[32];
    // The digit count is clamped to 1..16, and 16 hex digits hold all 64 bits. The unsigned cast
    // prints negatives in two's complement: IntToHex(-1) gives "FFFFFFFFFFFFFFFF".
    int digits = static_cast<int>(std::clamp<std::int64_t>(a.size() > 1 ? num(a, 1) : 1, 1, 16));
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(num(a, 0)));
    return std::string(buf);
}
ScriptValue fStrToInt(ScriptArgs a) { return parseInt(str(a, 0)); }
// The try also covers converting the first argument to text, so any ScriptFault there also yields
// the default. The default is converted only when parsing fails.
ScriptValue fStrToIntDef(ScriptArgs a) {
    try {
        return parseInt(str(a, 0));
    } catch (const ScriptFault&) {
        return num(a, 1);
    }
}
ScriptValue fStrToFloat(ScriptArgs a) { return parseFloat(str(a, 0)); }
ScriptValue fStrToFloatDef(ScriptArgs a) {
    try {
        return parseFloat(str(a, 0));
    } catch (const ScriptFault&) {
        return ToFloat(a[1]);
    }
}
ScriptValue fFloatToStr(ScriptArgs a) { return FloatToText(ToFloat(a[0])); }
ScriptValue fBoolToStr(ScriptArgs a) {
    bool b = ToBool(a[0]);
    // A true second argument gives "True" or "False". Otherwise the result is "-1" or "0".
    if (a.size() > 1 && ToBool(a[1])) return std::string(b ? "True" : "False");
    return std::string(b ? "-1" : "0");
}
// Wraps the text in a ScriptValue so ToBool applies its rules for texts.
ScriptValue fStrToBool(ScriptArgs a) { return ToBool(ScriptValue(str(a, 0))); }
ScriptValue fCompareStr(ScriptArgs a) { return sign(str(a, 0).compare(str(a, 1))); }
// Folds only ASCII letters, by uppercasing both sides before a byte comparison.
ScriptValue fCompareText(ScriptArgs a) { return sign(upperAscii(str(a, 0)).compare(upperAscii(str(a, 1)))); }
ScriptValue fSameText(ScriptArgs a) { return upperAscii(str(a, 0)) == upperAscii(str(a, 1)); }
ScriptValue fAnsiCompareText(ScriptArgs a) { return sign(CompareNoCase1251(str(a, 0), str(a, 1))); }
ScriptValue fAnsiSameText(ScriptArgs a) { return CompareNoCase1251(str(a, 0), str(a, 1)) == 0; }
// Doubles every apostrophe and then wraps the text in apostrophes: it's becomes 'it''s'.
ScriptValue fQuotedStr(ScriptArgs a) { return "'" + replaceAll(str(a, 0), "'", "''", false) + "'"; }

// The arguments are (text, sub), so they are swapped for position(needle, haystack).
ScriptValue fContainsStr(ScriptArgs a) { return position(str(a, 1), str(a, 0)) > 0; }
ScriptValue fContainsText(ScriptArgs a) { return position(LowerCase1251(str(a, 1)), LowerCase1251(str(a, 0))) > 0; }
ScriptValue fStartsStr(ScriptArgs a) { return startsWith(str(a, 1), str(a, 0)); }
// Both sides are lowered with code page 1251 folding, so Cyrillic letters match regardless of
// case. The prefix is the first argument and the text is the second.
ScriptValue fStartsText(ScriptArgs a) { return startsWith(LowerCase1251(str(a, 1)), LowerCase1251(str(a, 0))); }
ScriptValue fEndsStr(ScriptArgs a) { return endsWith(str(a, 1), str(a, 0)); }
ScriptValue fEndsText(ScriptArgs a) { return endsWith(LowerCase1251(str(a, 1)), LowerCase1251(str(a, 0))); }
ScriptValue fReplaceStr(ScriptArgs a) { return replaceAll(str(a, 0), str(a, 1), str(a, 2), false); }
ScriptValue fReplaceText(ScriptArgs a) { return replaceAll(str(a, 0), str(a, 1), str(a, 2), true); }
ScriptValue fLeftStr(ScriptArgs a) { return sub(str(a, 0), 1, num(a, 1)); }
ScriptValue fRightStr(ScriptArgs a) {
    std::string s = str(a, 0);
    // A count past the length takes the whole text: RightStr('abc', 5) gives 'abc'. A count of
    // zero or below gives an empty text.
    std::int64_t n = std::min<std::int64_t>(num(a, 1), s.size());
    return n <= 0 ? std::string() : s.substr(s.size() - static_cast<std::size_t>(n));
}
// The same as Copy, except that the count is required.
ScriptValue fMidStr(ScriptArgs a) { return sub(str(a, 0), num(a, 1), num(a, 2)); }
ScriptValue fReverseString(ScriptArgs a) {
    std::string s = str(a, 0);
    std::reverse(s.begin(), s.end());
    return s;
}
ScriptValue fDupeString(ScriptArgs a) {
    std::string s = str(a, 0);
    std::int64_t n = num(a, 1);
    // An empty text returns early, which also keeps the division on the next line from dividing by
    // zero.
    if (n <= 0 || s.empty()) return std::string();
    // Dividing the limit by the size avoids overflowing n * size. For a 4-byte text, any n above
    // 16777216 / 4 = 4194304 passes CheckTextLength a length over the limit, which raises its
    // error.
    if (static_cast<std::uint64_t>(n) > kMaxTextLength / s.size()) CheckTextLength(kMaxTextLength + 1);
    std::string out;
    for (std::int64_t i = 0; i < n; ++i) out += s;
    return out;
}

constexpr unsigned S = kLibSysUtils, T = kLibStrUtils;

// Names are lower case, and every alias has its own entry pointing at a shared function, as
// strtoint and strtoint64 do. The parser checks calls against the minimum and maximum argument
// counts.
const ScriptFunction kFunctions[] = {
    {"length", kLibCore, 1, 1, fLength},
    {"pos", kLibCore, 2, 2, fPos},
    {"copy", kLibCore, 2, 3, fCopy},
    {"chr", kLibCore, 1, 1, fChr},
    {"ord", kLibCore, 1, 1, fOrd},
    {"uppercase", S, 1, 1, fUpperCase},
    {"lowercase", S, 1, 1, fLowerCase},
    {"ansiuppercase", S, 1, 1, fAnsiUpperCase},
    {"ansilowercase", S, 1, 1, fAnsiLowerCase},
    {"trim", S, 1, 1, fTrim},
    {"trimleft", S, 1, 1, fTrimLeft},
    {"trimright", S, 1, 1, fTrimRight},
    {"inttostr", S, 1, 1, fIntToStr},
    {"inttohex", S, 1, 2, fIntToHex},
    {"strtoint", S, 1, 1, fStrToInt},
    {"strtoint64", S, 1, 1, fStrToInt},
    {"strtointdef", S, 2, 2, fStrToIntDef},
    {"strtoint64def", S, 2, 2, fStrToIntDef},
    {"strtofloat", S, 1, 1, fStrToFloat},
    {"strtofloatdef", S, 2, 2, fStrToFloatDef},
    {"floattostr", S, 1, 1, fFloatToStr},
    {"booltostr", S, 1, 2, fBoolToStr},
    {"strtobool", S, 1, 1, fStrToBool},
    {"comparestr", S, 2, 2, fCompareStr},
    {"comparetext", S, 2, 2, fCompareText},
    {"sametext", S, 2, 2, fSameText},
    {"ansicomparestr", S, 2, 2, fCompareStr},
    {"ansicomparetext", S, 2, 2, fAnsiCompareText},
    {"ansisametext", S, 2, 2, fAnsiSameText},
    {"ansipos", S, 2, 2, fPos},
    {"quotedstr", S, 1, 1, fQuotedStr},
    {"containsstr", T, 2, 2, fContainsStr},
    {"containstext", T, 2, 2, fContainsText},
    {"ansicontainsstr", T, 2, 2, fContainsStr},
    {"ansicontainstext", T, 2, 2, fContainsText},
    {"startsstr", T, 2, 2, fStartsStr},
    {"startstext", T, 2, 2, fStartsText},
    {"ansistartsstr", T, 2, 2, fStartsStr},
    {"ansistartstext", T, 2, 2, fStartsText},
    {"endsstr", T, 2, 2, fEndsStr},
    {"endstext", T, 2, 2, fEndsText},
    {"ansiendsstr", T, 2, 2, fEndsStr},
    {"ansiendstext", T, 2, 2, fEndsText},
    {"replacestr", T, 3, 3, fReplaceStr},
    {"replacetext", T, 3, 3, fReplaceText},
    {"ansireplacestr", T, 3, 3, fReplaceStr},
    {"ansireplacetext", T, 3, 3, fReplaceText},
    {"leftstr", T, 2, 2, fLeftStr},
    {"rightstr", T, 2, 2, fRightStr},
    {"midstr", T, 3, 3, fMidStr},
    {"reversestring", T, 1, 1, fReverseString},
    {"dupestring", T, 2, 2, fDupeString},
    {"posex", T, 2, 3, fPosEx},
};

}  // namespace

std::span<const ScriptFunction> TextFunctions() { return kFunctions; }

}  // namespace qb::script
