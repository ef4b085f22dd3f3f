#pragma once
// The parser: a script text (beginning with its uses clause) into a ScriptProgram.
//
//   program   := "uses" name {"," name} ";" {varsection} statements ["."]
//   varsection:= "var" {names [":" type] ";"}
//   statements:= statement {";" statement}
//   statement := [ name ":=" expr | call | "begin" statements "end"
//                | "if" expr "then" statement ["else" statement]
//                | "while" expr "do" statement | "repeat" statements "until" expr
//                | "for" name ":=" expr ("to" | "downto") expr "do" statement
//                | "case" expr "of" {elements ":" statement ";"} ["else" statements] "end"
//                | ("inc" | "dec") "(" name ["," expr] ")" | "break" | "continue" | "exit" ]
//   elements  := element {"," element};  element := expr [".." expr]
//   expr      := simple [("=" | "<>" | "<" | ">" | "<=" | ">=") simple | "in" "[" [elements] "]"]
//   simple    := term {("+" | "-" | "or" | "xor") term}
//   term      := factor {("*" | "/" | "div" | "mod" | "and" | "shl" | "shr") factor}
//   factor    := ("not" | "-" | "+") factor | number | string | "(" expr ")"
//              | name ["(" [expr {"," expr}] ")"]
//
// A name is a variable when the script declares it in a var section or assigns to it
// anywhere (a variable read before its first assignment is empty); otherwise it must be
// a constant (True, False, Null, Unassigned, MaxInt) or a function of the core or of a
// library in the uses clause. Every fault of the text throws ScriptError at compile time.

#include <memory>
#include <string_view>

#include "script/ScriptAst.h"

namespace qb {

struct ScriptProgram {
    std::unique_ptr<script::BlockStmt> body;
    int slotCount = 1;  // slot 0 is "result"
};

}  // namespace qb

namespace qb::script {

// firstLineShift and addedFrom describe a wrapping put around the caller's text: the
// length of the prefix on line 1, and where the suffix starts (see Tokenize).
std::unique_ptr<ScriptProgram> ParseScript(std::string_view text, int firstLineShift, std::size_t addedFrom);

}  // namespace qb::script
