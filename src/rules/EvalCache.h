#pragma once
// What the conditions of one tree compile while they are evaluated: regular expressions,
// scripts and cron intervals, kept by their text so that sorting many messages with the same
// rules compiles each of them once. Caching changes no result and no error: a pattern
// that fails to compile is not kept and fails again next time. One cache serves one
// thread; a TTerms owns one, so it lives as long as one sorting call.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/Script.h"
#include "text/DateTime.h"

namespace qb {

class ConditionPattern;
class TCronEx;

class TEvalCache {
public:
    TEvalCache();
    ~TEvalCache();
    TEvalCache(const TEvalCache&) = delete;
    TEvalCache& operator=(const TEvalCache&) = delete;

    // Whether the pattern finds a non-empty match in the subject (ConditionPattern).
    // Throws qb::Error when the pattern is invalid or a match limit is reached.
    bool PatternMatches(std::string_view pattern, std::string_view subject);
    // Whether the moment lies in the cron interval text.
    bool CronMatches(const std::string& cronText, TDateTime moment);
    // Runs a script as EvaluateScript does, with the default false. Compile and run
    // errors propagate; only the parsed form is kept, never a result.
    ScriptValue RunScript(const std::string& script);

    void Clear();

private:
    // Rules are few, but values come from users: past this many distinct texts the
    // cache starts over rather than growing without bound.
    static constexpr std::size_t kMaxEntries = 4096;

    std::unordered_map<std::string, std::unique_ptr<ConditionPattern>> patterns_;
    std::unordered_map<std::string, std::unique_ptr<TCronEx>> crons_;
    std::unordered_map<std::string, CompiledScript> scripts_;
};

}  // namespace qb
