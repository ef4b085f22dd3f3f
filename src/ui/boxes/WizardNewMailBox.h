#pragma once
// TfrmWizardNewMailBox, "Мастер создания почтового ящика": the essentials of a new
// mailbox, page by page (name; full name, address and organisation; protocol and
// servers; user and password; done). Before the last page offers "Готово" it probes
// both servers and turns on TLS (from the first byte, or after STARTTLS/STLS) where a
// server offers it; the page says in plain words what was found.
//
// The caller sets the user, the store and the transport settings, runs the wizard
// modally and, on Accepted, reads NewBoxID().

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "transport/ServerCheck.h"
#include "transport/ServerIni.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TfrmWizardNewMailBox : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWizardNewMailBox(QWidget* parent = nullptr);

    void SetUserID(int64_t userId) { userId_ = userId; }
    void SetDataBase(db::Connection* database) { database_ = database; }
    // The installation's SERVERINI cipher and extra CA file (the mail client's).
    void SetTransport(const ServerIniCipher& cipher, const std::string& caFile);
    // The new mailbox's id after "Готово"; 0 before.
    int64_t NewBoxID() const { return newBoxId_; }

    int PageIndex() const;
    // The servers of page 3 are being probed; "Готово" waits for it.
    bool Probing() const { return probing_; }

    // "Отмена", Esc and the window's close button ask first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Probe {
        TServerProbe receive, send;
        bool receiveLoginTried = false, sendLoginTried = false;
        TLoginCheck receiveLogin, sendLogin;
    };

    QWidget* buildPage(int index);
    void ShowPage(int index);
    void btnNextClick();
    void btnBackClick();
    bool checkPage(int index);
    void startProbe();
    void probeDone(Probe& probe);
    void finish();
    TServerSettings settingsFromPages() const;

    QLabel* lblWizCaption;
    QLabel* lblWizHint;
    QStackedWidget* pcWizard;
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnCancel;
    QLineEdit* edCaption;
    QLineEdit* edFio;
    QLineEdit* edEmail;
    QLineEdit* edOrg;
    QRadioButton* rbPop3;
    QRadioButton* rbImap;
    QLineEdit* edPop3Host;
    QLineEdit* edSmtpHost;
    QLineEdit* edUser;
    QLineEdit* edPassword;
    QLabel* lblProbe;

    int64_t userId_ = 0;
    db::Connection* database_ = nullptr;
    ServerIniCipher cipher_;
    std::string caFile_;
    int64_t newBoxId_ = 0;
    bool probing_ = false;
    int probeRun_ = 0;  // a result of an earlier run (the user went back) is dropped
    Probe probe_;
};

}  // namespace qb::ui
