/*
 * Builds the mailbox properties dialog and moves one mailbox's TBoxProperties between the store
 * and the dialog's fields. A list of three sections switches a stack of three pages by index; the
 * first and third pages are built here, and the second is a TBoxTransportPage. Every show resets
 * to the first section and loads from the store. Any edit after that marks the dialog modified and
 * enables "Применить", and a successful save clears the mark. "ОК" saves, and closes the dialog
 * only when the save succeeds.
 */
#include "ui/boxes/FrmMailBoxParams.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/boxes/BoxTransportPage.h"

namespace qb::ui {

namespace {

// The height in pixels of each section row. The width of 0 in the size hint leaves the width to
// the list.
constexpr int kSectionRowHeight = 24;

// The chosen section: a frame of RGB 49,106,197 around a fill of RGB 214,225,243, black text.
const char* const kSectionStyle =
    "QListWidget::item:selected { border: 1px solid rgb(49,106,197); background: rgb(214,225,243); color: black; }";

// The edit has no parent here; it gets one when a layout places it on a page.
QLineEdit* lineEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A field under its caption, named by it for screen readers.
void addNamedRow(QFormLayout* form, const char* caption, QWidget* field) {
    // The colon is dropped for the accessible name: "ФИО:" gives "ФИО".
    field->setAccessibleName(U(caption).remove(QLatin1Char(':')));
    form->addRow(U(caption), field);
}

}  // namespace

TfrmMailBoxParams::TfrmMailBoxParams(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMailBoxParams"));
    setWindowTitle(U("Свойства почтового ящика"));
    resize(640, 520);

    lbSections = new QListWidget(this);
    lbSections->setObjectName(QStringLiteral("lbSections"));
    lbSections->setStyleSheet(QString::fromLatin1(kSectionStyle));
    lbSections->setFixedWidth(150);
    lbSections->setAccessibleName(U("Разделы"));
    // These captions must stay in the order of the pages added to pcParams, because the current
    // row is used as the page index.
    for (const char* caption : {"Общие сведения", "Транспорт", "Параметры"}) {
        auto* item = new QListWidgetItem(U(caption), lbSections);
        item->setSizeHint(QSize(0, kSectionRowHeight));
    }

    pcParams = new QStackedWidget(this);
    pcParams->setObjectName(QStringLiteral("pcParams"));
    tsTransport = new TBoxTransportPage;
    // These calls create the edits and the check box that the connections at the end of the
    // constructor use, so they must run first.
    pcParams->addWidget(buildGeneralPage());
    pcParams->addWidget(tsTransport);
    pcParams->addWidget(buildOptionsPage());
    connect(lbSections, &QListWidget::currentRowChanged, pcParams, &QStackedWidget::setCurrentIndex);

    btnOk = new QPushButton(U("ОК"), this);  // Cyrillic letters
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(U("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply = new QPushButton(U("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // Stays off until something changes.
    btnApply->setEnabled(false);
    connect(btnOk, &QPushButton::clicked, this, &TfrmMailBoxParams::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The bool that SaveBox returns is not used here; after a failure the button stays enabled.
    connect(btnApply, &QPushButton::clicked, this, &TfrmMailBoxParams::SaveBox);

    auto* pages = new QHBoxLayout;
    pages->addWidget(lbSections);
    pages->addWidget(pcParams, 1);
    auto* buttons = DialogButtonRow({btnOk, btnCancel, btnApply});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pages, 1);
    layout->addLayout(buttons);

    // The edits, the signature, the check box and the transport page all mark the dialog modified.
    // setModified ignores these signals while LoadBox fills the fields.
    auto changed = [this] { setModified(true); };
    for (QLineEdit* edit : {edCaption, edFio, edEmail, edOrg}) connect(edit, &QLineEdit::textChanged, this, changed);
    connect(edSignature, &QPlainTextEdit::textChanged, this, changed);
    connect(cbDelMail, &QCheckBox::toggled, this, changed);
    connect(tsTransport, &TBoxTransportPage::changed, this, changed);
}

QWidget* TfrmMailBoxParams::buildGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGeneral"));
    edCaption = lineEdit("edCaption");
    edFio = lineEdit("edFio");
    edEmail = lineEdit("edEmail");
    edOrg = lineEdit("edOrg");
    edSignature = new QPlainTextEdit;
    edSignature->setObjectName(QStringLiteral("edSignature"));
    auto* from = new QGroupBox(U("Информация для поля От"));
    auto* fromForm = new QFormLayout(from);
    addNamedRow(fromForm, "ФИО:", edFio);
    addNamedRow(fromForm, "E-mail адрес:", edEmail);
    addNamedRow(fromForm, "Организация:", edOrg);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QFormLayout;
    addNamedRow(name, "Название:", edCaption);
    layout->addLayout(name);
    layout->addWidget(from);
    auto* signature = new QLabel(U("Подпись писем"));
    signature->setBuddy(edSignature);
    // The label sits above the memo rather than in a form row, so the memo's accessible name is
    // set by hand.
    edSignature->setAccessibleName(U("Подпись писем"));
    layout->addWidget(signature);
    layout->addWidget(edSignature, 1);
    return page;
}

QWidget* TfrmMailBoxParams::buildOptionsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOptions"));
    cbDelMail = new QCheckBox(U("Удалять письма с сервера при получении"));
    cbDelMail->setObjectName(QStringLiteral("cbDelMail"));
    auto* check = new QGroupBox(U("Проверка почты"));
    auto* checkLayout = new QVBoxLayout(check);
    checkLayout->addWidget(cbDelMail);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(check);
    // The stretch keeps the group at the top of the page.
    layout->addStretch(1);
    return page;
}

void TfrmMailBoxParams::SetTransport(const ServerIniCipher& cipher, const std::string& caFile) {
    // The cipher is kept for LoadBox and SaveBox; the CA file goes to the transport page.
    cipher_ = cipher;
    tsTransport->SetCaFile(caFile);
}

void TfrmMailBoxParams::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing starts on "Общие сведения" and reloads, so edits left unsaved at the last close
    // are replaced by the stored values.
    lbSections->setCurrentRow(0);
    pcParams->setCurrentIndex(0);
    lbSections->setFocus();
    LoadBox();
}

