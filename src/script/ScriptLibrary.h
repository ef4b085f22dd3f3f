#pragma once
// The functions a script can call. Each belongs to one of the libraries a uses clause
// names (or to the core, always present); a script sees the functions of the core and
// of the libraries it names. Functions take their arguments by value and report a
// failure with ScriptFault.

#include <span>
#include <string_view>

#include "script/ScriptValue.h"

namespace qb::script {

enum ScriptLibraryBit : unsigned {
    kLibCore = 0,  // always present
    kLibSysUtils = 1,
    kLibStrUtils = 2,
    kLibMath = 4,
    kLibDateUtils = 8,
};

using ScriptArgs = std::span<const ScriptValue>;
using ScriptFn = ScriptValue (*)(ScriptArgs args);

struct ScriptFunction {
    std::string_view name;  // lower case
    unsigned libraries;     // bits of the libraries that provide it; kLibCore for the core
    int minArgs;
    int maxArgs;
    ScriptFn fn;
};

// The library bit of a uses-clause name (lower case), or -1 for an unknown library.
int FindScriptLibrary(std::string_view lowerName);
// The function of that lower-case name visible with the named libraries, or nullptr.
const ScriptFunction* FindScriptFunction(std::string_view lowerName, unsigned libraries);

// The tables the lookup is built from, one per file.
std::span<const ScriptFunction> TextFunctions();
std::span<const ScriptFunction> MathFunctions();
std::span<const ScriptFunction> DateFunctions();

}  // namespace qb::script
