// Every real-world message of the shared corpus, imported as a receive stores it, is
// sorted by a set of rules of every kind without a crash and without an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FilterEngineFixture.h"
#include "support/Corpus.h"
#include "rules/FilterEngineExtract.h"
#include "transport/MessageImport.h"

namespace fs = std::filesystem;

namespace qb::test {
namespace {

// Builds a nested condition group: the join word and the Items encoding of its members, between
// control-byte delimiters; rule 17 nests two of them.
std::string Block(const std::string& join, const std::vector<std::string>& items) {
    return "x\x07" + join + "\x09" + Items(items) + "\x0B";
}

class FilterEngineCorpusTest : public FilterEngineTest {
protected:
    // Twenty active rules: every string operator, integer, currency and date conditions
    // with every form of operator, cron intervals, formulas, nested blocks, and all four
    // actions.
    void AddRuleSet(const std::string& extractFolder) {
        // Five target folders, shared by the moves and copies of the rules below.
        const auto spam = AddFolder("spam"), lists = AddFolder("lists"), big = AddFolder("big"),
                   ru = AddFolder("ru"), archive = AddFolder("archive");
        AddRule("1 spam subject", Contains("SUBJ", "viagra|casino|lottery|\\$\\$\\$"), Actions({Action("move", "", spam)}));
        // String operators are patterns built around a %REGEX% marker, and the value is a regular
        // expression in its own right.
        AddRule("2 sender domain", Cond('s', "", "FROMEMAIL", "^%REGEX%$", ".*@(example|python)\\.(org|com)>?"),
                Actions({Action("copy", "", archive)}));
        AddRule("3 not equal", Cond('s', "", "FROMEMAIL", "(?(?=^%REGEX%$)^$|^.*$)", "nobody@nowhere"),
                Actions({Action("flag", "", 0)}));
        AddRule("4 no re", Cond('s', "", "SUBJ", "^(?!.*%REGEX%).*$", "^re:"), Actions({}));
        AddRule("5 starts", Cond('s', "", "SUBJ", "^%REGEX%", "\\[[a-z-]+\\]"), Actions({Action("move", "", lists)}));
        AddRule("6 not starts", Cond('s', "", "TOEMAIL", "[^^]%REGEX%", "list"), Actions({Action("flag", "", 1)}));
        AddRule("7 cyrillic", Contains("MSGBODY", W("счет|оплат|привет|здравствуйте")), Actions({Action("copy", "", ru)}));
        AddRule("8 big", Cond('i', "", "MSGSIZE", ">", "100000"), Actions({Action("move", "", big)}));
        // Two integer conditions joined with "and": between 2000 and 4000, but not between 2500
        // and 2600.
        AddRule("9 size between", Items({Cond('i', "", "MSGSIZE", "between", "2000", "4000"),
                                          Cond('i', "and", "MSGSIZE", "not between", "2500", "2600")}),
                Actions({Action("flag", "", 257)}));
        AddRule("10 size formula", Cond('i', "", "MSGSIZE", "?", "(Length('abc') = 3) and (Max(1, 2) = 2)"),
                Actions({Action("nothing", "", 0)}));
        // Currency conditions take a decimal value, here compared against the message size.
        AddRule("11 currency", Items({Cond('c', "", "MSGSIZE", ">=", "1024.50"), Cond('c', "and", "MSGSIZE", "<>", "0")}),
                Actions({Action("flag", "", 1)}));
        AddRule("12 date range", Cond('d', "", "CREATEDT", "between", "01.01.2000", "31.12.2009"),
                Actions({Action("copy", "", archive)}));
        AddRule("13 office hours", Cond('d', "", "CREATEDT", "cron", "* * 9-17 * * 1-5\n^* * 13 * * *"),
                Actions({Action("flag", "", 1)}));
        AddRule("14 date compare", Items({Cond('d', "", "CREATEDT", "<", "01.01.1990"),
                                          Cond('d', "or", "RECVDT", ">=", "01.01.2100")}),
                Actions({Action("move", "", spam)}));
        AddRule("15 date formula", Cond('d', "", "CREATEDT", "?", "YearOf(Now) > 2000"), Actions({}));
        AddRule("16 attachments", Contains("ATTCHS", "\\.(pdf|zip|doc|txt):"),
                Actions({Action("extract", extractFolder, ecRename)}));
        AddRule("17 nested", Items({Contains("SUBJ", "test"),
                                    Block("and", {Contains("FROMEMAIL", "@"),
                                                  Block("or", {Cond('i', "", "READFLAG", "=", "1"),
                                                               Cond('s', "or", "MSGBODY", "^%REGEX%$", "")})})}),
                Actions({Action("copy", "", archive), Action("flag", "", 1)}));
        // The condition names a column that does not exist; the run must still end with only the
        // OK status.
        AddRule("18 missing column", Cond('s', "", "NOSUCHCOLUMN", "^%REGEX%$", "0"), Actions({}));
        // An empty condition matches every message, which the count of "19 everything" matches
        // checks later; the operation name in capitals still counts as a flag action.
        AddRule("19 everything", "", Actions({Action("FLAG", "", 0)}));
        AddRule("20 dkim", Items({Contains("MSGBODY", "dkim-signature"), Contains("SUBJ", "dkim", "or")}),
                Actions({Action("extract", extractFolder, ecSkip), Action("move", "", archive)}));
        // The last argument 0 leaves the rule inactive, and its unbalanced pattern still produces
        // no error status.
        AddRule("inactive", Contains("SUBJ", "(broken"), Actions({}), 0);
    }
};

TEST_F(FilterEngineCorpusTest, EveryMessageIsSortedWithoutAnError) {
    const auto files = CorpusMessages();
    if (files.empty()) GTEST_SKIP() << "no corpus (QB_CORPUS_DIR)";
    {
        // The braces end the import transaction before the rules are added and sorting starts.
        db::Transaction tr(db);
        TMessageImporter importer(tr, box);
        importer.Prepare();
        int n = 0;
        for (const auto& file : files) {
            TZOLTMessage stored;
            try {
                // Each file gets its own uid from the running counter.
                importer.Import(ReadFileBytes(file), "uid" + std::to_string(n++), stored);
            } catch (const std::exception& e) {
                // A file that fails to import is recorded as a test failure, and the loop goes on
                // with the rest.
                ADD_FAILURE() << file << ": " << e.what();
            }
        }
    }
    const std::int64_t total = CountIn(inbox);
    ASSERT_GT(total, 0);
    const std::string extractFolder = NewTempFolder("corpus-extract");
    AddRuleSet(extractFolder);

    // Prepare(0) is the folder mode used with SortFolder, as against Prepare(1) for single
    // messages below.
    engine.Prepare(0);
    engine.SortFolder(inbox);
    engine.Stop();

    // Exactly two statuses are expected, the last being the OK summary; the streamed back() is
    // evaluated only when the assertion fails.
    ASSERT_EQ(statuses.size(), 2u) << (statuses.empty() ? "" : statuses.back());
    EXPECT_EQ(statuses.back(), "Сортировка писем - OK");
    EXPECT_EQ(finished, 1);
    // Rule 19 matches every message: each was reached.
    EXPECT_EQ(std::count_if(filtered.begin(), filtered.end(),
                            [](const TFilterInfo& i) { return i.FilterCaption == "19 everything"; }),
              total);
    // Moves and copies lose no message.
    EXPECT_EQ(Scalar("select count(distinct MSGUIDL) from ZOLT$MESSAGES"), total);

    // Single-message mode over a sample, as a receive sorts.
    statuses.clear();
    engine.Prepare(1);
    db::Transaction tr(db);
    // Only the first 50 rows by ID are resorted, to keep single-message mode short.
    db::Statement q(tr, "select first 50 ID from ZOLT$MESSAGES order by ID");
    for (q.Execute(); !q.Eof(); q.Next()) engine.SortMessage(q.Field("ID").AsInt64());
    EXPECT_TRUE(statuses.empty()) << statuses.front();
}

}  // namespace
}  // namespace qb::test
