#pragma once
// Failures inside the interpreter. A ScriptFault is the failure of one operation or
// library function while a script runs: it carries only the reason, and the tree node
// that called the operation adds its position, making it a ScriptError (Script.h).

#include <string>

#include "text/Error.h"

namespace qb::script {

class ScriptFault : public Error {
public:
    using Error::Error;
};

// A place in the script text, counted from 1.
struct SourcePos {
    int line = 1;
    int column = 1;
};

// "Ошибка в скрипте (строка L, позиция C): detail"
[[noreturn]] void ThrowCompileError(SourcePos pos, const std::string& detail);
// "Ошибка выполнения скрипта (строка L, позиция C): detail"
[[noreturn]] void ThrowRunError(SourcePos pos, const std::string& detail);

}  // namespace qb::script
