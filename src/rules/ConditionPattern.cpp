#include "rules/ConditionPattern.h"

#include <pcre2.h>

#include <memory>

#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {
namespace {

std::string PcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), n);
}

std::string PatternErrorPrefix(const std::string& pattern) {
    return W("Ошибка в регулярном выражении \"") + pattern + "\"";
}

}  // namespace

ConditionPattern::ConditionPattern(std::string_view pattern) : pattern_(pattern) {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> compileContext(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!compileContext) throw Error(PatternErrorPrefix(pattern_) + W(": недостаточно памяти"));
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), PCRE2_CASELESS,
                          &errorCode, &errorOffset, compileContext.get());
    if (!code_)
        throw Error(PatternErrorPrefix(pattern_) + W(" в позиции ") + std::to_string(errorOffset) + ": " +
                    PcreMessage(errorCode));
    matchData_ = pcre2_match_data_create(1, nullptr);
    matchContext_ = pcre2_match_context_create(nullptr);
    if (!matchData_ || !matchContext_) {
        pcre2_match_data_free(matchData_);
        pcre2_match_context_free(matchContext_);
        pcre2_code_free(code_);
        throw Error(PatternErrorPrefix(pattern_) + W(": недостаточно памяти"));
    }
    pcre2_set_match_limit(matchContext_, kMatchLimit);
    pcre2_set_depth_limit(matchContext_, kDepthLimit);
    pcre2_set_heap_limit(matchContext_, kHeapLimitKib);
}

ConditionPattern::~ConditionPattern() {
    pcre2_match_context_free(matchContext_);
    pcre2_match_data_free(matchData_);
    pcre2_code_free(code_);
}

bool ConditionPattern::Matches(std::string_view subject) const {
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, PCRE2_NOTEMPTY,
                         matchData_, matchContext_);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
        throw Error(PatternErrorPrefix(pattern_) + W(": поиск слишком сложен и прерван (") + PcreMessage(rc) + ")");
    throw Error(PatternErrorPrefix(pattern_) + ": " + PcreMessage(rc));
}

}  // namespace qb
