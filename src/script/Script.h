#pragma once
// The script language of user formulas and generated condition expressions: a small
// Pascal dialect (a uses clause, var sections, begin ... end, assignment, if, while,
// repeat, for, the operators with Pascal's precedence) and the functions of the
// libraries sysutils, strutils, math and dateutils. A script computes the value of the
// predefined variable "result". It reaches no file, process or network, and its loops
// and its nesting are bounded (ScriptLimits.h).

#include <memory>
#include <string>
#include <string_view>

#include "script/ScriptValue.h"
#include "text/Error.h"

namespace qb {

// A script that cannot be compiled or run. what() is the complete Russian text with the
// position; Line() and Column() count from 1 in the text given to the script (the
// wrapping of a bare statement list does not count).
class ScriptError : public Error {
public:
    ScriptError(const std::string& message, int line, int column, std::string detail)
        : Error(message), line_(line), column_(column), detail_(std::move(detail)) {}
    int Line() const { return line_; }
    int Column() const { return column_; }
    // The message without the position, for tests and for callers that add their own.
    const std::string& Detail() const { return detail_; }

private:
    int line_;
    int column_;
    std::string detail_;
};

struct ScriptProgram;

// A parsed script. Compiling throws ScriptError; Run can be called any number of times,
// from any thread (the parsed form is never changed by running it). Copies share the
// parsed form.
class CompiledScript {
public:
    // The text as EvaluateScript receives it: a text that does not begin with "uses" and
    // a blank is wrapped in the standard uses clause and begin ... end.
    explicit CompiledScript(std::string_view text);
    // "result" starts as defaultValue; returns its value after the run. An empty text
    // (only blanks, control characters and line breaks) returns defaultValue.
    ScriptValue Run(const ScriptValue& defaultValue) const;

private:
    std::shared_ptr<const ScriptProgram> program_;
};

// Compiles and runs the text once. Errors are not caught.
ScriptValue EvaluateScript(std::string_view text, const ScriptValue& defaultValue);

// The Boolean a condition takes from a script's result: a Boolean as is, a number is
// true when not 0, a text must read as a Boolean ("True"/"False", any case) or as a
// number, empty is false. Null, or a text that reads as neither, throws qb::Error.
bool ScriptValueToBool(const ScriptValue& value);

}  // namespace qb
