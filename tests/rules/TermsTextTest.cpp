// The condition tree's stored text: reading, writing, nesting and the column list.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MemoryRows.h"
#include "rules/OperatorTables.h"
#include "rules/Terms.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

// The tree as "letter(join|field|op|v1|v2)" and "x(join)[...]" rows, read through the
// model's own fields rather than its writer.
std::string Dump(const TTermColl& block) {
    // Built from the model's fields rather than from GetText, so a writer bug cannot hide a reader
    // bug.
    std::string out;
    for (size_t i = 0; i < block.Count(); ++i) {
        const TTermItem& item = block.Item(i);
        if (i > 0) out += ",";
        if (item.IsBlock()) {
            out += "x(" + item.JoinOp() + ")[" + Dump(*item.Block()) + "]";
        } else {
            const TTerm& t = *item.Term();
            out += std::string(1, t.TypeLetter()) + "(" + t.JoinOp + "|" + t.FieldName + "|" + t.Operator + "|" +
                   t.Value1 + "|" + t.Value2 + ")";
        }
    }
    return out;
}

// Control bytes written as {07}, {08}, {09}, {0B}, as the stored format is usually shown.
std::string Bytes(std::string_view shown) {
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown.substr(i, 4) == "{07}") out += '\x07', i += 3;
        else if (shown.substr(i, 4) == "{08}") out += '\x08', i += 3;
        else if (shown.substr(i, 4) == "{09}") out += '\x09', i += 3;
        else if (shown.substr(i, 4) == "{0B}") out += '\x0B', i += 3;
        else out += shown[i];
    }
    // The result goes through W like the other Cyrillic literals, so any Cyrillic in the shown
    // text becomes Cp1251.
    return W(out);
}

TEST(TermsText, WorkedExampleReadsAndWritesBackByteForByte) {
    // Condition fields are split by 0x07, each item ends in 0x08, and a second 0x08 separates
    // items. A block is "x", 0x07, its join, 0x09, then its items, closed by 0x0B.
    const std::string text = Bytes(
        "s{07}and{07}SUBJ{07}%REGEX%{07}счет{07}{08}{08}x{07}and{09}s{07}and{07}FROMEMAIL{07}^%REGEX%{07}buh{07}{08}"
        "{08}d{07}or{07}RECVDT{07}between{07}01.01.2024{07}31.12.2024{08}{0B}");
    ASSERT_EQ(text.size(), 106u);
    TTerms terms(nullptr);
    terms.SetText(text);
    EXPECT_EQ(Dump(terms.Items()), W("s(and|SUBJ|%REGEX%|счет|),x(and)[s(and|FROMEMAIL|^%REGEX%|buh|),"
                                     "d(or|RECVDT|between|01.01.2024|31.12.2024)]"));
    EXPECT_NE(dynamic_cast<TStringTerm*>(terms.Items().Item(0).Term()), nullptr);
    EXPECT_NE(dynamic_cast<TDateTerm*>(terms.Items().Item(1).Block()->Item(1).Term()), nullptr);
    EXPECT_EQ(terms.Items().Item(1).Block()->Depth(), 1);
    // Writing the parsed tree gives back the same 106 bytes.
    EXPECT_EQ(terms.GetText(), text);
}

