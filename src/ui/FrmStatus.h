#pragma once
// The status journal: a window of its own (own task-bar entry, not owned by the main
// window) collecting one time-stamped line per event of the mail jobs and the sorting
// engine for the whole run. Closing it only hides it; nothing is ever dropped.

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/base/Journal.h"

class QPlainTextEdit;

namespace qb {
class TMailClient;
}

namespace qb::ui {

class TfrmStatus : public QWidget, public IJournal {
    Q_OBJECT
public:
    TfrmStatus();

    // Appends time + TAB + text (Windows-1251). Callable from any thread: the time is
    // taken at the call, and a line from another thread is handed to the UI thread,
    // lines of one thread keeping their order.
    void AddLine(const std::string& text) override;
    // The mail client's OnStart and OnFinish.
    void BoxStarted(TMailClient& sender);
    void BoxFinished(TMailClient& sender);

    // Shows the window without modality and brings it to the front.
    void ShowJournal() override;

    // The lines so far, as shown, in Windows-1251.
    std::vector<std::string> Lines() const;

    // The time stamp of a line: the locale's long time format without a time zone.
    static QString TimeStamp();

private:
    void appendLine(const QString& line);

    QPlainTextEdit* mmLog;
};

}  // namespace qb::ui
