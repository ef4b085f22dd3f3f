/*
 * Builds the positioned message for compile-time and run-time script failures and throws it as a
 * ScriptError, which also keeps the line, column and bare detail as separate values.
 */
#include "script/ScriptFault.h"

#include "script/Script.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

std::string positioned(const char* headUtf8, SourcePos pos, const std::string& detail) {
    return W(headUtf8) + W(" (строка ") + std::to_string(pos.line) + W(", позиция ") + std::to_string(pos.column) +
           "): " + detail;
}

}  // namespace

void ThrowCompileError(SourcePos pos, const std::string& detail) {
    throw ScriptError(positioned("Ошибка в скрипте", pos, detail), pos.line, pos.column, detail);
}

void ThrowRunError(SourcePos pos, const std::string& detail) {
    throw ScriptError(positioned("Ошибка выполнения скрипта", pos, detail), pos.line, pos.column, detail);
}

}  // namespace qb::script
