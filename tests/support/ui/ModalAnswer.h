#pragma once
// Answering the modal windows other than message boxes (MessageBoxes.h) that a widget
// under test opens: file dialogs and the program's own modal dialogs. The answer runs
// inside the event loop of the window's exec(), as a user's click would.

#include <functional>

class QWidget;

namespace qb::test {

// Runs `answer` once with the next modal window, not a message box, that becomes
// active, other than the one active now. Any number may wait; they are taken in the
// order they were set.
void WhenModalOpens(std::function<void(QWidget* modal)> answer);

// True once every answer set has run.
bool AllModalsAnswered();
// Drops the answers still waiting (a test that failed before its windows opened).
void ForgetModalAnswers();

}  // namespace qb::test
