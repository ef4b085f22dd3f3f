/*
 * Tests TranslateNamedParams, which replaces each ":name" parameter with "?". It returns the names
 * upper-cased, in order, with one entry per occurrence.
 */
#include <gtest/gtest.h>

#include "db/NamedParams.h"

namespace qb::db {
namespace {

struct Case {
    const char* sql;
    const char* translated;
    std::vector<std::string> names;
};

// A colon inside a single-quoted string (even with a doubled quote), a double-quoted identifier, a
// line or block comment, a time literal or "::" is not a parameter.
TEST(NamedParams, TranslatesOnlyRealParameters) {
    const Case cases[] = {
        {"select * from t where id = :id", "select * from t where id = ?", {"ID"}},
        {"insert into t (a, b) values (:A, :b_2)", "insert into t (a, b) values (?, ?)", {"A", "B_2"}},
        {"where a = :x or b = :X", "where a = ? or b = ?", {"X", "X"}},
        {"where s = ':nope' and t = :yes", "where s = ':nope' and t = ?", {"YES"}},
        {"where s = 'it''s :not' and t = :p", "where s = 'it''s :not' and t = ?", {"P"}},
        {"select \":quoted\" from t where a=:a", "select \":quoted\" from t where a=?", {"A"}},
        {"select 1 -- :comment\nfrom t where a = :a", "select 1 -- :comment\nfrom t where a = ?", {"A"}},
        {"select /* :block */ 1 from t where a = :a", "select /* :block */ 1 from t where a = ?", {"A"}},
        {"select '12:30' from t", "select '12:30' from t", {}},
        {"where msguidl=:MSGUIDL", "where msguidl=?", {"MSGUIDL"}},
        {"a :: b", "a :: b", {}},
    };
    // Repeats are kept: ":x" and ":X" give {"X", "X"}.
    for (const auto& c : cases) {
        TranslatedSql t = TranslateNamedParams(c.sql);
        EXPECT_EQ(t.sql, c.translated) << c.sql;
        EXPECT_EQ(t.names, c.names) << c.sql;
    }
}

}  // namespace
}  // namespace qb::db
