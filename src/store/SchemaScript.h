#pragma once
// Reads a schema script the way isql does: statements end with the current terminator,
// ";" at first, and "SET TERM x ;" (ended by the old terminator) changes it.

#include <string>
#include <string_view>
#include <vector>

namespace qb::store {

std::vector<std::string> SplitSchemaScript(std::string_view script);

// The schema of a new store, compiled into the program (UTF-8 as written).
std::string_view SchemaScriptText();

}  // namespace qb::store
