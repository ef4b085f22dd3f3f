#pragma once
// Keyboard cues, the underlined letters of menus, buttons and labels that Alt + letter
// reaches, are hidden until the user presses Alt, as the desktops do. They show while Alt
// is held and while a menu is open that was reached from the keyboard, and every visible
// window is repainted when they come or go (a control draws its cue, or not, each time
// it paints).
//
// TKeyboardCues puts a proxy of the application's style in its place that answers the
// style's "underline shortcut" hint from this state, and follows the Alt key with an
// event filter on the application.

#include <QObject>

class QApplication;

namespace qb::ui {

class TKeyboardCues : public QObject {
    Q_OBJECT
public:
    // Installs the cues on the application; owned by it. Call once, before the first
    // window is made.
    static TKeyboardCues& Install(QApplication& app);

    bool Visible() const { return visible_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TKeyboardCues(QApplication& app);
    void setVisible(bool on);
    void hideUnlessMenuOpen();

    bool visible_ = false;
    bool altDown_ = false;
};

}  // namespace qb::ui
