/*
 * Wraps the cron designer frame in a fixed-size modal dialog with OK and Cancel buttons; EditCron
 * loads a text into the designer, runs the dialog and copies the designed text back only when the
 * dialog is accepted.
 */
#include "ui/cron/FmCron.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/base/Named.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/cron/FrCronDesigner.h"

namespace qb::ui {

TfmCron::TfmCron(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("fmCron"));
    setWindowTitle(U("Интервалы времени в CRON-формате"));
    frCronDesigner1 = new TfrCronDesigner(this);
    frCronDesigner1->setObjectName(QStringLiteral("frCronDesigner1"));
    agbtOk = Named(new QPushButton(U("ОК")), "agbtOk");
    agbtClose = Named(new QPushButton(U("Отмена")), "agbtClose");
    agbtOk->setDefault(true);
    connect(agbtOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(agbtClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = DialogButtonRow({agbtOk, agbtClose});
    auto* root = new QVBoxLayout(this);
    root->addWidget(frCronDesigner1, 1);
    root->addLayout(buttons);
    // A fixed border: the dialog keeps the size its contents ask for.
    resize(880, 520);
    // The size set just above becomes both the minimum and the maximum, so the dialog cannot be
    // resized.
    setFixedSize(size());
}

bool EditCron(QWidget* owner, std::string& text) {
    TfmCron dialog(owner);
    dialog.frCronDesigner1->SetCronText(text);
    // Any result but Accepted leaves the caller's text as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.frCronDesigner1->GetCronText();
    return true;
}

}  // namespace qb::ui
