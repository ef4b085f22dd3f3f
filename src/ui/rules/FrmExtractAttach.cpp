/*
 * Collects a destination directory and one of three collision modes in a fixed-size dialog, where
 * each radio button's id (0, 1 or 2) is the number CollisionMode returns. SetValues presets both
 * from a stored action. Init only sets the title and selects overwrite again, so for an edited
 * action SetValues must follow Init or the stored mode is lost. "ОК" copies the typed text and the
 * checked id into the members read afterwards; cancelling leaves those members as they were.
 */
#include "ui/rules/FrmExtractAttach.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"

namespace qb::ui {

namespace {
// Id of the overwrite button, checked at construction and again by every Init; it equals the
// default of collisionMode_.
constexpr int kOverwrite = 1;
// Captions in button-id order (0 rename, 1 overwrite, 2 skip); the construction loop reads exactly
// three of them.
const char* const kModeTexts[] = {"Изменить имена, если уже существуют", "Записать поверх существующего файла",
                                  "Не извлекать новый файл (игнорировать)"};
}  // namespace

TfrmExtractAttach::TfrmExtractAttach(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmExtractAttach"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    edBoxPath = Named(new QLineEdit, "edBoxPath");
    edBoxPath->setAccessibleName(U("Папка назначения"));
    btnBrowsePath = Named(new QPushButton(U("...")), "btnBrowsePath");
    btnBrowsePath->setAccessibleName(U("Обзор папок"));
    btnBrowsePath->setFixedWidth(32);
    rgMode = Named(new QGroupBox(U("Если файл с тем же именем уже есть в каталоге")), "rgMode");
    modes = new QButtonGroup(this);
    auto* modeLayout = new QVBoxLayout(rgMode);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(U(kModeTexts[i]));
        radio->setObjectName(QStringLiteral("rgMode%1").arg(i));
        // Each button's id in the group is its index in kModeTexts, so checkedId gives the mode
        // number directly.
        modes->addButton(radio, i);
        modeLayout->addWidget(radio);
    }
    modes->button(kOverwrite)->setChecked(true);
    btnOk = Named(new QPushButton(U("ОК")), "btnOk");
    btnCancel = Named(new QPushButton(U("Отмена")), "btnCancel");
    btnOk->setDefault(true);
    connect(btnBrowsePath, &QPushButton::clicked, this, &TfrmExtractAttach::btnBrowsePathClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmExtractAttach::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* path = new QHBoxLayout;
    path->addWidget(edBoxPath, 1);
    path->addWidget(btnBrowsePath);
    auto* buttons = DialogButtonRow({btnOk, btnCancel});
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(U("Папка назначения")));
    root->addLayout(path);
    root->addWidget(rgMode);
    root->addStretch(1);
    root->addLayout(buttons);
    setFixedSize(485, 249);
}

void TfrmExtractAttach::Init(const QString& caption) {
    setWindowTitle(caption);
    modes->button(kOverwrite)->setChecked(true);
}

void TfrmExtractAttach::SetValues(const std::string& directory, std::int64_t mode) {
    edBoxPath->setText(QString::fromStdString(directory));
    // A mode with no button, such as -1 or 5, finds nullptr here and leaves the current selection
    // unchanged.
    if (QAbstractButton* b = modes->button(static_cast<int>(mode))) b->setChecked(true);
}

void TfrmExtractAttach::btnBrowsePathClick() {
    std::string folder;
    // The typed path is the browser's starting folder; the box changes only when a folder was
    // picked.
    if (BrowseForFolder(this, edBoxPath->text().toStdString(), folder)) edBoxPath->setText(QString::fromStdString(folder));
}

void TfrmExtractAttach::btnOkClick() {
    targetDir_ = edBoxPath->text().toStdString();
    // Construction checks one button, and QButtonGroup is exclusive by default, so a checked id
    // from 0 to 2 is read here.
    collisionMode_ = modes->checkedId();
    accept();
}

}  // namespace qb::ui
