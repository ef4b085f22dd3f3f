#pragma once
// Translates ":name" parameters into Firebird's positional "?" markers. Names are
// case-insensitive and may repeat. Nothing inside 'string literals', "quoted
// identifiers", -- line comments or /* block comments */ is touched.

#include <string>
#include <string_view>
#include <vector>

namespace qb::db {

struct TranslatedSql {
    std::string sql;                  // with "?" in place of every parameter
    std::vector<std::string> names;   // upper-cased name of each "?" in order
};

TranslatedSql TranslateNamedParams(std::string_view sql);

}  // namespace qb::db
