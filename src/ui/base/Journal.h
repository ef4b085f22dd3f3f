#pragma once
// What a pane needs of the status journal: panes below the main window write to it
// without knowing the window that shows it.

#include <string>

namespace qb::ui {

class IJournal {
public:
    virtual ~IJournal() = default;
    // Appends one time-stamped line (Windows-1251); callable from any thread.
    virtual void AddLine(const std::string& text) = 0;
    // Shows the journal without modality and brings it to the front.
    virtual void ShowJournal() = 0;
};

}  // namespace qb::ui
