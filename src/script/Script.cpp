#include "script/Script.h"

#include "script/ScriptLimits.h"
#include "script/ScriptParser.h"
#include "text/Trim.h"

namespace qb {
namespace {

// A bare statement list is run inside the standard uses clause and main block.
constexpr std::string_view kWrapPrefix = "uses sysutils, strutils, math, dateutils; begin ";
constexpr std::string_view kWrapSuffix = " end;";

// Whether anything but line breaks, blanks and control characters is left.
bool hasContent(std::string_view text) { return !TrimControls(text).empty(); }

// The text begins with "uses" (any case) and a white-space character.
bool startsWithUses(std::string_view text) {
    if (text.size() < 5) return false;
    static constexpr std::string_view kUses = "uses";
    for (std::size_t i = 0; i < kUses.size(); ++i)
        if ((text[i] | 0x20) != kUses[i]) return false;
    char c = text[4];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

CompiledScript::CompiledScript(std::string_view text) {
    if (!hasContent(text)) return;
    if (startsWithUses(text)) {
        program_ = script::ParseScript(text, 0, text.size());
        return;
    }
    std::string wrapped;
    wrapped.reserve(kWrapPrefix.size() + text.size() + kWrapSuffix.size());
    wrapped.append(kWrapPrefix).append(text).append(kWrapSuffix);
    program_ = script::ParseScript(wrapped, static_cast<int>(kWrapPrefix.size()), kWrapPrefix.size() + text.size());
}

ScriptValue CompiledScript::Run(const ScriptValue& defaultValue) const {
    if (!program_) return defaultValue;
    script::RunState state;
    state.slots.resize(program_->slotCount);
    state.slots[0] = defaultValue;
    state.loopIterationsLeft = script::kMaxLoopIterations;
    state.stepsLeft = script::kMaxSteps;
    state.textWorkLeft = script::kMaxTextWork;
    program_->body->Exec(state);
    return std::move(state.slots[0]);
}

ScriptValue EvaluateScript(std::string_view text, const ScriptValue& defaultValue) {
    return CompiledScript(text).Run(defaultValue);
}

}  // namespace qb
