/*
 * Polls every 10 ms from the event loop, which keeps running inside a box's exec(). When the
 * active modal widget is a visible QMessageBox, it records the box's text and clicks one of its
 * buttons.
 */
#include "support/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>

#include "support/ui/UiTestSupport.h"

namespace qb::test {

MessageBoxes::MessageBoxes() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

MessageBoxes::~MessageBoxes() { timer_.stop(); }

void MessageBoxes::Answer(std::initializer_list<QMessageBox::StandardButton> buttons) {
    answers_.insert(answers_.end(), buttons.begin(), buttons.end());
}

std::vector<std::string> MessageBoxes::TakeTexts() {
    std::vector<std::string> out;
    out.swap(texts_);
    return out;
}

void MessageBoxes::WaitFor(size_t count) {
    // count is the total since construction; TakeTexts does not reset it.
    ProcessEventsUntil([&] { return answered_ >= count; });
}

void MessageBoxes::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts_.push_back((box->windowTitle() + QLatin1Char('|') + box->text()).toStdString());
    ++answered_;
    QAbstractButton* button = nullptr;
    if (!answers_.empty()) {
        button = box->button(answers_.front());
        answers_.pop_front();
    }
    // A queued answer the box lacks is still used up; the escape button, then the first button,
    // take its place.
    if (!button) button = box->escapeButton();
    if (!button) button = box->buttons().value(0);
    if (button) button->click();
}

}  // namespace qb::test
