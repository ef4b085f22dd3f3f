#pragma once
// The regular expression of one string condition, compiled once and matched against
// column texts. Patterns and subjects are Windows-1251 bytes: no UTF mode; caseless
// with the library's built-in tables, which fold only ASCII letters (Cyrillic case is
// folded beforehand by lower-casing both sides); any of CR, LF, CR LF, VT, FF and 0x85
// ends a line; a match of length zero never counts.

#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace qb {

class ConditionPattern {
public:
    // Throws qb::Error naming the pattern, the offset and the library's reason.
    explicit ConditionPattern(std::string_view pattern);
    ~ConditionPattern();
    ConditionPattern(const ConditionPattern&) = delete;
    ConditionPattern& operator=(const ConditionPattern&) = delete;

    // Searches the subject once from its start, unanchored, for a non-empty match.
    // Throws qb::Error, like an invalid pattern, when a limit below is reached.
    bool Matches(std::string_view subject) const;

    // A pattern that backtracks without end must not hold up a receive. The library's
    // match limit counts the steps from one start position only, so a subject of many
    // short lines that each nearly match ("(a+)+$" on lines of "aaa...ab") could take
    // hours; one search therefore gives up after this many steps over all its start
    // positions together (about half a second of work, far beyond what a sane pattern
    // needs on a header or a body)...
    static constexpr long kSearchStepLimit = 10'000'000;
    // ...and the library's own limits stay as a second guard: steps from one start...
    static constexpr unsigned kMatchLimit = 10'000'000;
    // ...or this deep a nesting of backtracking points...
    static constexpr unsigned kDepthLimit = 1'000'000;
    // ...or this much memory (KiB) for them.
    static constexpr unsigned kHeapLimitKib = 64 * 1024;

private:
    std::string pattern_;
    pcre2_real_code_8* code_ = nullptr;
    pcre2_real_match_data_8* matchData_ = nullptr;
    pcre2_real_match_context_8* matchContext_ = nullptr;
    mutable long steps_ = 0;  // of the search under way, counted by the step callout
};

}  // namespace qb
