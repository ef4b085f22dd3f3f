/*
 * Checks two things. ActionKindOf must map operation names to action kinds without regard to case.
 * ParseFilterActions must read the JSON stored by the rules dialog into a list of actions,
 * accepting JSON escapes, raw single-byte text and loosely typed members, and giving an empty list
 * whenever there is no "actions" array.
 */
#include <gtest/gtest.h>

#include "rules/FilterEngineActions.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

TEST(FilterEngineActions, ActionKindOfIgnoresCase) {
    // Only an exact name, ignoring case, gives a kind; "delete", the empty name and a name with a
    // leading blank all give akNone.
    const std::pair<const char*, int> cases[] = {
        {"move", akMove}, {"MOVE", akMove}, {"Copy", akCopy}, {"extract", akExtract}, {"fLaG", akFlag},
        {"delete", akNone}, {"", akNone}, {" move", akNone},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(ActionKindOf(name), kind) << name;
}

TEST(FilterEngineActions, ReadsTheDialogsEscapedText) {
    // As the rules dialog stores it: ASCII only, escaped backslashes and Cyrillic.
    const std::string text =
        R"({"actions":[{"caption":"\u041f\u0435\u0440\u0435\u043c\u0435\u0441\u0442\u0438\u0442\u044c","textvalue":)"
        R"("\\\\\u041f\u043e\u0447\u0442\u0430\\\u0412\u0445\u043e\u0434\u044f\u0449\u0438\u0435\\","intvalue":17,)"
        R"("operation":"move"},{"caption":"","textvalue":"","intvalue":1,"operation":"flag"}]})";
    const auto actions = ParseFilterActions(text);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].Caption, W("Переместить"));
    EXPECT_EQ(actions[0].TextValue, "\\\\Почта\\Входящие\\");  // a path stays UTF-8
    EXPECT_EQ(actions[0].IntValue, 17);
    EXPECT_EQ(actions[0].Operation, "move");
    EXPECT_EQ(actions[1].Operation, "flag");
    EXPECT_EQ(actions[1].IntValue, 1);
}

// From the cases: "12" as a string is read as 12, 3.9 is cut to 3, and the bare 5 still takes a
// place in the list, as an empty action.
TEST(FilterEngineActions, LenientReading) {
    // Members in any order, missing ones empty or 0, raw Windows-1251 accepted.
    auto actions = ParseFilterActions(R"( { "actions" : [ { "operation" : "extract" , "textvalue" : "/tmp/x" } ,
                                           {"intvalue": "12"}, 5, {"intvalue": 3.9, "caption": )" +
                                      W("\"Файлы\"") + "} ] } ");
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].Operation, "extract");
    EXPECT_EQ(actions[0].TextValue, "/tmp/x");
    EXPECT_EQ(actions[0].IntValue, 0);
    EXPECT_EQ(actions[0].Caption, "");
    EXPECT_EQ(actions[1].IntValue, 12);
    EXPECT_EQ(actions[2].Operation, "");  // not an object: an action that does nothing
    EXPECT_EQ(actions[3].IntValue, 3);
    EXPECT_EQ(actions[3].Caption, W("Файлы"));

    // None of these has a top-level object with an "actions" array. The key is case sensitive, and
    // truncated or invalid JSON gives an empty list rather than an exception.
    for (const char* text : {"", "   ", "not json", "{\"actions\":[", "[]", "{}", "{\"actions\":{}}",
                             "{\"actions\":\"move\"}", "{\"Actions\":[{}]}", "null"})
        EXPECT_TRUE(ParseFilterActions(text).empty()) << text;
}

}  // namespace
}  // namespace qb
