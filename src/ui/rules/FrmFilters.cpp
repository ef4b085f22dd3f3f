/*
 * Wraps the rules frame in a modeless dialog with "ОК", "Отмена" and "Применить", and tracks
 * whether anything changed since the last load or apply. The frame reports edits through its
 * OnModified callback, which enables "Применить". Init, every showing and a successful apply clear
 * the flag and disable that button again. "ОК" and "Применить" both go through save, which turns
 * any exception into an error box, so a failed save neither closes the dialog nor clears the flag.
 */
#include "ui/rules/FrmFilters.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "text/Cp1251.h"
#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/rules/FrTermsDesigner.h"
#include "ui/rules/FrameFilters.h"

namespace qb::ui {

namespace {
// The rule tree's name column is wider in the dialog than the frame's default.
constexpr int kNameWidth = 280;
}  // namespace

TfrmFilters::TfrmFilters(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmFilters"));
    setWindowTitle(U("Сортировщик писем"));
    setModal(false);
    frameFilters = new TframeFilters(this);
    frameFilters->treeFilter->setColumnWidth(0, kNameWidth);
    frameFilters->OnModified = [this] { SetModified(); };
    btnOk = Named(new QPushButton(U("ОК")), "btnOk");
    btnCancel = Named(new QPushButton(U("Отмена")), "btnCancel");
    btnApply = Named(new QPushButton(U("Применить")), "btnApply");
    // With no auto-default button, Enter pressed in the frame's edits neither closes nor applies
    // the dialog.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnApply->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TfrmFilters::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFilters::btnCancelClick);
    connect(btnApply, &QPushButton::clicked, this, &TfrmFilters::btnApplyClick);

    auto* buttons = DialogButtonRow({btnOk, btnCancel, btnApply});
    auto* root = new QVBoxLayout(this);
    root->addWidget(frameFilters, 1);
    root->addLayout(buttons);
    resize(1040, 640);
}

void TfrmFilters::Init(db::Connection* database, std::int64_t userId, std::int64_t boxId) {
    frameFilters->SetDB(database);
    frameFilters->Init(userId, boxId);
    // Cleared after loading, so the freshly loaded rules count as unchanged.
    ClearModified();
}

void TfrmFilters::SetModified() {
    modified_ = true;
    btnApply->setEnabled(true);
}

void TfrmFilters::ClearModified() {
    modified_ = false;
    btnApply->setEnabled(false);
}

void TfrmFilters::showEvent(QShowEvent* event) {
    // Cleared before the base handler, so each reopening starts with "Применить" disabled.
    ClearModified();
    QDialog::showEvent(event);
}

bool TfrmFilters::save() {
    try {
        frameFilters->SaveRule();
        return true;
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError);
        return false;
    }
}

void TfrmFilters::btnOkClick() {
    if (save()) accept();
}

void TfrmFilters::btnApplyClick() {
    if (save()) ClearModified();
}

// Nothing is written; the designer's model goes, and the next Init loads the rule anew.
void TfrmFilters::btnCancelClick() { reject(); }

void TfrmFilters::reject() {
    // The designer lets go of its model before the dialog hides, so unsaved edits are dropped
    // rather than kept for the next showing.
    frameFilters->frTermsDesigner->Unbind();
    QDialog::reject();
}

}  // namespace qb::ui
