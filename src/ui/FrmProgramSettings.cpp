/*
 * Builds the program settings dialog: one page, "Основное", named in a side tree and held in a
 * stacked widget. Each show selects that page and fills the controls from a TProgramSettings
 * loaded from the options path. "ОК" copies the controls into a fresh TProgramSettings, saves it
 * and accepts; a failed save shows the error and leaves the dialog open. The interval edit takes
 * digits only, and the combo chooses minutes (index 0) or seconds (index 1).
 */
#include "ui/FrmProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/ProgramSettings.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"

namespace qb::ui {

namespace {

// Interval used when the edit holds no number, e.g. empty text.
constexpr int kDefaultInterval = 3;
// Eight digits at most, so the largest value, 99999999, still fits an int.
constexpr int kIntervalMaxLength = 8;
constexpr int kTreeItemHeight = 20;

// Sets the object name and returns the same pointer, so a widget is created, named and stored in
// one expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* checkBox(const char* name, const char* caption) { return named(new QCheckBox(U(caption)), name); }

}  // namespace

TfrmProgramSettings::TfrmProgramSettings(std::string optionsPath, QWidget* parent)
    : QDialog(parent), optionsPath_(std::move(optionsPath)) {
    setObjectName(QStringLiteral("frmProgramSettings"));
    setWindowTitle(U("Настройки программы"));

    tvPages = named(new QTreeWidget, "tvPages");
    tvPages->setHeaderHidden(true);
    tvPages->setRootIsDecorated(false);
    tvPages->setFixedWidth(150);
    // The one tree item matches the one page; the item's index is used as the page index, so items
    // and pages must be added in the same order.
    tvPages->addTopLevelItem(new QTreeWidgetItem(QStringList{U("Основное")}));
    SetTreeItemHeight(tvPages, kTreeItemHeight);

    pcPages = named(new QStackedWidget, "pcPages");
    auto* page = named(new QWidget, "tsGeneral");
    buildPage(page);
    pcPages->addWidget(page);
    // item is null when the current item is cleared; the page then stays as it is.
    connect(tvPages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) pcPages->setCurrentIndex(tvPages->indexOfTopLevelItem(item));
    });

    btnOk = named(new QPushButton(U("ОК")), "btnOk");
    btnCancel = named(new QPushButton(U("Отмена")), "btnCancel");
    // Enter in the dialog presses "ОК".
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmProgramSettings::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(tvPages);
    body->addWidget(pcPages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    // The layout is installed on the dialog; the page takes the spare width beside the tree, and
    // the stretch pushes the buttons to the right.
    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addLayout(buttons);
}

void TfrmProgramSettings::buildPage(QWidget* page) {
    // The asterisk in the captions points to the restart note at the bottom of the page.
    cbGeneralAlwaysShowIcon = checkBox("cbGeneralAlwaysShowIcon", "Всегда показывать иконку в Системной панели *");
    cbGeneralMinimizeToTray = checkBox("cbGeneralMinimizeToTray", "Сворачивать в Системную панель *");
    cbGeneralMinimizeOnClose = checkBox("cbGeneralMinimizeOnClose", "Сворачивать при \"Закрытии\" окна программы *");
    cbFewCopyesOfProgram = checkBox("cbFewCopyesOfProgram", "Разрешать запуск нескольких экземпляров программы *");
    AutoCheckMails = checkBox("AutoCheckMails", "Автопроверка новых сообщений *");
    AutoConvert = checkBox("AutoConvert", "Выполнять конвертацию при получении писем *");
    animate = checkBox("animate", "Анимация значка при получении писем *");

    edtTime = named(new QLineEdit, "edtTime");
    edtTime->setMaxLength(kIntervalMaxLength);
    // "\\d*" lets only digits through and allows an empty text, which IntervalFromEdit turns into
    // the default.
    edtTime->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtTime));
    edtTime->setFixedWidth(70);
    cbbTime = named(new QComboBox, "cbbTime");
    // Index 0 is minutes and index 1 seconds; loadControls and btnOkClick both rely on this order.
    cbbTime->addItems({U("минут"), U("секунд")});
    auto* interval = new QHBoxLayout;
    // The 20-pixel indent sets the interval row under the auto-check box; the path and parameter
    // rows use the same indent under AutoConvert.
    interval->addSpacing(20);
    interval->addWidget(new QLabel(U("Проверять с интервалом в")));
    interval->addWidget(edtTime);
    interval->addWidget(cbbTime);
    interval->addStretch(1);

    ConverterPath = named(new QLineEdit, "ConverterPath");
    openfile = named(new QPushButton(QStringLiteral("...")), "openfile");
    openfile->setFixedWidth(30);
    // "..." opens a file chooser for the converter path.
    connect(openfile, &QPushButton::clicked, this, &TfrmProgramSettings::openfileClick);
    auto* path = new QHBoxLayout;
    path->addSpacing(20);
    path->addWidget(ConverterPath, 1);
    path->addWidget(openfile);

    tarvixparams = named(new QLineEdit, "tarvixparams");
    auto* params = new QHBoxLayout;
    params->addSpacing(20);
    params->addWidget(new QLabel(U("с Параметрами запуска")));
    params->addWidget(tarvixparams, 1);

    // Disabled, so the note is drawn greyed out.
    auto* note = named(new QLabel(U("* требуется перезапуск")), "lblRestart");
    note->setEnabled(false);

    auto* layout = new QVBoxLayout(page);
    // Page order: the four general boxes, auto check, its interval row, conversion with its path
    // and parameters, animation, and the note last.
    for (QWidget* w : {static_cast<QWidget*>(cbGeneralAlwaysShowIcon), static_cast<QWidget*>(cbGeneralMinimizeToTray),
                       static_cast<QWidget*>(cbGeneralMinimizeOnClose), static_cast<QWidget*>(cbFewCopyesOfProgram),
                       static_cast<QWidget*>(AutoCheckMails)})
        layout->addWidget(w);
    layout->addLayout(interval);
    layout->addWidget(AutoConvert);
    layout->addLayout(path);
    layout->addLayout(params);
    layout->addWidget(animate);
    layout->addStretch(1);
    layout->addWidget(note);
}

