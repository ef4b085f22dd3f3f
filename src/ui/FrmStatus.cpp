/*
 * A separate journal window with one read-only text area. AddLine puts the current time and a tab
 * in front of each text, passes the text through FoldLineBreaks and appends it. A call from
 * another thread is queued to the window's own thread, so job threads can write while only the GUI
 * thread touches the widget. BoxStarted and BoxFinished add the fixed lines for a mailbox's
 * client, and Lines reads the text back, split at line feeds.
 */
#include "ui/FrmStatus.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPlainTextEdit>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>

#include "text/OneLine.h"
#include "transport/MailClient.h"
#include "ui/base/JournalLines.h"
#include "ui/base/QtText.h"

namespace qb::ui {

namespace {

// The locale's long time format names the time zone ("t"), which a journal of one
// machine does not need.
QString longTimeFormat() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Each "t" is removed, e.g. "HH:mm:ss t" becomes "HH:mm:ss" after trimming; an empty result
    // falls back to HH:mm:ss.
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    return format.isEmpty() ? QStringLiteral("HH:mm:ss") : format;
}

}  // namespace

TfrmStatus::TfrmStatus() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QString());
    setGeometry(333, 187, 695, 445);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    mmLog = new QPlainTextEdit(this);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    mmLog->setFrameShape(QFrame::NoFrame);
    // Long lines wrap at the window's edge; only the vertical scroll bar is needed.
    mmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mmLog);
}

QString TfrmStatus::TimeStamp() {
    // Worked out on the first call and reused after that.
    static const QString format = longTimeFormat();
    return QTime::currentTime().toString(format);
}

void TfrmStatus::AddLine(const std::string& text) {
    // The time is taken on the calling thread, so it records when the event happened, not when a
    // queued append runs.
    QString line = TimeStamp() + QLatin1Char('\t') + ToQ(FoldLineBreaks(text));
    if (QThread::currentThread() == thread()) {
        appendLine(line);
        return;
    }
    // The finished line is moved into a lambda that runs later on the window's thread; the widget
    // is never touched from the caller's thread.
    QMetaObject::invokeMethod(this, [this, line = std::move(line)] { appendLine(line); }, Qt::QueuedConnection);
}

void TfrmStatus::BoxStarted(TMailClient& sender) { AddLine(BoxStartedLine(sender.BoxId)); }

void TfrmStatus::BoxFinished(TMailClient& sender) { AddLine(BoxFinishedLine(sender.BoxId)); }

void TfrmStatus::ShowJournal() {
    show();
    // show() leaves a minimized window minimized, so showNormal restores it; raise and
    // activateWindow then bring it to the front.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

std::vector<std::string> TfrmStatus::Lines() const {
    std::vector<std::string> lines;
    const QString all = mmLog->toPlainText();
    // An empty journal gives no lines rather than the one empty string that split would return.
    if (all.isEmpty()) return lines;
    for (const QString& line : all.split(QLatin1Char('\n'))) lines.push_back(FromQ(line));
    return lines;
}

void TfrmStatus::appendLine(const QString& line) { mmLog->appendPlainText(line); }

}  // namespace qb::ui
