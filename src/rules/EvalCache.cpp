/*
 * Keeps compiled patterns, cron intervals and scripts in three maps keyed by their text; each
 * lookup compiles on a miss and then uses the stored form. A map that has reached kMaxEntries is
 * emptied before a new entry goes in.
 */
#include "rules/EvalCache.h"

#include "cron/CronEx.h"
#include "rules/ConditionPattern.h"
#include "script/Script.h"

namespace qb {
namespace {

template <typename Map>
void MakeRoom(Map& map, std::size_t limit) {
    // Everything is dropped, not one entry: with 4096 texts stored, the next new text leaves a map
    // of one.
    if (map.size() >= limit) map.clear();
}

}  // namespace

TEvalCache::TEvalCache() = default;
TEvalCache::~TEvalCache() = default;

bool TEvalCache::PatternMatches(std::string_view pattern, std::string_view subject) {
    std::string key(pattern);
    auto it = patterns_.find(key);
    if (it == patterns_.end()) {
        // Compiling before MakeRoom means a pattern that fails leaves the cache as it was.
        auto compiled = std::make_unique<ConditionPattern>(pattern);  // throws: nothing is kept
        MakeRoom(patterns_, kMaxEntries);
        it = patterns_.emplace(std::move(key), std::move(compiled)).first;
    }
    return it->second->Matches(subject);
}

bool TEvalCache::CronMatches(const std::string& cronText, TDateTime moment) {
    auto it = crons_.find(cronText);
    if (it == crons_.end()) {
        auto cron = std::make_unique<TCronEx>();
        cron->SetText(cronText);
        MakeRoom(crons_, kMaxEntries);
        it = crons_.emplace(cronText, std::move(cron)).first;
    }
    return it->second->Matches(moment);
}

ScriptValue TEvalCache::RunScript(const std::string& script) {
    auto it = scripts_.find(script);
    if (it == scripts_.end()) {
        CompiledScript compiled(script);  // throws: nothing is kept
        MakeRoom(scripts_, kMaxEntries);
        it = scripts_.emplace(script, std::move(compiled)).first;
    }
    // The script starts from false, so one that never assigns result yields false.
    return it->second.Run(ScriptValue(false));
}

void TEvalCache::Clear() {
    patterns_.clear();
    crons_.clear();
    scripts_.clear();
}

}  // namespace qb