void TfrmProgramSettings::showEvent(QShowEvent* event) {
    // Each show starts on the first page and rereads the file, so anything left in the controls by
    // a cancelled visit is replaced.
    tvPages->setCurrentItem(tvPages->topLevelItem(0));
    pcPages->setCurrentIndex(0);
    loadControls();
    // The controls are filled before the base class shows the dialog.
    QDialog::showEvent(event);
}

void TfrmProgramSettings::loadControls() {
    TProgramSettings s(optionsPath_);
    s.Load();
    cbGeneralAlwaysShowIcon->setChecked(s.AlwaysShowIcon);
    cbGeneralMinimizeToTray->setChecked(s.MinimizeToTray);
    cbGeneralMinimizeOnClose->setChecked(s.MinimizeOnClose);
    cbFewCopyesOfProgram->setChecked(s.FewCopyesOfProgram);
    AutoCheckMails->setChecked(s.AutoChekMails);
    edtTime->setText(QString::number(s.AutoCheckInterval));
    // AutoCheckMinutes true selects "минут" (index 0), false "секунд" (index 1).
    cbbTime->setCurrentIndex(s.AutoCheckMinutes ? 0 : 1);
    AutoConvert->setChecked(s.AutoConvert);
    ConverterPath->setText(ToQ(s.ConverterPath));
    tarvixparams->setText(ToQ(s.ConverterParams));
    animate->setChecked(s.AnimateMails);
}

int TfrmProgramSettings::IntervalFromEdit() const {
    bool ok = false;
    // Example: "15" gives 15, "0" gives 0, and an empty text fails toInt and gives 3.
    const int value = edtTime->text().trimmed().toInt(&ok);
    return ok ? value : kDefaultInterval;
}

void TfrmProgramSettings::btnOkClick() {
    // The object is not loaded first: each option on the page is set from its control before Save.
    TProgramSettings s(optionsPath_);
    s.AlwaysShowIcon = cbGeneralAlwaysShowIcon->isChecked();
    s.MinimizeToTray = cbGeneralMinimizeToTray->isChecked();
    s.MinimizeOnClose = cbGeneralMinimizeOnClose->isChecked();
    s.FewCopyesOfProgram = cbFewCopyesOfProgram->isChecked();
    s.AutoChekMails = AutoCheckMails->isChecked();
    // Only the combo's first item means minutes.
    s.AutoCheckMinutes = cbbTime->currentIndex() == 0;
    s.AutoCheckInterval = IntervalFromEdit();
    s.AutoConvert = AutoConvert->isChecked();
    s.AnimateMails = animate->isChecked();
    s.ConverterPath = FromQ(ConverterPath->text());
    s.ConverterParams = FromQ(tarvixparams->text());
    try {
        s.Save();
    } catch (const std::exception& e) {
        // The dialog stays open so that nothing typed is lost.
        ShowMessageBox(e.what(), "Quillbay", kMbOk | kMbIconError);
        return;
    }
    // Reached only when Save did not throw.
    accept();
}

void TfrmProgramSettings::openfileClick() {
    // The chooser starts from the current path text; cancelling returns an empty string, which
    // leaves the field unchanged.
    const QString file = QFileDialog::getOpenFileName(this, QString(), ConverterPath->text());
    if (!file.isEmpty()) ConverterPath->setText(file);
}

}  // namespace qb::ui
