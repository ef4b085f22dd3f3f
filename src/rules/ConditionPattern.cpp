/*
 * Wraps 8-bit PCRE2 for one condition pattern. The constructor compiles the pattern caseless, with
 * automatic callouts and any-newline line ends, then creates one match-data block and one match
 * context that carries the three library limits and the step-counting callout bound to steps_.
 * Matches resets that counter, runs one search and turns each failure code into a qb::Error whose
 * text starts with the pattern; every limit failure gets the "too complex" wording. The match data
 * and the counter belong to the object, so a search changes them although Matches is const.
 */
#include "rules/ConditionPattern.h"

#include <pcre2.h>

#include <memory>

#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {
namespace {

std::string PcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    // A negative result means the code is unknown or its text does not fit, and then only the
    // number is given.
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), n);
}

std::string PatternErrorPrefix(const std::string& pattern) {
    return W("Ошибка в регулярном выражении \"") + pattern + "\"";
}

std::string TooComplex(const std::string& pattern, const std::string& reason) {
    return PatternErrorPrefix(pattern) + W(": поиск слишком сложен и прерван (") + reason + ")";
}

// Called by the library before every item of the pattern it tries (the pattern is
// compiled with automatic callouts), at every start position: the count is the work of
// the whole search.
int CountStep(pcre2_callout_block*, void* data) {
    long& steps = *static_cast<long*>(data);
    // A nonzero return aborts the search, and pcre2_match hands this code back, which is how
    // Matches tells the step limit apart from the library's own limits.
    return ++steps > ConditionPattern::kSearchStepLimit ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

ConditionPattern::ConditionPattern(std::string_view pattern) : pattern_(pattern) {
    // The compile context is needed only while compiling and is freed when the constructor ends,
    // whether it throws or not.
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> compileContext(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!compileContext) throw Error(PatternErrorPrefix(pattern_) + W(": недостаточно памяти"));
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                          PCRE2_CASELESS | PCRE2_AUTO_CALLOUT, &errorCode, &errorOffset, compileContext.get());
    if (!code_)
        throw Error(PatternErrorPrefix(pattern_) + W(" в позиции ") + std::to_string(errorOffset) + ": " +
                    PcreMessage(errorCode));
    // One pair is enough: only whether a match exists is asked, never a capture.
    matchData_ = pcre2_match_data_create(1, nullptr);
    matchContext_ = pcre2_match_context_create(nullptr);
    // A constructor that throws runs no destructor, so what was made is freed here; the PCRE2 free
    // functions return at once on null.
    if (!matchData_ || !matchContext_) {
        pcre2_match_data_free(matchData_);
        pcre2_match_context_free(matchContext_);
        pcre2_code_free(code_);
        throw Error(PatternErrorPrefix(pattern_) + W(": недостаточно памяти"));
    }
    pcre2_set_match_limit(matchContext_, kMatchLimit);
    pcre2_set_depth_limit(matchContext_, kDepthLimit);
    pcre2_set_heap_limit(matchContext_, kHeapLimitKib);
    // The callout keeps the address of steps_, which is one reason the class cannot be copied.
    pcre2_set_callout(matchContext_, &CountStep, &steps_);
}

ConditionPattern::~ConditionPattern() {
    pcre2_match_context_free(matchContext_);
    pcre2_match_data_free(matchData_);
    pcre2_code_free(code_);
}

bool ConditionPattern::Matches(std::string_view subject) const {
    // The step limit covers one call, not the object's lifetime.
    steps_ = 0;
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, PCRE2_NOTEMPTY,
                         matchData_, matchContext_);
    // Zero also counts as a match: it only means the one pair could not hold every capture.
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc == PCRE2_ERROR_CALLOUT)
        throw Error(TooComplex(pattern_, W("более ") + std::to_string(kSearchStepLimit) + W(" шагов")));
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
        throw Error(TooComplex(pattern_, PcreMessage(rc)));
    throw Error(PatternErrorPrefix(pattern_) + ": " + PcreMessage(rc));
}

}  // namespace qb