void TfrmMailBoxParams::setModified(bool on) {
    // Change signals fired while LoadBox fills the fields are ignored here.
    if (loading_) return;
    modified_ = on;
    btnApply->setEnabled(on);
}

void TfrmMailBoxParams::LoadBox() {
    // Without a store nothing loads, and the fields keep what they had.
    if (!database_) return;
    TBoxProperties p;
    try {
        p = TBoxProperties::Load(*database_, boxId_, cipher_);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError);
        // After a failed load, the fields and the modified state are left untouched.
        return;
    }
    loading_ = true;
    edCaption->setText(ToQ(p.Caption));
    edFio->setText(ToQ(p.Fio));
    edEmail->setText(ToQ(p.Email));
    edOrg->setText(ToQ(p.Org));
    // The store keeps CR LF, while the memo works with LF. Example: "a\r\nb" shows as "a\nb", and
    // SaveBox turns it back into "a\r\nb".
    edSignature->setPlainText(ToQ(p.Signature).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    tsTransport->Fill(p.Server);
    cbDelMail->setChecked(p.Server.DelMail);
    // loading_ is cleared before the call to setModified(false), which would otherwise be ignored.
    loading_ = false;
    setModified(false);
}

bool TfrmMailBoxParams::SaveBox() {
    if (!database_) return false;
    TBoxProperties p;
    p.Caption = FromQ(edCaption->text());
    p.Fio = FromQ(edFio->text());
    p.Email = FromQ(edEmail->text());
    p.Org = FromQ(edOrg->text());
    // The memo separates lines with LF; the store keeps CR LF, as every text does.
    p.Signature = FromQ(edSignature->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    tsTransport->Read(p.Server);
    p.Server.DelMail = cbDelMail->isChecked();
    try {
        p.Save(*database_, boxId_, cipher_);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), W("Ошибка"), kMbOk | kMbIconError);
        // This returns before setModified(false), so "Применить" stays enabled and the edits
        // remain for another try.
        return false;
    }
    setModified(false);
    return true;
}

void TfrmMailBoxParams::btnOkClick() {
    // The dialog closes only after a successful save. On failure the message has already been
    // shown and the dialog stays open.
    if (SaveBox()) accept();
}

}  // namespace qb::ui
