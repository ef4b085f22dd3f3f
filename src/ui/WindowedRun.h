#pragma once

namespace qb::ui {

// The windowed program: creates the application, the data module and the main window
// and runs the message loop. Returns the process exit code.
int RunWindowed(int argc, char** argv);

}  // namespace qb::ui