TEST(TermsText, ReadsLenientlyAndWritesTheCanonicalForm) {
    struct Case {
        const char* name;
        const char* text;
        const char* tree;
        const char* written;  // nullptr: the text itself
    } cases[] = {
        {"empty", "", "", nullptr},
        {"one condition", "s{07}and{07}SUBJ{07}%REGEX%{07}a{07}{08}", "s(and|SUBJ|%REGEX%|a|)", nullptr},
        {"only item ends", "{08}{08}", "", ""},
        {"blank item skipped", "{08} \x01 {08}s{07}or{07}SUBJ{07}x{07}y{07}z{08}", "s(or|SUBJ|x|y|z)",
         "s{07}or{07}SUBJ{07}x{07}y{07}z{08}"},
        {"letter only", "i{08}", "i(||||)", "i{07}{07}{07}{07}{07}{08}"},
        {"three fields", "s{07}or{07}SUBJ{08}", "s(or|SUBJ|||)", "s{07}or{07}SUBJ{07}{07}{07}{08}"},
        {"fields after the sixth ignored", "c{07}a{07}F{07}={07}1{07}2{07}extra{08}", "c(a|F|=|1|2)",
         "c{07}a{07}F{07}={07}1{07}2{08}"},
        {"upper-case letter", "S{07}and{07}SUBJ{07}^%REGEX%{07}a{07}{08}", "s(and|SUBJ|^%REGEX%|a|)",
         "s{07}and{07}SUBJ{07}^%REGEX%{07}a{07}{08}"},
        {"empty block", "x{07}and{09}{0B}", "x(and)[]", nullptr},
        {"block last, then condition",
         "x{07}or{09}d{07}and{07}RECVDT{07}<{07}1{07}{08}{0B}{08}i{07}or{07}READFLAG{07}={07}0{07}{08}",
         "x(or)[d(and|RECVDT|<|1|)],i(or|READFLAG|=|0|)", nullptr},
        {"ends with a block", "s{07}and{07}A{07}b{07}c{07}{08}{08}x{07}and{09}x{07}or{09}{0B}{0B}",
         "s(and|A|b|c|),x(and)[x(or)[]]", nullptr},
        {"bytes after the last end ignored", "s{07}and{07}SUBJ{07}a{07}b{07}{08}s{07}or", "s(and|SUBJ|a|b|)",
         "s{07}and{07}SUBJ{07}a{07}b{07}{08}"},
        {"one byte ignored", "s", "", ""},
        {"block header fields after the join ignored", "x{07}and{07}more{09}{0B}", "x(and)[]", "x{07}and{09}{0B}"},
    };
    // Missing fields read empty, fields after the sixth and bytes after the last item end are
    // dropped, a blank item is skipped, and the letter is lowercased. GetText always writes all
    // six fields and the lowercase letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTerms terms(nullptr);
        terms.SetText(Bytes(c.text));
        EXPECT_EQ(Dump(terms.Items()), Bytes(c.tree));
        EXPECT_EQ(terms.GetText(), Bytes(c.written ? c.written : c.text));
    }
}

TEST(TermsText, SetTextStartsFromAnEmptyTree) {
    TTerms terms(nullptr);
    terms.SetText(Bytes("s{07}and{07}A{07}b{07}c{07}{08}"));
    terms.SetText(Bytes("i{07}or{07}B{07}={07}1{07}{08}"));
    // The second SetText replaces the first tree rather than appending to it.
    EXPECT_EQ(Dump(terms.Items()), "i(or|B|=|1|)");
}

TEST(TermsText, UnknownTypeLetterFailsAfterTheItemsBeforeIt) {
    // Failing texts: an unknown letter q, a block whose item has an empty letter, and the
    // two-letter "ss". In each, the valid first condition stays loaded.
    for (const char* text : {"s{07}and{07}A{07}b{07}c{07}{08}{08}q{07}and{07}A{07}b{07}c{07}{08}",
                             "s{07}and{07}A{07}b{07}c{07}{08}{08}x{07}or{09}{07}and{08}{0B}",
                             "s{07}and{07}A{07}b{07}c{07}{08}{08}ss{07}and{08}"}) {
        SCOPED_TRACE(text);
        TTerms terms(nullptr);
        EXPECT_THROW(terms.SetText(Bytes(text)), Error);
        EXPECT_EQ(Dump(terms.Items()).rfind("s(and|A|b|c|)", 0), 0u);
    }
}

TEST(TermsText, BlocksNestThirteenDeepAndNoDeeper) {
    TTerms terms(nullptr);
    TTermColl* block = &terms.Items();
    // Depth counts from 0 at the root, so the 13th nested block has depth kMaxBlockDepth.
    for (int depth = 1; depth <= kMaxBlockDepth; ++depth) {
        block = block->AddBlock("and").Block();
        EXPECT_EQ(block->Depth(), depth);
    }
    try {
        block->AddBlock("or");
        FAIL() << "a block 14 deep was added";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), W("Достигнут максимальный уровень вложенности"));
    }
    // The failed add leaves the innermost block empty.
    EXPECT_EQ(block->Count(), 0u);
}

