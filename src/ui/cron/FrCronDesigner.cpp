/*
 * Edits a schedule made of cron lines kept in two lists, allowed and forbidden intervals, one line
 * at a time. Selecting a line loads it through LoadLine into the minute, hour and day editors and
 * the month and weekday checks; each change in those editors calls Refresh, which rebuilds the
 * selected line of currentList_ with BuildLine and writes it back. armed_ is the shared switch
 * that keeps programmatic updates of the editors from rewriting a line: LoadLine, ClearAll and
 * uncheckAll turn it off while they set values. After changes, meHuman shows a description of the
 * whole text of both lists.
 */
#include "ui/cron/FrCronDesigner.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "cron/CronDesign.h"
#include "cron/CronEx.h"
#include "text/Cp1251.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"

namespace qb::ui {

namespace {

const char* const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kWeekdays[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
// The line a list's add button would add; a list holding it gets no second one.
constexpr const char* kAnyMoment = "* * * * * *";
constexpr int kStepWidth = 40;

QToolButton* toolButton(const char* name, const char* text, const char* accessible) {
    auto* b = Named(new QToolButton, name);
    b->setText(U(text));
    b->setAccessibleName(U(accessible));
    b->setToolTip(U(accessible));
    return b;
}

QLineEdit* lineEdit(const char* name, int width = 0) {
    auto* e = Named(new QLineEdit, name);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

// A list of check boxes as wide and as high as its items need.
QListWidget* checkList(const char* name, const char* const* captions, int count) {
    auto* list = Named(new QListWidget, name);
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(U(captions[i]), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Scroll bars are off, so the fixed size must fit every row: the widest caption plus frames in
    // width, and one row height per item, twelve for the months, plus frames in height.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedSize(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 4,
                       list->sizeHintForRow(0) * count + 2 * list->frameWidth() + 2);
    return list;
}

// Copies the check state of the first N items into checks; the list must hold at least N items,
// which checkGroup provides with 12 month and 7 weekday items.
template <std::size_t N>
void readChecks(const QListWidget* list, std::array<bool, N>& checks) {
    for (std::size_t i = 0; i < N; ++i)
        checks[i] = list->item(static_cast<int>(i))->checkState() == Qt::Checked;
}

// setCheckState emits itemChanged, which reaches Refresh, so LoadLine and ClearAll disarm before
// calling this.
template <std::size_t N>
void showChecks(QListWidget* list, const std::array<bool, N>& checks) {
    for (std::size_t i = 0; i < N; ++i)
        list->item(static_cast<int>(i))->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

// Lists on the left take one part of the width and the editors three, with the read-only
// description below. currentList_ can be set only after buildLists has created lboxEnable.
TfrCronDesigner::TfrCronDesigner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frCronDesigner"));
    auto* top = new QHBoxLayout;
    top->addWidget(buildLists(), 1);
    top->addWidget(buildFields(), 3);
    meHuman = Named(new QPlainTextEdit, "meHuman");
    meHuman->setReadOnly(true);
    meHuman->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    meHuman->setFixedHeight(90);
    meHuman->setAccessibleName(U("Описание интервалов"));
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addWidget(meHuman);
    currentList_ = lboxEnable;
}

QWidget* TfrCronDesigner::buildLists() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds one titled list with its add and delete buttons; each signal lambda captures its own
    // list, so the shared slots know which list they act on, and the event filter passes the
    // list's focus and key events to eventFilter.
    auto group = [&](const char* title, QListWidget*& list, const char* listName, QToolButton*& add,
                     const char* addName, QToolButton*& del, const char* delName) {
        auto* box = new QGroupBox(U(title));
        list = Named(new QListWidget, listName);
        list->setAccessibleName(U(title).trimmed());
        add = toolButton(addName, "+", "Добавить");
        del = toolButton(delName, "−", "Удалить");
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addStretch(1);
        auto* l = new QHBoxLayout(box);
        l->addWidget(list, 1);
        l->addLayout(buttons);
        layout->addWidget(box, 1);
        list->installEventFilter(this);
        connect(list, &QListWidget::itemClicked, this, [this, l = list] { listClick(l); });
        connect(add, &QToolButton::clicked, this, [this, l = list] { addClick(l); });
        connect(del, &QToolButton::clicked, this, [this, l = list] { deleteClick(l); });
    };
    group(" Разрешенные интервалы ", lboxEnable, "lboxEnable", sbEnAdd, "sbEnAdd", sbEnDelete, "sbEnDelete");
    group(" Запрещенные интервалы ", lboxDisable, "lboxDisable", sbDisAdd, "sbDisAdd", sbDisEdit, "sbDisEdit");
    return column;
}

QWidget* TfrCronDesigner::buildFields() {
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    // Builds a minute, hour or day group in grid column 0. Both fields call Refresh on every text
    // change, including changes made by LoadLine, which is why it disarms first.
    auto valueGroup = [&](const char* title, const char* every, QLineEdit*& step, const char* stepName,
                          const char* of, QLineEdit*& values, const char* valuesName, QToolButton*& clear,
                          const char* clearName, int row) {
        auto* box = new QGroupBox(U(title));
        step = lineEdit(stepName, kStepWidth);
        step->setAccessibleName(U(title).trimmed() + U(": шаг"));
        values = lineEdit(valuesName);
        values->setAccessibleName(U(title).trimmed() + U(": значения"));
        clear = toolButton(clearName, "x", "Очистить");
        auto* l = new QHBoxLayout(box);
        l->addWidget(new QLabel(U(every)));
        l->addWidget(step);
        l->addWidget(new QLabel(U(of)));
        l->addWidget(values, 1);
        l->addWidget(clear);
        grid->addWidget(box, row, 0);
        for (QLineEdit* e : {step, values}) connect(e, &QLineEdit::textChanged, this, &TfrCronDesigner::Refresh);
        connect(clear, &QToolButton::clicked, this, [this, values, step] { clearGroup(values, step); });
    };
    valueGroup(" Минуты ", "Каждую", edStepMin, "edStepMin", "минуту из", edMin, "edMin", btClearMin, "btClearMin", 0);
    valueGroup(" Часы ", "Каждый", edStepHour, "edStepHour", "час из", edHour, "edHour", btClearHours, "btClearHours", 1);
    valueGroup(" Дни ", "Каждый", edStepDay, "edStepDay", "день из", edDay, "edDay", btClearDays, "btClearDays", 2);

    // Builds the months or weekdays check list in its own grid column, spanning all four rows;
    // checking an item calls Refresh through itemChanged.
    auto checkGroup = [&](const char* title, QListWidget*& list, const char* listName, const char* const* captions,
                          int count, QToolButton*& clear, const char* clearName, int column) {
        auto* box = new QGroupBox(U(title));
        list = checkList(listName, captions, count);
        list->setAccessibleName(U(title).trimmed());
        clear = toolButton(clearName, "x", "Очистить");
        auto* l = new QVBoxLayout(box);
        l->addWidget(list);
        l->addWidget(clear, 0, Qt::AlignRight);
        l->addStretch(1);
        grid->addWidget(box, 0, column, 4, 1);
        connect(list, &QListWidget::itemChanged, this, &TfrCronDesigner::Refresh);
        connect(clear, &QToolButton::clicked, this, [this, list] { uncheckAll(list); });
    };
    checkGroup(" Месяцы ", chlboxMonths, "chlboxMonths", kMonths, 12, btClearMonths, "btClearMonths", 1);
    checkGroup(" Дни недели ", chlboxDoW, "chlboxDoW", kWeekdays, 7, bt2, "bt2", 2);
    // Row 3 holds no widgets; it takes the spare height so the three value groups stay at the top.
    grid->setRowStretch(3, 1);
    return area;
}

// Entering one list clears the selection of the other: one line is selected at a time.
// Moving through a list with the keyboard loads each line as a click does.
bool TfrCronDesigner::eventFilter(QObject* watched, QEvent* event) {
    auto* list = qobject_cast<QListWidget*>(watched);
    if (list == nullptr) return QWidget::eventFilter(watched, event);
    // Clearing the other list's selection means Refresh and listClick, which act only on a
    // selected item, stop writing into that list.
    if (event->type() == QEvent::FocusIn) (list == lboxEnable ? lboxDisable : lboxEnable)->clearSelection();
    if (event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // On key release the list has already moved its current row, so listClick loads
                // the new row.
                listClick(list);
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The allowed list becomes current unless it is empty and the forbidden list is not; the current
// list's first line is then selected and loaded, and with no lines at all the editors stay empty.
void TfrCronDesigner::SetCronText(const std::string& text) {
    ClearAll();
    currentList_ = lboxEnable;
    const TCronTextLines lines = SplitCronText(text);
    for (const std::string& line : lines.Enabled) lboxEnable->addItem(ToQ(line));
    for (const std::string& line : lines.Disabled) lboxDisable->addItem(ToQ(line));
    if (lines.Enabled.empty() && !lines.Disabled.empty()) currentList_ = lboxDisable;
    if (currentList_->count() > 0) {
        currentList_->setCurrentRow(0);
        listClick(currentList_);
    }
}

// Joins the lines of both lists in the order they are shown.
std::string TfrCronDesigner::GetCronText() const {
    TCronTextLines lines;
    for (int i = 0; i < lboxEnable->count(); ++i) lines.Enabled.push_back(FromQ(lboxEnable->item(i)->text()));
    for (int i = 0; i < lboxDisable->count(); ++i) lines.Disabled.push_back(FromQ(lboxDisable->item(i)->text()));
    return JoinCronText(lines);
}

// Showing a line does not rewrite it: the editors cannot show every line (a seconds
// field, a single zero, a weekday 0), and a line changes only when the user changes it.
// A new, empty line becomes the line of the editors at once.
void TfrCronDesigner::listClick(QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    // Only a selected current item counts: after the other list took focus, this list's current
    // item may still be set but is no longer selected.
    if (item == nullptr || !item->isSelected()) return;
    LoadLine(FromQ(item->text()));
    currentList_ = list;
    // An empty line is filled at once from the editors just loaded from it; any other line keeps
    // its text and only the description is redone.
    if (item->text().isEmpty())
        Refresh();
    else
        describe();
}

void TfrCronDesigner::addClick(QListWidget* list) {
    // Focus first, so eventFilter clears the other list's selection before the new line is
    // selected; the add is refused when the list already holds kAnyMoment.
    list->setFocus();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QLatin1String(kAnyMoment)) return;
    list->addItem(QString());
    list->setCurrentRow(list->count() - 1);
    listClick(list);
}

void TfrCronDesigner::deleteClick(QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    list->setFocus();
    const int row = list->row(item);
    // takeItem detaches the item and the list no longer owns it, so it is deleted here.
    delete list->takeItem(row);
    if (list->count() > 0) {
        // The row after the deleted one moves up into its place; deleting the last row selects the
        // new last one, e.g. removing row 2 of 3 selects row 1.
        list->setCurrentRow(std::min(row, list->count() - 1));
        listClick(list);
    }
    // Redone even when the list is now empty, so the description drops the deleted line.
    describe();
}

void TfrCronDesigner::clearGroup(QLineEdit* values, QLineEdit* step) {
    step->clear();
    // A cleared group means every value: the step is emptied and the values become "*"; Refresh
    // runs on each of these changes and once more at the end.
    values->setText(QStringLiteral("*"));
    Refresh();
}

void TfrCronDesigner::uncheckAll(QListWidget* checks) {
    // Disarmed while unchecking, so the items' itemChanged signals do not rebuild the line once
    // per item; a single Refresh follows with the previous armed state back.
    const bool wasArmed = armed_;
    armed_ = false;
    for (int i = 0; i < checks->count(); ++i) checks->item(i)->setCheckState(Qt::Unchecked);
    armed_ = wasArmed;
    Refresh();
}

// Fills the editors while disarmed, so their change signals leave the line's text alone, and shows
// any warning LoadCronLine returns. It always leaves the designer armed, whatever the state
// before.
void TfrCronDesigner::LoadLine(const std::string& line) {
    armed_ = false;
    const TLoadedCronLine loaded = LoadCronLine(line);
    const TCronLineFields& f = loaded.Fields;
    edMin->setText(ToQ(f.Minutes));
    edStepMin->setText(ToQ(f.MinuteStep));
    edHour->setText(ToQ(f.Hours));
    edStepHour->setText(ToQ(f.HourStep));
    edDay->setText(ToQ(f.Days));
    edStepDay->setText(ToQ(f.DayStep));
    showChecks(chlboxMonths, f.Months);
    showChecks(chlboxDoW, f.Weekdays);
    if (!loaded.Warning.empty()) ShowMessageBox(loaded.Warning, W("Внимание"), kMbOk | kMbIconWarning);
    armed_ = true;
}

// Reads the editors back into the fields BuildCronLine takes, the reverse of what LoadLine fills.
TCronLineFields TfrCronDesigner::editorFields() const {
    TCronLineFields f;
    f.Minutes = FromQ(edMin->text());
    f.MinuteStep = FromQ(edStepMin->text());
    f.Hours = FromQ(edHour->text());
    f.HourStep = FromQ(edStepHour->text());
    f.Days = FromQ(edDay->text());
    f.DayStep = FromQ(edStepDay->text());
    readChecks(chlboxMonths, f.Months);
    readChecks(chlboxDoW, f.Weekdays);
    return f;
}

std::string TfrCronDesigner::BuildLine() const { return BuildCronLine(editorFields()); }

// Empties both lists, the editors and the description; the armed state stays.
void TfrCronDesigner::ClearAll() {
    const bool wasArmed = armed_;
    armed_ = false;
    lboxEnable->clear();
    lboxDisable->clear();
    for (QLineEdit* e : {edMin, edStepMin, edHour, edStepHour, edDay, edStepDay}) e->clear();
    showChecks(chlboxMonths, std::array<bool, 12>{});
    showChecks(chlboxDoW, std::array<bool, 7>{});
    meHuman->clear();
    armed_ = wasArmed;
}

// Does nothing while disarmed; otherwise writes the line built from the editors into the selected
// line of the current list, then redoes the description.
void TfrCronDesigner::Refresh() {
    if (!armed_) return;
    QListWidgetItem* item = currentList_->currentItem();
    if (item != nullptr && item->isSelected()) item->setText(ToQ(BuildLine()));
    describe();
}

// Describes the full text of both lists, not only the current line.
void TfrCronDesigner::describe() {
    TCronEx cron;
    cron.SetText(GetCronText());
    meHuman->setPlainText(ToQ(cron.Describe()));
}

}  // namespace qb::ui
