#pragma once
// Pictures of the windows for checking by eye (QB_SCREENSHOT_DIR): the windowed run saves
// them over sample data and ends.

#include <QString>

class QDir;
class QWidget;

namespace qb::ui {

class TmainForm;
class TfrmStatus;

// Saves main.png, settings.png and journal.png into `folder`; the journal is filled with
// the lines of one made-up receive first. Then the rule windows (RuleScreenshots.h).
void TakeScreenshots(const QString& folder, TmainForm& mainForm, TfrmStatus& journal);

// Saves the picture of a window, once the events waiting for it have been handled.
void SaveGrab(QWidget& widget, const QDir& dir, const char* name);

}  // namespace qb::ui
