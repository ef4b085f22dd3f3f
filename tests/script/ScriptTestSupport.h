#pragma once
// Shared helpers of the script tests: readable values in failure messages, and running
// a text with the Cyrillic written in UTF-8 in the test source.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script/Script.h"
#include "text/Cp1251.h"

namespace qb {

inline void PrintTo(const ScriptValue& v, std::ostream* os) {
    switch (v.GetKind()) {
    case ScriptValue::Kind::Empty: *os << "<empty>"; break;
    case ScriptValue::Kind::Null: *os << "<null>"; break;
    case ScriptValue::Kind::Bool: *os << (v.AsBool() ? "true" : "false"); break;
    case ScriptValue::Kind::Int: *os << "int " << v.AsInt(); break;
    case ScriptValue::Kind::Double: *os << "real " << testing::PrintToString(v.AsDouble()); break;
    case ScriptValue::Kind::String: *os << "'" << Cp1251ToUtf8(v.AsString()) << "'"; break;
    }
}

namespace test {

// A text value from a UTF-8 literal.
inline ScriptValue Text(std::string_view utf8) { return ScriptValue(W(utf8)); }

// Runs the UTF-8 text with the default false.
inline ScriptValue RunScript(std::string_view utf8) { return EvaluateScript(W(utf8), ScriptValue(false)); }

// Runs "result := <expression>;" as a condition does.
inline ScriptValue RunExpr(std::string_view utf8) { return RunScript("result := " + std::string(utf8) + ";"); }

// The ScriptError a text raises, or a failed expectation.
inline ScriptError ErrorOf(std::string_view utf8) {
    try {
        RunScript(utf8);
    } catch (const ScriptError& e) {
        return e;
    }
    ADD_FAILURE() << "no error from: " << utf8;
    return ScriptError("", 0, 0, "");
}

}  // namespace test
}  // namespace qb
