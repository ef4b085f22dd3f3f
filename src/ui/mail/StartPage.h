#pragma once
// The start page shown for a mailbox node (tsActions): the mailbox's title and four
// link rows, each with its picture.

#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;

namespace qb::ui {

class TStartPage : public QWidget {
    Q_OBJECT
public:
    explicit TStartPage(QWidget* parent = nullptr);

    // "«Почта» — «caption»", or empty.
    void SetBoxCaption(const QString& text);
    QLabel* BoxCaption() const { return lblBoxCaption; }

signals:
    void readMessagesClicked();
    void newMessageClicked();
    void boxParamsClicked();
    void newBoxClicked();

private:
    QPushButton* addLink(QGridLayout* grid, int row, int picture, const char* text, const char* name);

    QLabel* lblBoxCaption;
};

}  // namespace qb::ui
