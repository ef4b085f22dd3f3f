// The cron designer driven through its controls.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "support/ui/MessageBoxes.h"
#include "support/ui/ModalAnswer.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "ui/cron/FmCron.h"
#include "ui/cron/FrCronDesigner.h"

namespace qb::ui {
namespace {

// Converts a Qt string to UTF-8 so expectations are plain UTF-8 literals.
std::string Utf8(const QString& s) { return s.toStdString(); }

// Ticks the given rows; each tick rewrites the selected line at once, which the tests read
// straight after.
void check(QListWidget* list, std::initializer_list<int> rows) {
    for (int row : rows) list->item(row)->setCheckState(Qt::Checked);
}

class CronDesignerTest : public ::testing::Test {
protected:
    void SetUp() override { d.show(); }
    // The line's text at the given row of the enabled list.
    std::string line(int row = 0) { return Utf8(d.lboxEnable->item(row)->text()); }
    TfrCronDesigner d;
};

TEST_F(CronDesignerTest, ChecksAndEditsWriteThroughToTheSelectedLine) {
    d.SetCronText("");
    // A new line has all six fields "*"; the first field is seconds, the second minutes.
    QTest::mouseClick(d.sbEnAdd, Qt::LeftButton);
    ASSERT_EQ(d.lboxEnable->count(), 1);
    EXPECT_EQ(line(), "* * * * * *");
    EXPECT_EQ(Utf8(d.meHuman->toPlainText()), "Разрешено:\nВсегда");

    // Days are numbered 1 to 7 from row 0, and a run of checked days is written as a range.
    check(d.chlboxDoW, {0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(line(), "* * * * * 1-7");
    // bt2 unchecks the days here, since ticking rows 5 and 6 afterwards leaves only "6-7".
    QTest::mouseClick(d.bt2, Qt::LeftButton);
    check(d.chlboxDoW, {5, 6});
    EXPECT_EQ(line(), "* * * * * 6-7");
    EXPECT_EQ(Utf8(d.meHuman->toPlainText()), "Разрешено:\nВ Вск,Сбт");

    d.edMin->setText(QStringLiteral("0"));  // zero is no single minute: any
    // The step is appended to the minute field: "0" with a step of 15 gives "*+15".
    d.edStepMin->setText(QStringLiteral("15"));
    d.edHour->setText(QStringLiteral("9-18"));
    // Rows 0, 1, 2 and 5 are months 1, 2, 3 and 6; runs become ranges: "1-3,6".
    check(d.chlboxMonths, {0, 1, 2, 5});
    EXPECT_EQ(line(), "* *+15 9-18 * 1-3,6 6-7");
    // Clearing minutes drops the step too: "*+15" goes back to "*".
    QTest::mouseClick(d.btClearMin, Qt::LeftButton);
    EXPECT_EQ(line(), "* * 9-18 * 1-3,6 6-7");
    // GetCronText returns CP1251 bytes, so the text is converted back before comparing.
    EXPECT_EQ(Utf8(QString::fromStdString(Cp1251ToUtf8(d.GetCronText()))), "* * 9-18 * 1-3,6 6-7");

    // A list that holds "any moment" gets no second one.
    QTest::mouseClick(d.btClearHours, Qt::LeftButton);
    QTest::mouseClick(d.bt2, Qt::LeftButton);
    QTest::mouseClick(d.btClearMonths, Qt::LeftButton);
    QTest::mouseClick(d.sbEnAdd, Qt::LeftButton);
    // After the three clears the only line is all "*", and the new one is refused.
    EXPECT_EQ(d.lboxEnable->count(), 1);
}

TEST_F(CronDesignerTest, OpensOnTheListThatHasLinesAndDeletingTheLastShowsThePrevious) {
    // "^" marks a disabled line. With no enabled lines, the designer opens on the disabled list
    // and loads its first line, minute 5.
    d.SetCronText("^0 5 * * * *\r\n^* 10 * * * 1");
    EXPECT_EQ(d.CurrentList(), d.lboxDisable);
    EXPECT_EQ(d.edMin->text(), QStringLiteral("5"));

    d.lboxDisable->setCurrentRow(1);
    QTest::mouseClick(d.sbDisEdit, Qt::LeftButton);  // the disabled list's delete button
    EXPECT_EQ(d.lboxDisable->count(), 1);
    // Deleting row 1 leaves row 0 selected and shown in the editors.
    EXPECT_EQ(d.edMin->text(), QStringLiteral("5"));
    EXPECT_EQ(d.GetCronText(), "^0 5 * * * *");  // the seconds the editors cannot show stay
}

TEST_F(CronDesignerTest, AWeekdayZeroWarnsAndChecksNoDay) {
    test::MessageBoxes boxes;
    // Days run from 1 to 7, so 0 is rejected with a warning.
    d.SetCronText("* * * * * 0");
    EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{"Внимание|Неверное значение дня недели: \"0\""});
    for (int i = 0; i < d.chlboxDoW->count(); ++i) EXPECT_EQ(d.chlboxDoW->item(i)->checkState(), Qt::Unchecked);
    // Showing the line keeps it as typed; a change in the editors rebuilds it.
    EXPECT_EQ(d.GetCronText(), "* * * * * 0");
    // Row 6 is day 7, so the line is rebuilt as "7".
    d.chlboxDoW->item(6)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.GetCronText(), "* * * * * 7");
}

TEST(CronDialogTest, OkReturnsTheDesignedTextAndCancelKeepsTheOld) {
    // The callback runs once the modal dialog appears, letting the test press its buttons while
    // EditCron blocks.
    test::WhenModalOpens([](QWidget* w) {
        auto* dialog = qobject_cast<TfmCron*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Utf8(dialog->windowTitle()), "Интервалы времени в CRON-формате");
        dialog->frCronDesigner1->edHour->setText(QStringLiteral("8"));
        QTest::mouseClick(dialog->agbtOk, Qt::LeftButton);
    });
    std::string text = "* * 9 * * *";
    // OK returns true and writes the designed line back into `text`.
    EXPECT_TRUE(EditCron(nullptr, text));
    EXPECT_EQ(text, "* * 8 * * *");

    test::WhenModalOpens([](QWidget* w) { QTest::mouseClick(qobject_cast<TfmCron*>(w)->agbtClose, Qt::LeftButton); });
    // Close returns false and leaves `text` as it was.
    EXPECT_FALSE(EditCron(nullptr, text));
    EXPECT_EQ(text, "* * 8 * * *");
}

}  // namespace
}  // namespace qb::ui
