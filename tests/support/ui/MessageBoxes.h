#pragma once
// Answers the message boxes a window shows while a test drives it: each box's text is
// recorded and the box closed with the next of the given answers (then with its
// escape button), as a user would.

#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

namespace qb::test {

class MessageBoxes {
public:
    MessageBoxes();
    ~MessageBoxes();
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    // Answers for the coming boxes, in order.
    void Answer(std::initializer_list<QMessageBox::StandardButton> buttons);
    // The texts of the boxes answered so far, UTF-8; and those of one box: "title|text".
    const std::vector<std::string>& Texts() const { return texts_; }
    std::vector<std::string> TakeTexts();
    // Runs the event loop until `count` boxes in all have been answered.
    void WaitFor(size_t count);

private:
    void poll();

    QTimer timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::vector<std::string> texts_;
    size_t answered_ = 0;
};

}  // namespace qb::test
