#pragma once
// The "Транспорт" page of the mailbox properties: the sending and receiving servers,
// the time-out, the provider presets, the check box that lets a mailbox accept an
// untrusted certificate, the login test ("Тест") and the password reveal (a click on
// the small blank label at the bottom right).

#include <QWidget>

#include <string>

#include "transport/ServerSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qb::ui {

class TBoxTransportPage : public QWidget {
    Q_OBJECT
public:
    explicit TBoxTransportPage(QWidget* parent = nullptr);

    // Every key but DelMail, which lives on the "Параметры" page.
    void Fill(const TServerSettings& settings);
    void Read(TServerSettings& settings) const;

    // Applies preset `index` (0..5, in the order of the drop-down) as choosing it does.
    void ApplyPreset(int index);
    static int PresetCount();

    // The installation's extra CA file, for the login test.
    void SetCaFile(const std::string& caFile) { caFile_ = caFile; }

    // "Тест": logs in to the receiving server with the values as they stand here (not
    // the saved ones) and tells the outcome in a message box. Runs off the UI thread.
    void btnTestClick();
    bool Testing() const { return testing_; }

signals:
    // Any field, check box or the protocol choice changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edSmtpHost;
    QLineEdit* edSmtpPort;
    QCheckBox* cbSmtpTls;
    QCheckBox* cbSmtpFullSsl;
    QRadioButton* rbPop3;
    QRadioButton* rbImap;
    QLineEdit* edPop3Host;
    QLineEdit* edPop3Port;
    QLineEdit* edUser;
    QLineEdit* edPassword;
    QCheckBox* cbPop3Tls;
    QCheckBox* cbPop3FullSsl;
    QPushButton* btnTest;
    QLineEdit* edTimeout;
    QComboBox* cbPresets;
    QCheckBox* cbAllowUntrusted;
    QLabel* lblShowPassword;

    std::string caFile_;
    bool testing_ = false;
};

}  // namespace qb::ui
