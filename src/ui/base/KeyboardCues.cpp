/*
 * Hides the underlined shortcut letters until Alt is pressed. An event filter on the whole
 * application tracks the Alt key, closing menus and deactivation in two flags, and a proxy style
 * reads the visible flag whenever a control asks whether to underline. Changing the flag repaints
 * every visible window, so each control redraws with or without its cues. Install must run before
 * any window is made so that windows use the proxy style.
 */
#include "ui/base/KeyboardCues.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QWidget>

namespace qb::ui {

namespace {

class CuesStyle : public QProxyStyle {
public:
    CuesStyle(const QString& base, const TKeyboardCues& cues) : QProxyStyle(base), cues_(cues) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only the underline hint is answered here: 1 underlines shortcut letters, 0 hides them,
        // and every other hint goes to the wrapped style.
        if (hint == SH_UnderlineShortcut) return cues_.Visible() ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    const TKeyboardCues& cues_;
};

void repaintWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>()) child->update();
    }
}

}  // namespace

TKeyboardCues& TKeyboardCues::Install(QApplication& app) {
    auto* cues = new TKeyboardCues(app);
    QApplication::setStyle(new CuesStyle(QApplication::style()->name(), *cues));
    app.installEventFilter(cues);
    return *cues;
}

TKeyboardCues::TKeyboardCues(QApplication& app) : QObject(&app) { setObjectName(QStringLiteral("KeyboardCues")); }

void TKeyboardCues::setVisible(bool on) {
    // An unchanged state returns early, so auto-repeated Alt presses do not repaint every window
    // again.
    if (visible_ == on) return;
    visible_ = on;
    repaintWindows();
}

void TKeyboardCues::hideUnlessMenuOpen() {
    if (!altDown_ && !qobject_cast<QMenu*>(QApplication::activePopupWidget())) setVisible(false);
}

bool TKeyboardCues::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Alt) {
                altDown_ = true;
                setVisible(true);
            }
            break;
        }
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
                altDown_ = false;
                hideUnlessMenuOpen();
            }
            break;
        case QEvent::Hide:
            // A menu reached from the keyboard keeps the cues until the last one closes;
            // the closing menu is still the open popup while it hides.
            if (visible_ && qobject_cast<QMenu*>(watched))
                QMetaObject::invokeMethod(this, &TKeyboardCues::hideUnlessMenuOpen, Qt::QueuedConnection);
            break;
        // An Alt release that happens in another application is never seen here, so leaving the
        // application clears the held flag and hides the cues.
        case QEvent::ApplicationDeactivate:
            altDown_ = false;
            setVisible(false);
            break;
        default:
            break;
    }
    // The filter never consumes an event; it only watches, so Alt and menus behave as they would
    // without it.
    return QObject::eventFilter(watched, event);
}

}  // namespace qb::ui
