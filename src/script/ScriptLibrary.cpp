/*
 * Resolves uses-clause names to library bits and function names to table entries. The text, math
 * and date tables are merged into one map on the first lookup, and each result is then filtered by
 * the bits of the libraries the script names.
 */
#include "script/ScriptLibrary.h"

#include <string>
#include <unordered_map>

namespace qb::script {
namespace {

using FunctionMap = std::unordered_map<std::string_view, const ScriptFunction*>;

const FunctionMap& functionMap() {
    static const FunctionMap map = [] {
        FunctionMap m;
        // emplace keeps an existing entry, so if a name appeared in two tables, the earlier table
        // (text, then math, then date) would win.
        for (auto table : {TextFunctions(), MathFunctions(), DateFunctions()})
            for (const ScriptFunction& f : table) m.emplace(f.name, &f);
        return m;
    }();
    return map;
}

}  // namespace

int FindScriptLibrary(std::string_view lowerName) {
    if (lowerName == "sysutils") return kLibSysUtils;
    if (lowerName == "strutils") return kLibStrUtils;
    if (lowerName == "math") return kLibMath;
    if (lowerName == "dateutils") return kLibDateUtils;
    return -1;
}

const ScriptFunction* FindScriptFunction(std::string_view lowerName, unsigned libraries) {
    const FunctionMap& map = functionMap();
    auto it = map.find(lowerName);
    if (it == map.end()) return nullptr;
    const ScriptFunction* f = it->second;
    // Core functions (libraries == 0) always pass. Any other function needs at least one of its
    // bits among the named libraries: ifthen is visible with either math or strutils.
    return f->libraries == kLibCore || (f->libraries & libraries) != 0 ? f : nullptr;
}

}  // namespace qb::script
