#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/ui/UiTestSupport.h"
#include "ui/base/AutoMnemonics.h"
#include "ui/base/QtText.h"

namespace qb::ui {
namespace {

TEST(AutoMnemonics, ChoosesAFreeLetterPreferringTheStartOfAWord) {
    struct Case {
        const char* text;
        const char* taken;  // lower-case letters already used
        const char* expected;
        const char* takenAfter;
    };
    const Case cases[] = {
        {"Получить", "", "&Получить", "п"},
        {"Получить почту", "п", "П&олучить почту", "по"},  // both words start with a taken letter
        {"Получить почту(все ящики)", "п", "Получить почту(&все ящики)", "пв"},
        {"Удалить", "у", "У&далить", "уд"},
        {"Create folder", "c", "Create &folder", "cf"},
        {"&Письмо", "", "&Письмо", "п"},         // a text's own letter is kept and reserved
        {"Tom && Jerry", "", "Tom && Jerry", ""},  // a literal ampersand: left alone
        {"Открыть\tCtrl+O", "открыь", "Открыть\tCtrl+O", "открыь"},  // no letter before the tab is free
        {"...", "", "...", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        QSet<QChar> taken;
        for (QChar ch : U(c.taken)) taken.insert(ch);
        EXPECT_EQ(WithMnemonic(U(c.text), taken), U(c.expected)) << c.text;
        QSet<QChar> after;
        for (QChar ch : U(c.takenAfter)) after.insert(ch);
        EXPECT_EQ(taken, after) << c.text;
    }
}

// A window with a menu bar, buttons and a labelled field: every control gets a letter of
// its own when the window shows, the menu's items when it opens, and Alt + letter acts.
TEST(AutoMnemonics, AWindowAndItsMenusGetLettersOfTheirOwnAsTheyShow) {
    TAutoMnemonics mnemonics;
    QDialog dialog;
    auto* bar = new QMenuBar(&dialog);
    QMenu* file = bar->addMenu(U("&Файл"));
    QAction* open = file->addAction(U("Открыть"));
    QAction* other = file->addAction(U("Обновить"));
    auto* save = new QPushButton(U("Save"), &dialog);
    auto* send = new QPushButton(U("Send"), &dialog);
    auto* fixed = new QPushButton(U("&Stop"), &dialog);
    auto* label = new QLabel(U("Тема:"), &dialog);
    auto* edit = new QLineEdit(&dialog);
    label->setBuddy(edit);
    auto* plain = new QLabel(U("Просто текст"), &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setMenuBar(bar);
    for (QWidget* w : std::initializer_list<QWidget*>{save, send, fixed, label, edit, plain}) layout->addWidget(w);

    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(save->text(), U("S&ave"));  // S is the window's own &Stop
    EXPECT_EQ(send->text(), U("S&end"));
    EXPECT_EQ(fixed->text(), U("&Stop"));
    EXPECT_EQ(label->text(), U("&Тема:"));
    EXPECT_EQ(plain->text(), U("Просто текст"));  // nothing to give the focus to

    file->popup(dialog.mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(open->text(), U("&Открыть"));
    EXPECT_EQ(other->text(), U("О&бновить"));
    file->close();

    bool clicked = false;
    QObject::connect(send, &QPushButton::clicked, [&] { clicked = true; });
    QTest::keyClick(&dialog, Qt::Key_E, Qt::AltModifier);
    // A button's letter clicks it the way a mouse does, after a short press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000));
    // Shown again after a text was replaced: the new text gets a letter too.
    dialog.hide();
    save->setText(U("Save as"));
    dialog.show();
    EXPECT_EQ(save->text(), U("Save &as"));
}

}  // namespace
}  // namespace qb::ui
