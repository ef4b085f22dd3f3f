#include "ui/base/AutoMnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

namespace qb::ui {

namespace {

// The letter after a single '&', or a null char; "&&" is a literal ampersand.
QChar ownMnemonic(const QString& text, bool& hasAmpersand) {
    hasAmpersand = false;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        hasAmpersand = true;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

bool wordStart(const QString& text, qsizetype i) { return i == 0 || !text[i - 1].isLetterOrNumber(); }

// Menu texts carry their shortcut after a tab; the letter comes from the caption.
qsizetype captionEnd(const QString& text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text.size() : tab;
}

template <typename Get, typename Set>
void assign(QSet<QChar>& taken, Get get, Set set) {
    const QString text = get();
    const QString with = WithMnemonic(text, taken);
    if (with != text) set(with);
}

bool plainLabel(const QLabel* label) {
    return label->buddy() && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text());
}

// Reserves the letter a text names itself.
void reserveOwn(const QString& text, QSet<QChar>& taken) {
    bool hasAmpersand = false;
    const QChar own = ownMnemonic(text, hasAmpersand);
    if (!own.isNull()) taken.insert(own);
}

}  // namespace

QString WithMnemonic(const QString& text, QSet<QChar>& taken) {
    bool hasAmpersand = false;
    const QChar own = ownMnemonic(text, hasAmpersand);
    if (!own.isNull()) {
        taken.insert(own);
        return text;
    }
    // A lone literal '&' would have to be doubled first; such texts are left alone.
    if (hasAmpersand) return text;
    const qsizetype end = captionEnd(text);
    for (const bool startsOnly : {true, false}) {
        for (qsizetype i = 0; i < end; ++i) {
            const QChar c = text[i];
            if (!c.isLetterOrNumber() || (startsOnly && !wordStart(text, i))) continue;
            if (taken.contains(c.toLower())) continue;
            taken.insert(c.toLower());
            QString out = text;
            out.insert(i, QLatin1Char('&'));
            return out;
        }
    }
    return text;
}

void AssignMenuMnemonics(QMenu* menu) {
    QSet<QChar> taken;
    const auto actions = menu->actions();
    // Letters the menu's texts name themselves go first, whatever their place.
    for (QAction* a : actions) reserveOwn(a->text(), taken);
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        assign(taken, [a] { return a->text(); }, [a](const QString& t) { a->setText(t); });
    }
}

void AssignWindowMnemonics(QWidget* window) {
    QSet<QChar> taken;
    QList<QAction*> barActions;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) barActions += bar->actions();
    const auto buttons = window->findChildren<QAbstractButton*>();
    const auto labels = window->findChildren<QLabel*>();
    const auto groups = window->findChildren<QGroupBox*>();
    const auto tabBars = window->findChildren<QTabBar*>();
    // A window's controls share the Alt letters with its menu bar.
    for (QAction* a : barActions) reserveOwn(a->text(), taken);
    for (QAbstractButton* b : buttons) reserveOwn(b->text(), taken);
    for (QLabel* l : labels) reserveOwn(l->text(), taken);
    for (QGroupBox* g : groups) reserveOwn(g->title(), taken);
    for (QTabBar* t : tabBars)
        for (int i = 0; i < t->count(); ++i) reserveOwn(t->tabText(i), taken);

    for (QAction* a : barActions)
        if (!a->isSeparator()) assign(taken, [a] { return a->text(); }, [a](const QString& t) { a->setText(t); });
    for (QTabBar* t : tabBars)
        for (int i = 0; i < t->count(); ++i)
            assign(taken, [t, i] { return t->tabText(i); }, [t, i](const QString& s) { t->setTabText(i, s); });
    for (QAbstractButton* b : buttons) {
        // Tool buttons take their text from their actions, which the tool bar repaints.
        if (qobject_cast<QToolButton*>(b) || b->text().isEmpty()) continue;
        assign(taken, [b] { return b->text(); }, [b](const QString& t) { b->setText(t); });
    }
    // A group box's letter checks it, or moves the focus into it.
    for (QGroupBox* g : groups)
        if (!g->title().isEmpty())
            assign(taken, [g] { return g->title(); }, [g](const QString& t) { g->setTitle(t); });
    for (QLabel* l : labels)
        if (plainLabel(l)) assign(taken, [l] { return l->text(); }, [l](const QString& t) { l->setText(t); });
}

TAutoMnemonics::TAutoMnemonics(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("AutoMnemonics"));
    qApp->installEventFilter(this);
}

TAutoMnemonics::~TAutoMnemonics() {
    if (qApp) qApp->removeEventFilter(this);
}

bool TAutoMnemonics::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched))
            AssignMenuMnemonics(menu);
        else if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
            AssignWindowMnemonics(w);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qb::ui
