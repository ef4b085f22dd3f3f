#pragma once
// Every menu item, button, check box, tab and labelled field gets an Alt + letter of its
// own when its text names none, so that the keyboard cues have something to show and
// each control can be reached from the keyboard. Letters are unique within one menu and
// within one window with its menu bar; the first letter of a word is preferred, then
// any letter or digit; a control whose letters are all taken keeps its text. A text
// that already names its letter ("&Письмо") keeps it and reserves it.
//
// A window gets its letters each time it is shown, a menu each time it opens (a menu
// filled as it opens gets them for its new items). A text a control is given while its
// window is shown gets its letter at the next showing.

#include <QObject>
#include <QSet>
#include <QString>

class QMenu;
class QWidget;

namespace qb::ui {

// `text` with the letter chosen from those not in `taken`, which then holds it; a text
// with a letter of its own returns unchanged and reserves that letter.
QString WithMnemonic(const QString& text, QSet<QChar>& taken);

// Letters for the window's menu bar entries and controls.
void AssignWindowMnemonics(QWidget* window);
// Letters for the items of one menu.
void AssignMenuMnemonics(QMenu* menu);

// Assigns letters to windows and menus as they show, while it lives.
class TAutoMnemonics : public QObject {
    Q_OBJECT
public:
    explicit TAutoMnemonics(QObject* parent = nullptr);
    ~TAutoMnemonics() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qb::ui
