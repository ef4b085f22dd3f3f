#pragma once
// The modal dialog around the cron designer, opened for the value of a date condition
// "в интервале".

#include <QDialog>

#include <string>

class QPushButton;

namespace qb::ui {

class TfrCronDesigner;

class TfmCron : public QDialog {
    Q_OBJECT
public:
    explicit TfmCron(QWidget* owner = nullptr);

    TfrCronDesigner* frCronDesigner1;
    QPushButton* agbtOk;
    QPushButton* agbtClose;
};

// Shows the dialog with the text; true with the designed text in `text` on "ОК", false
// (the text untouched) on "Отмена" or when the window is closed.
bool EditCron(QWidget* owner, std::string& text);

}  // namespace qb::ui
