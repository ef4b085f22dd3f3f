// Keyboard cues: hidden until Alt is pressed, shown while it is held and while a menu
// opened meanwhile stays open; the windows repaint when they come and go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include "ui/base/KeyboardCues.h"
#include "ui/base/QtText.h"

namespace qb::ui {
namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

TEST(KeyboardCues, ShowWithAltAndWhileAMenuIsOpenAndRepaintTheWindow) {
    TKeyboardCues& cues = TKeyboardCues::Install(*qApp);
    QWidget window;
    auto* button = new QPushButton(U("&Получить"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto hint = [&] { return button->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, button); };
    const QImage hidden = button->grab().toImage();
    EXPECT_FALSE(cues.Visible());
    EXPECT_EQ(hint(), 0);

    PaintCounter paints;
    button->installEventFilter(&paints);
    QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(cues.Visible());
    EXPECT_EQ(hint(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }));
    EXPECT_NE(button->grab().toImage(), hidden);  // the underline is drawn

    QTest::keyRelease(&window, Qt::Key_Alt);
    EXPECT_FALSE(cues.Visible());
    EXPECT_EQ(button->grab().toImage(), hidden);

    // Alt + letter opened a menu: the cues stay after Alt is let go, until it closes.
    QMenu menu;
    menu.addAction(U("&Прочитать"));
    QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
    menu.popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }));
    QTest::keyRelease(&window, Qt::Key_Alt);
    EXPECT_TRUE(cues.Visible());
    menu.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cues.Visible(); }));
}

}  // namespace
}  // namespace qb::ui
