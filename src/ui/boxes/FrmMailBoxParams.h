#pragma once
// TfrmMailBoxParams, "Свойства почтового ящика": every column and SERVERINI key of one
// mailbox on three pages ("Общие сведения", "Транспорт", "Параметры") chosen from a
// list on the left, with "ОК", "Отмена" and "Применить" (enabled while something is
// changed and not saved).
//
// The caller sets the mailbox, the store and the transport settings and shows the
// dialog modally; it loads on every show.

#include <QDialog>

#include <cstdint>
#include <string>

#include "transport/ServerIni.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TBoxTransportPage;

class TfrmMailBoxParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMailBoxParams(QWidget* parent = nullptr);

    void SetBoxID(int64_t boxId) { boxId_ = boxId; }
    void SetDataBase(db::Connection* database) { database_ = database; }
    // The installation's SERVERINI cipher and extra CA file (the mail client's).
    void SetTransport(const ServerIniCipher& cipher, const std::string& caFile);

    // Mirrors the enabled state of "Применить".
    bool Modified() const { return modified_; }

    // Reads the mailbox into the pages; clears the modified flag.
    void LoadBox();
    // Writes the pages to the mailbox; false (and the error shown) when the store
    // refused, and then the modified flag stays set.
    bool SaveBox();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildOptionsPage();
    void setModified(bool on);
    void btnOkClick();

    QListWidget* lbSections;
    QStackedWidget* pcParams;
    QLineEdit* edCaption;
    QLineEdit* edFio;
    QLineEdit* edEmail;
    QLineEdit* edOrg;
    QPlainTextEdit* edSignature;
    TBoxTransportPage* tsTransport;
    QCheckBox* cbDelMail;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnApply;

    int64_t boxId_ = 0;
    db::Connection* database_ = nullptr;
    ServerIniCipher cipher_;
    bool modified_ = false;
    bool loading_ = false;
};

}  // namespace qb::ui
