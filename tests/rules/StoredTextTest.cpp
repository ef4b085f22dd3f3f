// Condition texts survive the store: FILTERTEXT keeps every byte the model writes.

#include <gtest/gtest.h>

#include "db/Statement.h"
#include "rules/Terms.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

class StoredText : public test::StoreTest {};

TEST_F(StoredText, FilterTextKeepsControlBytesAndTheWholeCodePage) {
    // A value with every byte the format allows, the Cyrillic letters and 0x98 included.
    std::string anyByte;
    for (int b = 1; b < 256; ++b)
        if (b != 0x07 && b != 0x08 && b != 0x09 && b != 0x0B) anyByte += static_cast<char>(b);
    TTerms written(nullptr);
    written.Items().AddItem("s\x07" "and\x07SUBJ\x07%REGEX%\x07" + W("счёт №") + "\x07");
    TTermColl& block = *written.Items().AddBlock("or").Block();
    block.AddItem("d\x07" "and\x07RECVDT\x07" "between\x07" "01.01.2024\x07" "31.12.2024");
    // This value becomes Value1 of the second item in the nested block.
    block.AddItem("i\x07or\x07READFLAG\x07=\x07" + anyByte + "\x07");
    const std::string text = written.GetText();

    db::Transaction tr(db);
    db::Statement insert(tr, "insert into ZOLT$FILTERS (ID, CAPTION, BOX_ID, FILTERTEXT) values (1, :c, 0, :t)");
    insert.SetText("c", W("Счета")).SetText("t", text).Execute();
    // The read uses a new transaction after the commit, so the bytes compared come back from the
    // store.
    tr.Commit();

    db::Transaction readTr(db);
    db::Statement select(readTr, "select FILTERTEXT from ZOLT$FILTERS where ID = 1");
    select.Execute();
    ASSERT_FALSE(select.Eof());
    const std::string stored = select.Field("FILTERTEXT").AsText();
    EXPECT_EQ(stored, text);
    TTerms read(nullptr);
    read.SetText(stored);
    EXPECT_EQ(read.GetText(), text);
    // Item 1 of the root is the block, and item 1 of that block is the READFLAG condition holding
    // the raw value.
    EXPECT_EQ(read.Items().Item(1).Block()->Item(1).Term()->Value1, anyByte);
}

}  // namespace
}  // namespace qb
