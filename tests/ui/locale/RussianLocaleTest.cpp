// Numbers are read and written with "." whatever the process locale: a windowed run on a
// Russian desktop has a QApplication that switches the C library's number format to
// "1,5". These tests run with the application object alive and the Russian locale set.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/MemoryRows.h"
#include "rules/Terms.h"
#include "script/Script.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb {
namespace {

// Makes ru_RU.UTF-8 from the system's locale sources into a private folder (no root
// needed, nothing installed) and switches every category to it while alive.
class RussianLocale {
public:
    RussianLocale() {
        static const std::string folder = [] {
            std::string dir = test::NewTempFolder("locale");
            std::string command = "localedef -i ru_RU -f UTF-8 '" + dir + "/ru_RU.UTF-8' >/dev/null 2>&1";
            (void)std::system(command.c_str());  // exits 1 on mere warnings: setlocale below tells
            return dir;
        }();
        ::setenv("LOCPATH", folder.c_str(), 1);
        previous_ = std::setlocale(LC_ALL, nullptr);
        ok_ = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool Active() const { return ok_ && std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string previous_;
    bool ok_ = false;
};

TEST(RussianLocale, ConditionsAndFormulasReadDecimalPoints) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    RussianLocale russian;
    ASSERT_TRUE(russian.Active()) << "ru_RU.UTF-8 could not be made (package locales)";

    // Received 15.03.2024 10:30 (45366.4375); a currency value of 12.345.
    test::MemoryRows rows({{"RECVDT", ColumnKind::DateTime}, {"RATIO", ColumnKind::Float}},
                          {{DateTimeValue{45366.4375}, 12.345}});
    TTerms terms(&rows);
    terms.KeepCase = false;
    terms.FirstRow();
    auto eval = [&](std::string item) {
        for (char& c : item)
            if (c == '|') c = '\x07';
        terms.SetText(item + '\x08');
        return terms.Evaluate();
    };
    struct Case {
        const char* item;
        bool expected;
    } cases[] = {
        {"d|and|RECVDT|=|15.03.2024|", false},  // the time of day counts
        {"d|and|RECVDT|>|15.03.2024|", true},
        {"d|and|RECVDT|between|01.01.2024|31.12.2024|", true},
        {"c|and|RATIO|>|12.34|", true},  // 12.35 after rounding
        {"c|and|RATIO|<|12.351|", true},
        {"i|and|RATIO|?|1.5 + 1.5 = 3|", true},
        {"i|and|RATIO|?|StrToFloat('2,5') = 2.5|", true},
        {"i|and|RATIO|?|FloatToStr(2.5) = '2,5'|", true},
        {"i|and|RATIO|?|FloatToStr(1.5e-7) = '1,5E-7'|", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(eval(c.item), c.expected);
    }
}

class RussianLocaleStore : public test::StoreTest {};

TEST_F(RussianLocaleStore, NumbersThroughTheStoreKeepTheirPoint) {
    RussianLocale russian;
    ASSERT_TRUE(russian.Active());
    {
        db::Transaction ddl(db);
        db::ExecuteImmediate(ddl, "create table T (TX blob sub_type text)");
        ddl.Commit();
    }
    db::Transaction tr(db);
    db::Statement insert(tr, "insert into T (TX) values (:tx)");
    insert.SetFloat("tx", 1.5);
    insert.Execute();
    db::Statement text(tr, "select TX from T");
    text.Execute();
    EXPECT_EQ(text.Field("TX").AsText(), "1.5");
    db::Statement numbers(tr, "select cast(2.5 as double precision) as D, '2.25' as S from rdb$database");
    numbers.Execute();
    EXPECT_EQ(numbers.Field("D").AsText(), "2.5");
    EXPECT_DOUBLE_EQ(numbers.Field("S").AsFloat(), 2.25);
}

}  // namespace
}  // namespace qb
