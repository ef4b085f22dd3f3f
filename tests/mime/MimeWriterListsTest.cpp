// The outbox's comma lists and the address inside an item.

#include <gtest/gtest.h>

#include "mime/CommaList.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

using Items = std::vector<std::string>;

// Commas, blanks, tabs, CR and LF outside quotes all end an item. Quotes are removed, a doubled
// quote inside them is one quote, and an unclosed quote runs to the end. "a," keeps an empty last
// item, but "a, " does not.
TEST(MimeWriterCommaList, SplitsAtCommasAndUnquotedBlanks) {
    struct Case {
        const char* text;
        Items items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a@x", {"a@x"}},
        {"a@x,b@x", {"a@x", "b@x"}},
        {"a@x, b@x ,c@x", {"a@x", "b@x", "c@x"}},
        // A display name is an item of its own, and so is each of its words.
        {"Иван Петров <ivan@example.test>, b@example.test", {"Иван", "Петров", "<ivan@example.test>", "b@example.test"}},
        {"\"Иван Петров\" <ivan@x>", {"Иван Петров", "<ivan@x>"}},
        {"\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}},
        {"\"unclosed, to the end", {"unclosed, to the end"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"a\tb\r\nc", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        Items expected;
        // Expected items go through W like the input, so both sides are compared in one encoding.
        for (const std::string& item : c.items) expected.push_back(W(item));
        EXPECT_EQ(SplitCommaList(W(c.text)), expected) << c.text;
    }
}

// An item with a blank, a comma or a quote is quoted, with inner quotes doubled. An empty item
// becomes "", and items are joined by bare commas.
TEST(MimeWriterCommaList, RendersAndSplitsBackToTheSameItems) {
    struct Case {
        Items items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a@x", "b@x"}, "a@x,b@x"},
        {{"Иван Петров", "<ivan@x>"}, "\"Иван Петров\",<ivan@x>"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, "a,,b"},
    };
    for (const Case& c : cases) {
        Items items;
        for (const std::string& item : c.items) items.push_back(W(item));
        EXPECT_EQ(RenderCommaList(items), W(c.text)) << c.text;
        // The round trip through SplitCommaList is checked only for lists whose size is other than
        // one.
        if (c.items.size() != 1) {
            EXPECT_EQ(SplitCommaList(RenderCommaList(items)), items) << c.text;
        }
    }
}

TEST(MimeWriterCommaList, SplitsOutsideQuotesKeepingThem) {
    // Only commas split here. Quotes and leading blanks stay in the items, and empty input gives
    // one empty item.
    EXPECT_EQ(SplitOutsideQuotes("\"a,b\",c, d"), (Items{"\"a,b\"", "c", " d"}));
    EXPECT_EQ(SplitOutsideQuotes(""), (Items{""}));
}

TEST(MimeWriterCommaList, AddressOfAnItem) {
    struct Case {
        const char* text;
        const char* address;
    } cases[] = {
        {"Иван <ivan@x>", "ivan@x"},
        {"< spaced@x > tail", "spaced@x"},
        {"<open@x", "open@x"},
        {"  bare@x  ", "bare@x"},
        {"cut@x> rest", "cut@x"},
        {"Иван", "Иван"},
        {"", ""},
        {"a <b@x> <c@x>", "b@x"},
    };
    // The address is the trimmed text inside the first pair of angle brackets. An unclosed '<'
    // runs to the end, and a lone '>' cuts the text there. Text with no brackets comes back
    // trimmed, so a bare name returns as itself.
    for (const Case& c : cases) EXPECT_EQ(AddressOf(W(c.text)), W(c.address)) << c.text;
}

}  // namespace
}  // namespace qb::mime
