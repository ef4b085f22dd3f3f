#pragma once
// The cron designer: the enabled and the disabled lines of an interval text in two
// lists, editors for the selected line field by field (minutes, hours and days as
// values and a step, months and weekdays as check marks), and the Russian description
// of the whole text. Every edit writes through to the selected line at once, so
// GetCronText is always current. Texts are Windows-1251.

#include <QWidget>

#include <string>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QToolButton;

namespace qb {
struct TCronLineFields;
}

namespace qb::ui {

class TfrCronDesigner : public QWidget {
    Q_OBJECT
public:
    explicit TfrCronDesigner(QWidget* parent = nullptr);

    // Fills both lists from the text and shows the first line of the list that has one.
    void SetCronText(const std::string& text);
    std::string GetCronText() const;

    // The list whose selected line the editors show.
    QListWidget* CurrentList() const { return currentList_; }

    // The line the editors show.
    std::string BuildLine() const;
    // Fills the editors from a line; a month or weekday part they cannot show warns.
    void LoadLine(const std::string& line);

    QListWidget* lboxEnable;
    QListWidget* lboxDisable;
    QToolButton* sbEnAdd;
    QToolButton* sbEnDelete;
    QToolButton* sbDisAdd;
    QToolButton* sbDisEdit;
    QLineEdit* edStepMin;
    QLineEdit* edMin;
    QLineEdit* edStepHour;
    QLineEdit* edHour;
    QLineEdit* edStepDay;
    QLineEdit* edDay;
    QToolButton* btClearMin;
    QToolButton* btClearHours;
    QToolButton* btClearDays;
    QListWidget* chlboxMonths;
    QToolButton* btClearMonths;
    QListWidget* chlboxDoW;
    QToolButton* bt2;
    QPlainTextEdit* meHuman;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLists();
    QWidget* buildFields();
    void listClick(QListWidget* list);
    void addClick(QListWidget* list);
    void deleteClick(QListWidget* list);
    void clearGroup(QLineEdit* values, QLineEdit* step);
    void uncheckAll(QListWidget* checks);
    TCronLineFields editorFields() const;
    void ClearAll();
    // Rebuilds the selected line from the editors, then describe().
    void Refresh();
    // Shows the description of the whole text.
    void describe();

    QListWidget* currentList_;
    bool armed_ = false;
};

}  // namespace qb::ui
