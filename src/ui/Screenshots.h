#pragma once
// Pictures of the windows for checking by eye (QB_SCREENSHOT_DIR): the windowed run saves
// them over sample data and ends.

#include <QString>

namespace qb::ui {

class TmainForm;
class TfrmStatus;

// Saves main.png, settings.png and journal.png into `folder`; the journal is filled with
// the lines of one made-up receive first.
void TakeScreenshots(const QString& folder, TmainForm& mainForm, TfrmStatus& journal);

}  // namespace qb::ui
