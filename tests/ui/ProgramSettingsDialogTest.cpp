/*
 * Tests for the program settings dialog over an options file in a test folder. Each show reads the
 * file into widgets, which the tests find by object name. OK writes every option back in a fixed
 * order with CR LF line ends, and Cancel writes nothing and creates no file. The interval edit
 * takes only digits, at most eight, and an interval that is not a number is saved as 3.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "support/ui/UiTestSupport.h"
#include "shell/ProgramSettings.h"
#include "text/Cp1251.h"
#include "ui/FrmProgramSettings.h"
#include "ui/base/QtText.h"

namespace qb::ui {
namespace {

template <typename W>
W* child(QWidget& parent, const char* name) {
    // A missing widget records a failure naming it, and the null pointer is still returned.
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class ProgramSettingsDialogTest : public ::testing::Test {
protected:
    test::UiFolder folder;
    // Built after folder in declaration order, so folder.options is already set when the dialog
    // takes it.
    TfrmProgramSettings dialog{folder.options};
};

TEST_F(ProgramSettingsDialogTest, ShowsTheFileAndOkWritesEveryOptionInOrder) {
    // MinimizeOnClose=7 shows as checked and is written back as 1, so any nonzero value reads as
    // on.
    folder.WriteOptions(
        "[Icon]\nAlwaysShowIcon=1\nMinimizeToTray=0\nMinimizeOnClose=7\n"
        "[Program]\nFewCopyesOfProgram=1\nAutoChekMails=0\nAutoCheckMinutes=0\nAutoCheckInterval=45\n"
        "AutoConvert=1\nAnimateMails=0\nConverterPath=/opt/конвертер\nConverterParams=-x\n");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), U("Настройки программы"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "cbGeneralAlwaysShowIcon")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "cbGeneralMinimizeToTray")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "cbGeneralMinimizeOnClose")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "cbFewCopyesOfProgram")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "AutoCheckMails")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "edtTime")->text(), QStringLiteral("45"));
    // AutoCheckMinutes=0 selects seconds as the unit.
    EXPECT_EQ(child<QComboBox>(dialog, "cbbTime")->currentText(), U("секунд"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "AutoConvert")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "ConverterPath")->text(), U("/opt/конвертер"));
    EXPECT_EQ(child<QLineEdit>(dialog, "tarvixparams")->text(), QStringLiteral("-x"));
    EXPECT_FALSE(child<QCheckBox>(dialog, "animate")->isChecked());
    auto* tree = child<QTreeWidget>(dialog, "tvPages");
    EXPECT_EQ(tree->currentItem()->text(0), U("Основное"));
    EXPECT_EQ(tree->visualItemRect(tree->currentItem()).height(), 20);

    child<QCheckBox>(dialog, "cbGeneralMinimizeToTray")->setChecked(true);
    child<QCheckBox>(dialog, "animate")->setChecked(true);
    // Index 0 is minutes, as AutoCheckMinutes=1 in the saved file shows.
    child<QComboBox>(dialog, "cbbTime")->setCurrentIndex(0);
    child<QLineEdit>(dialog, "edtTime")->setText(QStringLiteral("12"));
    child<QLineEdit>(dialog, "tarvixparams")->setText(U("с ключом"));
    auto* ok = child<QPushButton>(dialog, "btnOk");
    EXPECT_EQ(ok->text(), U("ОК"));
    ok->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Every option is written, changed or not, in this fixed order under its section, with CR LF
    // line ends and in the encoding W produces.
    EXPECT_EQ(folder.ReadOptions(),
              W("[Icon]\r\nAlwaysShowIcon=1\r\nMinimizeToTray=1\r\nMinimizeOnClose=1\r\n"
                "[Program]\r\nFewCopyesOfProgram=1\r\nAutoChekMails=0\r\nAutoCheckMinutes=1\r\n"
                "AutoCheckInterval=12\r\nAutoConvert=1\r\nAnimateMails=1\r\nConverterPath=/opt/конвертер\r\n"
                "ConverterParams=с ключом\r\n"));
}

TEST_F(ProgramSettingsDialogTest, MissingFileShowsDefaultsAndCancelCreatesNothing) {
    dialog.show();
    EXPECT_TRUE(child<QCheckBox>(dialog, "AutoCheckMails")->isChecked());
    // With no file the defaults are checking every 3 minutes, with "c" as the converter
    // parameters.
    EXPECT_EQ(child<QLineEdit>(dialog, "edtTime")->text(), QStringLiteral("3"));
    EXPECT_EQ(child<QComboBox>(dialog, "cbbTime")->currentText(), U("минут"));
    EXPECT_EQ(child<QLineEdit>(dialog, "tarvixparams")->text(), QStringLiteral("c"));
    child<QCheckBox>(dialog, "animate")->setChecked(true);
    auto* cancel = child<QPushButton>(dialog, "btnCancel");
    EXPECT_EQ(cancel->text(), U("Отмена"));
    cancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel with no file on disk must not create one.
    EXPECT_FALSE(std::filesystem::exists(folder.options));
}

TEST_F(ProgramSettingsDialogTest, CancelLeavesAnExistingFileAsItWas) {
    folder.WriteOptions("; mine\n[Program]\nAnimateMails=0\n");
    const std::string before = folder.ReadOptions();
    dialog.show();
    child<QCheckBox>(dialog, "animate")->setChecked(true);
    child<QPushButton>(dialog, "btnCancel")->click();
    // Cancel leaves the file byte for byte as it was, comment line included.
    EXPECT_EQ(folder.ReadOptions(), before);
}

TEST_F(ProgramSettingsDialogTest, AnIntervalThatIsNotANumberIsSavedAsThree) {
    // An empty text, letters, and digits followed by letters are all saved as 3.
    for (const char* typed : {"", "abc", "12ab"}) {
        dialog.show();
        child<QLineEdit>(dialog, "edtTime")->setText(QString::fromLatin1(typed));
        child<QPushButton>(dialog, "btnOk")->click();
        TProgramSettings saved(folder.options);
        saved.Load();
        EXPECT_EQ(saved.AutoCheckInterval, 3) << '"' << typed << '"';
    }
}

TEST_F(ProgramSettingsDialogTest, TheIntervalEditTakesDigitsOnlyUpToEight) {
    dialog.show();
    auto* edit = child<QLineEdit>(dialog, "edtTime");
    edit->clear();
    for (QChar c : QStringLiteral("12a3456789")) {
        // The key code is 0, so only the event's text drives the edit; "a" is refused and "9"
        // would make a ninth digit.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(edit->text(), QStringLiteral("12345678"));
}

TEST_F(ProgramSettingsDialogTest, EveryShowRereadsTheFile) {
    dialog.show();
    child<QPushButton>(dialog, "btnCancel")->click();
    folder.WriteOptions("[Program]\nAutoCheckInterval=17\n");
    // The file changed after the cancel, and the next show must show the new interval.
    dialog.show();
    EXPECT_EQ(child<QLineEdit>(dialog, "edtTime")->text(), QStringLiteral("17"));
}

}  // namespace
}  // namespace qb::ui
