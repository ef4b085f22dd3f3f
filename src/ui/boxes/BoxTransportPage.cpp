/*
 * Builds the transport page's fields in code, copies a TServerSettings into and out of them, fills
 * them from a built-in provider table and runs a login test in the background. Every line edit and
 * check box, plus the POP3 radio button, reports edits through the changed signal. That signal
 * also fires while Fill or ApplyPreset set values. The test reads the current fields on the UI
 * thread, hands a copy to a worker thread and shows the outcome when the worker is done; testing_
 * keeps a second test from starting.
 */
#include "ui/boxes/BoxTransportPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

#include "text/Cp1251.h"
#include "transport/ServerCheck.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/boxes/BackgroundCall.h"

namespace qb::ui {

namespace {

// One row of the provider table holds the SMTP host and its two TLS flags, whether receiving is by
// IMAP, and the receiving host, port and TLS flags. The SMTP port is not stored because
// ApplyPreset always writes 465.
struct Preset {
    const char* caption;
    const char* smtpHost;
    bool smtpTls, smtpFullSsl;
    bool imap;
    const char* host;
    const char* port;
    bool tls, fullSsl;
};

// Three public providers, each by IMAP and by POP3; every one takes TLS from the first
// byte (SMTP 465, IMAP 993, POP3 995).
constexpr std::array<Preset, 6> kPresets = {{
    {"yandex.ru imap", "smtp.yandex.ru", true, true, true, "imap.yandex.ru", "993", false, true},
    {"yandex.ru pop3", "smtp.yandex.ru", true, true, false, "pop.yandex.ru", "995", false, true},
    {"mail.ru imap", "smtp.mail.ru", false, true, true, "imap.mail.ru", "993", false, true},
    {"mail.ru pop3", "smtp.mail.ru", false, true, false, "pop.mail.ru", "995", false, true},
    {"rambler.ru imap", "smtp.rambler.ru", true, true, true, "imap.rambler.ru", "993", true, true},
    {"rambler.ru pop3", "smtp.rambler.ru", true, true, false, "pop.rambler.ru", "995", true, true},
}};

// The time-out field takes at most four characters, so typed as digits it reaches 9999 seconds.
constexpr int kTimeoutLength = 4;

QLineEdit* lineEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A caption that names its field, so that a screen reader reads the field by it.
QLabel* labelFor(const char* text, QWidget* field) {
    auto* label = new QLabel(U(text));
    label->setBuddy(field);
    // The field's accessible name is the caption without its colon; for example, "Порт:" gives
    // "Порт".
    field->setAccessibleName(U(text).remove(QLatin1Char(':')));
    return label;
}

QCheckBox* checkBox(const char* text, const char* name) {
    auto* box = new QCheckBox(U(text));
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}  // namespace

int TBoxTransportPage::PresetCount() { return static_cast<int>(kPresets.size()); }

TBoxTransportPage::TBoxTransportPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsTransport"));
    edSmtpHost = lineEdit("edSmtpHost");
    edSmtpPort = lineEdit("edSmtpPort");
    cbSmtpTls = checkBox("TLS", "cbSmtpTls");
    cbSmtpFullSsl = checkBox("FullSSL", "cbSmtpFullSsl");
    auto* sending = new QGroupBox(U("Отправка почты"));
    auto* sendGrid = new QGridLayout(sending);
    sendGrid->addWidget(labelFor("SMTP-сервер:", edSmtpHost), 0, 0);
    sendGrid->addWidget(edSmtpHost, 0, 1);
    sendGrid->addWidget(labelFor("Порт:", edSmtpPort), 0, 2);
    sendGrid->addWidget(edSmtpPort, 0, 3);
    sendGrid->addWidget(cbSmtpTls, 1, 1);
    sendGrid->addWidget(cbSmtpFullSsl, 1, 3);

