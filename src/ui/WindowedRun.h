#pragma once

#include <string>

namespace qb::ui {

// The windowed program: creates the application, the data module, the main window and
// the hidden windows, and runs the message loop until the main window closes. Returns
// the process exit code (0 also when another copy was asked to show itself, 1 without a
// display). A stop signal (SIGINT, SIGTERM) ends it as the tray menu's "Выйти" does.
//
// For developers: with QB_SCREENSHOT_DIR set in the environment the program saves
// pictures of the main window, the settings dialog and the journal into that folder
// (main.png, settings.png, journal.png) and ends.
int RunWindowed(int argc, char** argv);

// Whether a display server (or a platform that needs none) is there for the windows.
bool HasDisplay();
// The line (UTF-8, for a terminal) of a windowed start without a display; it names the
// headless form of the call.
std::string NoDisplayText();

}  // namespace qb::ui
