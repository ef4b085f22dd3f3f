#pragma once

namespace qb::ui {

// The windowed program: creates the application, the data module, the main window and
// the hidden windows, and runs the message loop until the main window closes. Returns
// the process exit code (0 also when another copy was asked to show itself).
//
// For developers: with QB_SCREENSHOT_DIR set in the environment the program saves
// pictures of the main window, the settings dialog and the journal into that folder
// (main.png, settings.png, journal.png) and ends.
int RunWindowed(int argc, char** argv);

}  // namespace qb::ui