    rbPop3 = new QRadioButton(U("POP3 - Post Office Protocol 3"));
    rbPop3->setObjectName(QStringLiteral("rbPop3"));
    rbImap = new QRadioButton(U("IMAP - Internet Message Access Protocol"));
    rbImap->setObjectName(QStringLiteral("rbImap"));
    edPop3Host = lineEdit("edPop3Host");
    edPop3Port = lineEdit("edPop3Port");
    edUser = lineEdit("edUser");
    edPassword = lineEdit("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    cbPop3Tls = checkBox("TLS", "cbPop3Tls");
    cbPop3FullSsl = checkBox("FullSSL", "cbPop3FullSsl");
    btnTest = new QPushButton(U("Тест"));
    btnTest->setObjectName(QStringLiteral("btnTest"));
    auto* receiving = new QGroupBox(U("Получение почты"));
    auto* recvGrid = new QGridLayout(receiving);
    recvGrid->addWidget(new QLabel(U("Для доступа к серверу использовать протокол:")), 0, 0, 1, 4);
    recvGrid->addWidget(rbPop3, 1, 0, 1, 4);
    recvGrid->addWidget(rbImap, 2, 0, 1, 4);
    recvGrid->addWidget(labelFor("Почт. сервер:", edPop3Host), 3, 0);
    recvGrid->addWidget(edPop3Host, 3, 1);
    recvGrid->addWidget(labelFor("Порт:", edPop3Port), 3, 2);
    recvGrid->addWidget(edPop3Port, 3, 3);
    recvGrid->addWidget(labelFor("Пользователь:", edUser), 4, 0);
    recvGrid->addWidget(edUser, 4, 1);
    recvGrid->addWidget(cbPop3Tls, 4, 3);
    recvGrid->addWidget(labelFor("Пароль:", edPassword), 5, 0);
    recvGrid->addWidget(edPassword, 5, 1);
    recvGrid->addWidget(cbPop3FullSsl, 5, 3);
    recvGrid->addWidget(btnTest, 6, 3);
    // Column 1 holds the host, user and password fields, so only it takes the spare width.
    recvGrid->setColumnStretch(1, 1);
    sendGrid->setColumnStretch(1, 1);
    for (QLineEdit* port : {edSmtpPort, edPop3Port}) port->setMaximumWidth(60);

    edTimeout = lineEdit("edTimeout");
    edTimeout->setMaxLength(kTimeoutLength);
    edTimeout->setMaximumWidth(50);
    cbPresets = new QComboBox;
    cbPresets->setObjectName(QStringLiteral("cbPresets"));
    cbPresets->setAccessibleName(U("Настройки почтовых служб"));
    // The placeholder shows while no preset is chosen; the index of -1 set below starts the combo
    // with nothing chosen.
    cbPresets->setPlaceholderText(U("Настройки почтовых служб"));
    for (const Preset& p : kPresets) cbPresets->addItem(U(p.caption));
    cbPresets->setCurrentIndex(-1);
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(labelFor("Таймаут сервера:", edTimeout));
    timeoutRow->addWidget(edTimeout);
    timeoutRow->addWidget(new QLabel(U("сек.")));
    timeoutRow->addStretch(1);
    timeoutRow->addWidget(cbPresets);

    cbAllowUntrusted = checkBox("Принимать сертификат сервера, который не прошёл проверку", "cbAllowUntrusted");
    auto* warning = new QLabel(
        U("Внимание: так соединение может перехватить и подменить посторонний. Включайте только для своего "
          "сервера с самоподписанным сертификатом."));
    warning->setObjectName(QStringLiteral("lblUntrustedWarning"));
    warning->setWordWrap(true);

    // The blank label at the bottom right: a click shows the password.
    lblShowPassword = new QLabel;
    lblShowPassword->setObjectName(QStringLiteral("lblShowPassword"));
    lblShowPassword->setFixedSize(16, 16);
    lblShowPassword->setAccessibleName(U("Показать пароль"));
    // The page filters the label's events itself, since a QLabel has no click signal.
    lblShowPassword->installEventFilter(this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(lblShowPassword);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sending);
    layout->addWidget(receiving);
    layout->addLayout(timeoutRow);
    layout->addWidget(cbAllowUntrusted);
    layout->addWidget(warning);
    layout->addStretch(1);
    layout->addLayout(bottom);

    // These connections come after the layout is built, because only then are all the edits and
    // check boxes children of the page that findChildren can reach.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, &TBoxTransportPage::changed);
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &TBoxTransportPage::changed);
    // Only POP3 is connected: the two radio buttons are exclusive, so switching protocol toggles
    // rbPop3 either way.
    connect(rbPop3, &QRadioButton::toggled, this, &TBoxTransportPage::changed);
    // activated fires only on a user's choice, not on the setCurrentIndex calls in Fill and
    // ApplyPreset, so those calls do not loop back here.
    connect(cbPresets, &QComboBox::activated, this, &TBoxTransportPage::ApplyPreset);
    connect(btnTest, &QPushButton::clicked, this, &TBoxTransportPage::btnTestClick);
}

void TBoxTransportPage::Fill(const TServerSettings& s) {
    edSmtpHost->setText(ToQ(s.SMTPHost));
    edSmtpPort->setText(ToQ(s.SMTPPort));
    cbSmtpTls->setChecked(s.SMTPAutoTLS);
    cbSmtpFullSsl->setChecked(s.SMTPFullSSL);
    (s.Protocol == 0 ? rbPop3 : rbImap)->setChecked(true);
    edPop3Host->setText(ToQ(s.POP3Host));
    edPop3Port->setText(ToQ(s.POP3Port));
    edUser->setText(ToQ(s.User));
    edPassword->setText(ToQ(s.Password));
    // The echo mode is reset because a click on the reveal label leaves the password shown until
    // the next Fill.
    edPassword->setEchoMode(QLineEdit::Password);
    cbPop3Tls->setChecked(s.POP3AutoTLS);
    cbPop3FullSsl->setChecked(s.POP3FullSSL);
    edTimeout->setText(ToQ(s.ServerTimeOut));
    cbAllowUntrusted->setChecked(s.AllowUntrustedCert);
    // Filled values need not match any preset, so the combo returns to its placeholder.
    cbPresets->setCurrentIndex(-1);
}

void TBoxTransportPage::Read(TServerSettings& s) const {
    s.SMTPHost = FromQ(edSmtpHost->text());
    s.SMTPPort = FromQ(edSmtpPort->text());
    s.SMTPAutoTLS = cbSmtpTls->isChecked();
    s.SMTPFullSSL = cbSmtpFullSsl->isChecked();
    s.POP3Host = FromQ(edPop3Host->text());
    s.POP3Port = FromQ(edPop3Port->text());
    s.POP3AutoTLS = cbPop3Tls->isChecked();
    s.POP3FullSSL = cbPop3FullSsl->isChecked();
    s.User = FromQ(edUser->text());
    s.Password = FromQ(edPassword->text());
    s.ServerTimeOut = FromQ(edTimeout->text());
    // Protocol is written as 1 for IMAP and 0 otherwise; DelMail is left as the caller had it.
    s.Protocol = rbImap->isChecked() ? 1 : 0;
    s.AllowUntrustedCert = cbAllowUntrusted->isChecked();
}

void TBoxTransportPage::ApplyPreset(int index) {
    // Indices outside the table, such as -1 for no choice, are ignored.
    if (index < 0 || index >= PresetCount()) return;
    const Preset& p = kPresets[static_cast<size_t>(index)];
    edSmtpHost->setText(QString::fromLatin1(p.smtpHost));
    // Every preset sends on port 465; for example, index 1 sets smtp.yandex.ru:465 with both SMTP
    // flags and receives from pop.yandex.ru:995 with only FullSSL set.
    edSmtpPort->setText(QStringLiteral("465"));
    cbSmtpTls->setChecked(p.smtpTls);
    cbSmtpFullSsl->setChecked(p.smtpFullSsl);
    (p.imap ? rbImap : rbPop3)->setChecked(true);
    edPop3Host->setText(QString::fromLatin1(p.host));
    edPop3Port->setText(QString::fromLatin1(p.port));
    cbPop3Tls->setChecked(p.tls);
    cbPop3FullSsl->setChecked(p.fullSsl);
    // The index is set again so that a call from code, not only a user's choice, shows the preset
    // in the drop-down.
    cbPresets->setCurrentIndex(index);
}

bool TBoxTransportPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblShowPassword && event->type() == QEvent::MouseButtonPress)
        edPassword->setEchoMode(QLineEdit::Normal);
    // Returning the base result lets the label still receive the press.
    return QWidget::eventFilter(watched, event);
}