TEST(TermsText, TextNestedTooDeepFailsAfterLoadingWhatCameFirst) {
    std::string text = "s{07}and{07}A{07}b{07}c{07}{08}{08}";
    // Each level opens a block and puts a condition with value i in it. The 14th block is too
    // deep, so reading stops there.
    for (int i = 0; i < 14; ++i) text += "x{07}and{09}i{07}or{07}N{07}={07}" + std::to_string(i) + "{07}{08}{08}";
    for (int i = 0; i < 14; ++i) text += "{0B}";
    TTerms terms(nullptr);
    try {
        terms.SetText(Bytes(text));
        FAIL() << "a text nested 14 deep was read";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), W("Достигнут максимальный уровень вложенности"));
    }
    // The outer thirteen blocks and their conditions were loaded before the failure.
    const TTermColl* block = &terms.Items();
    // The root holds the first condition and the outermost block.
    ASSERT_EQ(block->Count(), 2u);
    for (int depth = 1; depth <= kMaxBlockDepth; ++depth) {
        block = block->Item(block->Count() - 1).Block();
        ASSERT_NE(block, nullptr);
        ASSERT_GE(block->Count(), 1u);
        // Level d holds the condition with value d - 1. The innermost loaded level has only that
        // condition, because its block failed.
        EXPECT_EQ(block->Item(0).Term()->Value1, std::to_string(depth - 1));
    }
    EXPECT_EQ(block->Count(), 1u);
}

// Random trees with every type, operator and join form, and values of any byte except
// the four control bytes, write, read and write again to the same bytes.
class RandomTree {
public:
    explicit RandomTree(unsigned seed) : rng_(seed) {}

