#pragma once
// Answering the modal windows a widget under test opens (message boxes, file dialogs,
// the program's own modal dialogs): the answer runs inside the event loop of the
// window's exec(), as a user's click would.

#include <QString>

#include <functional>

class QWidget;

namespace qb::test {

// Runs `answer` once with the next modal window that becomes active, other than the
// one active now. Any number may wait; they are taken in the order they were set.
void WhenModalOpens(std::function<void(QWidget* modal)> answer);

// Answers the next message box with its button `button` (a QMessageBox::StandardButton)
// and keeps its text (UTF-8) in `text` when given.
void AnswerMessageBox(int button, QString* text = nullptr);

// True once every answer set has run.
bool AllModalsAnswered();
// Drops the answers still waiting (a test that failed before its windows opened).
void ForgetModalAnswers();

}  // namespace qb::test