void TBoxTransportPage::btnTestClick() {
    // A second click while a test runs is ignored; the button also stays disabled until the
    // outcome arrives.
    if (testing_) return;
    struct Outcome {
        TLoginCheck check;
        std::string failure;  // the test could not start
    };
    TServerSettings settings;
    // The settings are read here on the UI thread and captured by value, so the worker thread
    // reads no widget.
    Read(settings);
    testing_ = true;
    btnTest->setEnabled(false);
    RunInBackground<Outcome>(
        this,
        [settings, caFile = caFile_] {
            Outcome o;
            // Exceptions are turned into a failure text because the background work must not
            // throw.
            try {
                o.check = CheckReceiveLogin(settings, caFile);
            } catch (const std::exception& e) {
                o.failure = e.what();
            }
            return o;
        },
        [this](Outcome& o) {
            // This runs on the UI thread, and only while the page exists, since the polling timer
            // belongs to the page.
            testing_ = false;
            btnTest->setEnabled(true);
            // A failure text means the test could not start; otherwise the check's own ok flag and
            // error text decide the message.
            if (!o.failure.empty())
                ShowMessageBox(o.failure, W("Ошибка"), kMbOk | kMbIconError);
            else if (o.check.ok)
                ShowMessageBox(W("Успех!"), W("Информация"), kMbOk | kMbIconInformation);
            else
                ShowMessageBox(W("Ошибка (") + o.check.errorText + ")", W("Ошибка"), kMbOk | kMbIconError);
        });
}

}  // namespace qb::ui