    void Fill(TTermColl& block, bool spine) {
        int count = pick(0, 4);
        // count items are added. A spine tree adds one extra item at index count while below
        // kMaxBlockDepth, and that item is always a block that is itself a spine, so the chain
        // reaches the limit.
        for (int i = 0; i < count || (spine && block.Depth() < kMaxBlockDepth && i <= count); ++i) {
            bool wantBlock = block.Depth() < kMaxBlockDepth && (pick(0, 3) == 0 || (spine && i == count));
            if (wantBlock) {
                TTermItem& item = block.AddBlock(join());
                Fill(*item.Block(), spine && i == count);
            } else {
                addCondition(block);
            }
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string text() {
        std::string s;
        for (int n = pick(0, 6); n > 0; --n) {
            char c;
            // Any byte except the four separators, which the format cannot carry inside a value.
            do c = static_cast<char>(pick(0, 255));
            while (c == '\x07' || c == '\x08' || c == '\x09' || c == '\x0B');
            s += c;
        }
        return s;
    }

    // Join forms are lower case, upper case, empty and random bytes. The evaluator reads the last
    // three as and, and, or and or.
    std::string join() {
        switch (pick(0, 4)) {
            case 0: return "and";
            case 1: return "or";
            case 2: return "AND";
            case 3: return "";
            default: return text();
        }
    }

    void addCondition(TTermColl& block) {
        static const char letters[] = "sicdSICD";
        char letter = letters[pick(0, 7)];
        std::span<const TAItem> ops = OperatorsForType(letter);
        // One operator in six is random text, so unknown operators must round-trip as well.
        std::string op = pick(0, 5) == 0 ? text() : ops[pick(0, static_cast<int>(ops.size()) - 1)].Op;
        std::string item = std::string(1, letter) + '\x07' + join() + '\x07' + text() + '\x07' + op + '\x07' +
                           text() + '\x07' + text();
        if (pick(0, 1) == 0) item += '\x07';  // written items carry the separator before an empty value2
        block.AddItem(item);
    }

    std::mt19937 rng_;
};

TEST(TermsText, RandomTreesWriteReadAndWriteTheSameBytes) {
    int deepest = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        TTerms built(nullptr);
        // Every third seed builds a spine tree, so the deepest check below can reach the limit.
        RandomTree(seed).Fill(built.Items(), seed % 3 == 0);
        std::string text = built.GetText();
        TTerms read(nullptr);
        ASSERT_NO_THROW(read.SetText(text));
        ASSERT_EQ(Dump(read.Items()), Dump(built.Items()));
        ASSERT_EQ(read.GetText(), text);
        const TTermColl* b = &read.Items();
        // Follows the chain of last items downward, which is where a spine tree nests.
        for (int d = 0; b && b->Count() > 0; ++d) {
            deepest = std::max(deepest, b->Depth());
            const TTermItem& last = b->Item(b->Count() - 1);
            b = last.Block();
        }
    }
    // At least one seed must have reached the maximum depth after the round trip.
    EXPECT_EQ(deepest, kMaxBlockDepth);
}

TEST(TermsText, DeletingAnItemDropsItFromTheText) {
    TTerms terms(nullptr);
    terms.SetText(Bytes("s{07}and{07}A{07}b{07}c{07}{08}{08}x{07}or{09}{0B}{08}i{07}or{07}N{07}={07}1{07}{08}"));
    // Removing the empty block at index 1 also removes one of its 0x08 separators.
    terms.Items().DeleteItem(1);
    EXPECT_EQ(terms.GetText(), Bytes("s{07}and{07}A{07}b{07}c{07}{08}{08}i{07}or{07}N{07}={07}1{07}{08}"));
    terms.Items().DeleteItem(1);
    terms.Items().DeleteItem(0);
    EXPECT_EQ(terms.GetText(), "");
}

TEST(TermsText, SetTypeKeepsATermOfTheSameClass) {
    TTerms terms(nullptr);
    TTermItem& item = terms.Items().AddItem(Bytes("s{07}and{07}SUBJ{07}%REGEX%{07}a{07}"));
    TTerm* before = item.Term();
    // 'S' and 's' give the same class, so the term object is kept. A different class replaces it
    // with a fresh term whose FieldName is empty, and an unknown letter throws.
    item.SetType('S');
    EXPECT_EQ(item.Term(), before);
    item.SetType('d');
    EXPECT_NE(dynamic_cast<TDateTerm*>(item.Term()), nullptr);
    EXPECT_EQ(item.Term()->FieldName, "");
    EXPECT_THROW(item.SetType('x'), Error);
}

TEST(TermsColumns, SubjectsAreSortedAndFoundIgnoringCase) {
    test::MemoryRows rows({{"SUBJ", ColumnKind::Text},
                           {"RECVDT", ColumnKind::DateTime},
                           {"MSGSIZE", ColumnKind::Integer},
                           {"Ratio", ColumnKind::Float},
                           {"RAW", ColumnKind::Other}},
                          {{std::string("hello"), DateTimeValue{45366.5}, std::int64_t{1200}, 0.5, RowValue{}},
                           {std::string("second"), DateTimeValue{45367.0}, std::int64_t{7}, 1.5, RowValue{}}});
    TTerms terms(&rows);
    std::string order, letters;
    for (const TSubj& s : terms.Subjects()) order += s.Name + " ", letters += s.TypeLetter;
    // Sorted ignoring case: case-sensitive order would put RAW ("W" is 0x57) before Ratio ("a" is
    // 0x61). The column kinds give i, c, x, d and s.
    EXPECT_EQ(order, "MSGSIZE Ratio RAW RECVDT SUBJ ");
    EXPECT_EQ(letters, "icxds");

    EXPECT_EQ(terms.FieldValue("subj"), RowValue(std::string("hello")));
    EXPECT_EQ(terms.FieldValue("RATIO"), RowValue(0.5));
    // An unknown column has no subject, yet its value reads as integer 0.
    EXPECT_EQ(terms.FieldValue("MSGBODY"), RowValue(std::int64_t{0}));
    EXPECT_EQ(terms.FindSubject("MSGBODY"), nullptr);

    terms.NextRow();
    EXPECT_EQ(terms.FieldValue("MsgSize"), RowValue(std::int64_t{7}));
    terms.NextRow();  // past the last row the last values stay
    EXPECT_EQ(terms.FieldValue("MsgSize"), RowValue(std::int64_t{7}));
    // Calls past the end keep the last row until FirstRow rewinds.
    terms.NextRow();
    terms.FirstRow();
    EXPECT_EQ(terms.FieldValue("MsgSize"), RowValue(std::int64_t{1200}));
}

}  // namespace
}  // namespace qb
