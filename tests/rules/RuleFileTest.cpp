/*
 * Checks the two JSON forms of a filter rule. ActionsToJson and ActionsFromJson turn a list of
 * TFilterAction into compact ASCII and back, and ActionKindOf maps an operation name to its kind.
 * RuleFileText writes a whole rule as an indented file whose members are the caption, the actions
 * JSON held as a string, and the condition text. ParseRuleFile reads such a file in either
 * UTF-16LE with a byte order mark, or one byte per character, and turns what it reads into the
 * Cp1251 code page, putting "?" for characters that code page lacks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "rules/FilterActionsJson.h"
#include "rules/RuleFile.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

TEST(FilterActionsJson, WritesCompactEscapedAsciiInListOrder) {
    const std::string path = "\\\\Почта\\Входящие\\Счета\\";
    // The caption is the kind's fixed Cp1251 wording followed by the path.
    const std::vector<TFilterAction> actions = {MakeAction(akMove, path, 17), MakeAction(akFlag, "", 1)};
    EXPECT_EQ(Cp1251ToUtf8(actions[0].Caption), "Переместить письмо в папку: " + path);
    EXPECT_EQ(ActionsToJson(actions),
              R"({"actions":[{"caption":"\u041f\u0435\u0440\u0435\u043c\u0435\u0441\u0442\u0438\u0442\u044c )"
              R"(\u043f\u0438\u0441\u044c\u043c\u043e \u0432 \u043f\u0430\u043f\u043a\u0443: )"
              R"(\\\\\u041f\u043e\u0447\u0442\u0430\\\u0412\u0445\u043e\u0434\u044f\u0449\u0438\u0435\\)"
              R"(\u0421\u0447\u0435\u0442\u0430\\","textvalue":"\\\\\u041f\u043e\u0447\u0442\u0430\\)"
              R"(\u0412\u0445\u043e\u0434\u044f\u0449\u0438\u0435\\\u0421\u0447\u0435\u0442\u0430\\",)"
              R"("intvalue":17,"operation":"move"},{"caption":"\u041f\u043e\u043c\u0435\u0442\u0438\u0442\u044c )"
              R"(\u043f\u0438\u0441\u044c\u043c\u043e \u043a\u0430\u043a )"
              R"(\u043f\u0440\u043e\u0447\u0438\u0442\u0430\u043d\u043d\u043e\u0435","textvalue":"",)"
              R"("intvalue":1,"operation":"flag"}]})");
    // An empty list still gives the actions member, holding an empty array.
    EXPECT_EQ(ActionsToJson({}), R"({"actions":[]})");
}

TEST(FilterActionsJson, EveryKindReadsBackAsWritten) {
    const std::vector<TFilterAction> actions = {
        MakeAction(akMove, "\\\\Почта\\\"q\"/x\\", 5), MakeAction(akCopy, "\\\\Почта\\", 6),
        MakeAction(akExtract, "/tmp/вложения 中文\t", 2), MakeAction(akFlag, "", 1)};
    const std::string json = ActionsToJson(actions);
    // The values include quotes, a slash, a tab and non-ASCII bytes, and all of them must come out
    // as printable ASCII escapes.
    EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << json;
    const std::vector<TFilterAction> back = ActionsFromJson(json);
    ASSERT_EQ(back.size(), actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(back[i].Caption, actions[i].Caption) << i;
        EXPECT_EQ(back[i].TextValue, actions[i].TextValue) << i;
        EXPECT_EQ(back[i].IntValue, actions[i].IntValue) << i;
        EXPECT_EQ(back[i].Operation, actions[i].Operation) << i;
        // The four actions are listed in kind order, so their kinds read back as 1 to 4.
        EXPECT_EQ(ActionKindOf(back[i].Operation), i + 1);
    }
}

TRuleFile SampleRule() {
    // The caption has embedded quotes. The actions text contains an escaped slash that must
    // survive as written. The condition text carries the 0x07, 0x08, 0x09 and 0x0B separators.
    return {W("Счета \"бухгалтерии\""), R"({"actions":[{"caption":"a\/b","intvalue":1}]})",
            W("s\x07" "and\x07SUBJ\x07%REGEX%\x07счет\x07\x08\x08x\x07or\x09\x0B")};
}

TEST(RuleFile, IsIndentedCrLfAsciiWithTheStoredTextsEscaped) {
    EXPECT_EQ(RuleFileText(SampleRule()),
              "{\r\n"
              R"(  "caption": "\u0421\u0447\u0435\u0442\u0430 \"\u0431\u0443\u0445\u0433\u0430\u043b\u0442\u0435)"
              R"(\u0440\u0438\u0438\"",)" "\r\n"
              R"(  "filter_actions": "{\"actions\":[{\"caption\":\"a\\\/b\",\"intvalue\":1}]}",)" "\r\n"
              R"(  "filtertext": "s\u0007and\u0007SUBJ\u0007%REGEX%\u0007\u0441\u0447\u0435\u0442\u0007\b\bx)"
              R"(\u0007or\t\u000b")" "\r\n"
              "}");
}

// Writes FF FE, then each UTF-16 code unit low byte first.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST(RuleFile, ReadsItsOwnFilesUtf16WithMarkAndBytesAsCharacters) {
    const TRuleFile rule = SampleRule();
    const auto own = ParseRuleFile(RuleFileText(rule));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Caption, rule.Caption);
    EXPECT_EQ(own->FilterActions, rule.FilterActions);
    EXPECT_EQ(own->FilterText, rule.FilterText);

    // Order and white space do not matter; a missing member is empty; a character the
    // code page lacks becomes "?".
    const auto utf16 = ParseRuleFile(Utf16Le(u"{\"filtertext\":\"\", \"caption\" : \"Счёт 中\"}"));
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16->Caption, W("Счёт ?"));
    EXPECT_EQ(utf16->FilterActions, "");

    // Without the mark every byte is one character: Latin-1 reads, UTF-8 Cyrillic is garbled.
    const auto latin = ParseRuleFile("{\"caption\":\"caf\xE9\"}");
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->Caption, "caf?");
    // Each byte of the UTF-8 Cyrillic is read as a separate character, so the caption cannot equal
    // the Cp1251 word.
    const auto utf8 = ParseRuleFile("{\"caption\":\"Счета\"}");
    ASSERT_TRUE(utf8);
    EXPECT_NE(utf8->Caption, W("Счета"));

    // Rejected inputs are an empty text, non-JSON, a top-level array, a truncated object and a
    // top-level string.
    for (const char* bad : {"", "not json", "[1,2]", "{\"caption\":", "\"text\""})
        EXPECT_FALSE(ParseRuleFile(bad)) << bad;
}

}  // namespace
}  // namespace qb
