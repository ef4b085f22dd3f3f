/*
 * Walks the user through five pages of a new mailbox's settings, checks each page's required
 * fields before moving on and, on reaching the last page, probes the receiving and sending servers
 * in the background. buildPage creates every page once in the constructor and fills the field
 * members; showEvent empties them and starts over on each show. startProbe hands copies of the
 * host, port and login data to a background run whose result reaches probeDone only if no later
 * run has started; probeDone keeps it in probe_ and writes the findings on the last page. finish
 * combines the fields with probe_ through settingsFromPages, creates the box in the database and
 * accepts the dialog, leaving its id in newBoxId_.
 */
#include "ui/boxes/WizardNewMailBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <future>

#include "text/Cp1251.h"
#include "text/Trim.h"
#include "transport/MailBox.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/boxes/BackgroundCall.h"

namespace qb::ui {

namespace {

// Header texts of one page; kPages is indexed by page number, so its order must follow the cases
// of buildPage.
struct PageText {
    const char* caption;
    const char* hint;
};

constexpr std::array<PageText, 5> kPages = {{
    {"Название ящика", "Введите название ящика которое будет отображаться в списке"},
    {"Информация о пользователе",
     "Введите данные e-mail. Эта информация будет использоваться по умолчанию в ваших письмах."},
    {"Настройка почтового ящика", "Введите адреса почтовых серверов."},
    {"Имя пользователя и пароль", "Укажите данные учетной записи на сервере POP3."},
    {"Готово", "Порвоначальная настройка почтового ящика завершена. Нажмите на кнопку \"Готово\""},
}};

// Index of the final page; it must equal kPages.size() - 1, since ShowPage indexes kPages with
// every page index up to it.
constexpr int kLastPage = 4;
constexpr int kCaptionLength = 100;
// Each try of a port waits this long: a silent server must not hold the wizard long.
constexpr int kProbeTimeoutMs = 8000;

// A field counts as blank when nothing remains after TrimControls, so a field holding only what it
// strips fails the page checks.
bool blank(const QLineEdit* edit) { return TrimControls(FromQ(edit->text())).empty(); }

// The field's text as the wizard stores and parses it, with the same trimming that blank applies.
std::string trimmed(const QLineEdit* edit) { return std::string(TrimControls(FromQ(edit->text()))); }

// Adds a labelled row and returns the new edit; the accessible name is the label without colons,
// e.g. "Пароль:" gives "Пароль".
QLineEdit* addField(QFormLayout* form, const char* label, const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(U(label).remove(QLatin1Char(':')));
    form->addRow(U(label), edit);
    return edit;
}

// The first matching flag wins: a probe reporting fullSsl is described as TLS from the first byte
// even if autoTls is set too.
QString modeText(const TServerProbe& p) {
    if (p.fullSsl) return U("TLS с первого байта");
    if (p.autoTls) return U("STARTTLS");
    return U("без шифрования");
}

// An empty string when no login was tried, which describe takes as a sign to append nothing.
QString loginText(bool tried, const TLoginCheck& login) {
    if (!tried) return {};
    if (login.ok) return U("Вход выполнен.");
    return U("Вход не выполнен: %1.").arg(ToQ(login.errorText));
}

// What the probe of one server found, in words for the last page.
QString describe(const char* what, const THostPort& typed, const TServerProbe& p, bool loginTried,
                 const TLoginCheck& login) {
    const QString host = ToQ(typed.host);
    // An unreached server ends the text here: neither a mode nor a login line follows.
    if (!p.reached)
        return U("%1: сервер %2 не ответил (%3). Шифрование не включено; его можно включить в свойствах ящика.")
            .arg(U(what), host, ToQ(p.error));
    QString text = U("%1: %2, порт %3, %4.").arg(U(what), host, ToQ(p.port), modeText(p));
    // Two wordings for a plain connection: no error means the server offered no encryption, an
    // error means turning it on failed; an encrypted connection adds neither.
    if (!p.Encrypted() && p.error.empty())
        text += U(" Сервер не предлагает шифрования: пароль будет передаваться открытым текстом.");
    else if (!p.Encrypted())
        text += U(" Шифрование включить не удалось (%1): пароль будет передаваться открытым текстом.")
                    .arg(ToQ(p.error));
    const QString loginLine = loginText(loginTried, login);
    if (!loginLine.isEmpty()) text += QLatin1Char(' ') + loginLine;
    return text;
}

}  // namespace

// Builds the header, the page stack and the buttons; the page contents come from buildPage, which
// must run here because later methods use the field members it sets without null checks.
TfrmWizardNewMailBox::TfrmWizardNewMailBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmWizardNewMailBox"));
    setWindowTitle(U("Мастер создания почтового ящика"));
    resize(520, 360);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlWizHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    lblWizCaption = new QLabel(header);
    lblWizCaption->setObjectName(QStringLiteral("lblWizCaption"));
    QFont bold = lblWizCaption->font();
    bold.setBold(true);
    lblWizCaption->setFont(bold);
    lblWizHint = new QLabel(header);
    lblWizHint->setObjectName(QStringLiteral("lblWizHint"));
    lblWizHint->setWordWrap(true);
    // Room for two lines on every page: the longer hints wrap, and the header must not
    // clip them or jump from page to page.
    lblWizHint->setMinimumHeight(2 * lblWizHint->fontMetrics().lineSpacing());
    lblWizHint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->addWidget(lblWizCaption);
    headerLayout->addWidget(lblWizHint);

    pcWizard = new QStackedWidget(this);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));
    // Pages are added in index order, so a stack index equals the kPages index used by ShowPage.
    for (int i = 0; i <= kLastPage; ++i) pcWizard->addWidget(buildPage(i));

    btnBack = new QPushButton(U("<   Назад"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(U("Вперед   >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // As the default button, it is what Enter in a field activates, moving to the next page as a
    // click does.
    btnNext->setDefault(true);
    btnCancel = new QPushButton(U("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnBack, &QPushButton::clicked, this, &TfrmWizardNewMailBox::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmWizardNewMailBox::btnNextClick);
    // Cancel goes through the overridden reject, so it asks for confirmation as well.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWizardNewMailBox::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 0);
    body->addWidget(pcWizard, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
}

// Creates page `index` and stores its widgets in the matching members; WrapAllRows puts each label
// above its field. Any index past 3 builds the last page, which holds only the probe label.
QWidget* TfrmWizardNewMailBox::buildPage(int index) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPage%1").arg(index + 1));
    auto* form = new QFormLayout(page);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    switch (index) {
        case 0:
            edCaption = addField(form, "Название ящика:", "edCaption");
            edCaption->setMaxLength(kCaptionLength);
            break;
        case 1:
            edFio = addField(form, "Ваше полное имя:", "edFio");
            edEmail = addField(form, "Адрес e-mail:", "edEmail");
            edOrg = addField(form, "Организация", "edOrg");
            break;
        case 2: {
            form->addRow(new QLabel(U("Для доступа к серверу использовать протокол:")));
            rbPop3 = new QRadioButton(U("POP3 - Post Office Protocol 3"));
            rbPop3->setObjectName(QStringLiteral("rbPop3"));
            rbImap = new QRadioButton(U("IMAP - Internet Message Access Protocol"));
            rbImap->setObjectName(QStringLiteral("rbImap"));
            form->addRow(rbPop3);
            form->addRow(rbImap);
            edPop3Host = addField(form, "Сервер для получения почты:", "edPop3Host");
            edSmtpHost = addField(form, "Адрес сервера SMTP:", "edSmtpHost");
            break;
        }
        case 3:
            edUser = addField(form, "Пользователь:", "edUser");
            edPassword = addField(form, "Пароль:", "edPassword");
            edPassword->setEchoMode(QLineEdit::Password);
            break;
        default:
            lblProbe = new QLabel;
            lblProbe->setObjectName(QStringLiteral("lblProbe"));
            lblProbe->setWordWrap(true);
            lblProbe->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            form->addRow(lblProbe);
            break;
    }
    return page;
}

void TfrmWizardNewMailBox::SetTransport(const ServerIniCipher& cipher, const std::string& caFile) {
    cipher_ = cipher;
    caFile_ = caFile;
}

int TfrmWizardNewMailBox::PageIndex() const { return pcWizard->currentIndex(); }

// Every show starts a new wizard: all line edits are emptied, POP3 is chosen, the previous id is
// forgotten and page 0 is shown with focus on the box name.
void TfrmWizardNewMailBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->clear();
    rbPop3->setChecked(true);
    newBoxId_ = 0;
    ShowPage(0);
    TrySetFocus(edCaption);
}

// Sets the header texts and buttons for `index`; on the last page "Готово" stays disabled while a
// probe runs, and probeDone enables it later.
void TfrmWizardNewMailBox::ShowPage(int index) {
    pcWizard->setCurrentIndex(index);
    lblWizCaption->setText(U(kPages[index].caption));
    lblWizHint->setText(U(kPages[index].hint));
    btnBack->setEnabled(index > 0);
    btnNext->setText(index == kLastPage ? U("Готово") : U("Вперед   >"));
    btnNext->setEnabled(index != kLastPage || !probing_);
}

// Pages 2 to 4 check two fields each; the message names every empty one, the second on
// a line of its own (so it starts with a line break when the first field is filled).
bool TfrmWizardNewMailBox::checkPage(int index) {
    struct Check {
        QLineEdit* first;
        const char* firstMessage;
        QLineEdit* second;
        const char* secondMessage;
    };
    // Page 0 has a single field, so it is checked apart from the table below.
    if (index == 0) {
        if (!blank(edCaption)) return true;
        TrySetFocus(edCaption);
        ShowMessageBox(W("Укажите название ящика"), W("Ошибка"), kMbOk | kMbIconWarning);
        return false;
    }
    const Check checks[] = {
        {edFio, "Не заполнено поле ФИО", edEmail, "Не заполнено поле \"Адрес e-mail\""},
        {edPop3Host, "Не заполнено поле \"Сервер для получения почты\"", edSmtpHost,
         "Не заполнено поле \"Адрес сервера SMTP\""},
        {edUser, "Не заполнено поле \"Пользователь\"", edPassword, "Не заполнено поле \"Пароль\""},
    };
    // checks covers pages 1 to 3, hence index - 1; for example page 3 with only the password empty
    // gives a message that is a line break followed by the password message.
    const Check& c = checks[index - 1];
    std::string message;
    if (blank(c.first)) message += W(c.firstMessage);
    if (blank(c.second)) message += "\r\n" + W(c.secondMessage);
    // message is non-empty whenever a field is blank, so this returns true only when both fields
    // are filled.
    if (TrimControls(message).empty()) return true;
    TrySetFocus(c.first);
    ShowMessageBox(message, W("Ошибка"), kMbOk | kMbIconWarning);
    return false;
}

// On the last page the button means "Готово"; elsewhere the page must pass checkPage before the
// next one is shown.
void TfrmWizardNewMailBox::btnNextClick() {
    const int index = PageIndex();
    if (index == kLastPage) {
        finish();
        return;
    }
    if (!checkPage(index)) return;
    ShowPage(index + 1);
    // Indexed by the new page; the last page has no field, so focus is set only below kLastPage.
    QLineEdit* firstField[] = {edCaption, edFio, edPop3Host, edUser};
    if (index + 1 < kLastPage) TrySetFocus(firstField[index + 1]);
    // Each arrival at the last page starts a new probe, also after going back and coming forward
    // again.
    if (index + 1 == kLastPage) startProbe();
}

void TfrmWizardNewMailBox::btnBackClick() {
    const int index = PageIndex();
    if (index > 0) ShowPage(index - 1);
}

void TfrmWizardNewMailBox::reject() {
    if (ShowMessageBox(W("Выйти из мастера создания почтового ящика?"), W("Вопрос"), kMbYesNo | kMbIconQuestion) ==
        kIdYes)
        QDialog::reject();
}

// Starts a probe of both servers from the current fields. The background lambda works only on
// copies made here, not on the widgets; probeRun_ numbers the run so that the result of an older
// run is dropped.
void TfrmWizardNewMailBox::startProbe() {
    probing_ = true;
    btnNext->setEnabled(false);
    lblProbe->setText(U("Проверка серверов..."));
    const int run = ++probeRun_;
    const TProbeKind kind = rbImap->isChecked() ? TProbeKind::Imap : TProbeKind::Pop3;
    const THostPort receive = SplitHostPort(trimmed(edPop3Host));
    const THostPort send = SplitHostPort(trimmed(edSmtpHost));
    TServerSettings login;
    login.User = FromQ(edUser->text());
    login.Password = FromQ(edPassword->text());
    login.Protocol = kind == TProbeKind::Imap ? 1 : 0;
    // The login checks get the probe timeout in whole seconds: 8000 ms becomes "8".
    login.ServerTimeOut = std::to_string(kProbeTimeoutMs / 1000);
    net::TlsOptions tls;
    tls.caFile = caFile_;
    const std::string caFile = caFile_;
    RunInBackground<Probe>(
        this,
        [=]() mutable {
            Probe p;
            // The SMTP probe runs on its own thread while this one probes the receiving server, so
            // the two probes overlap instead of running one after the other; get() waits for it
            // while the lambda's copies it reads by reference still exist.
            auto sending = std::async(std::launch::async, [&] {
                return ProbeServer(TProbeKind::Smtp, send.host, send.port, tls, kProbeTimeoutMs);
            });
            p.receive = ProbeServer(kind, receive.host, receive.port, tls, kProbeTimeoutMs);
            p.send = sending.get();
            // The password goes to a server only under TLS.
            login.POP3Host = receive.host;
            // The login uses the port and TLS mode the probe found, not the ones typed.
            login.POP3Port = p.receive.port;
            login.POP3AutoTLS = p.receive.autoTls;
            login.POP3FullSSL = p.receive.fullSsl;
            login.SMTPHost = send.host;
            login.SMTPPort = p.send.port;
            login.SMTPAutoTLS = p.send.autoTls;
            login.SMTPFullSSL = p.send.fullSsl;
            // A login is tried only on an encrypted connection; otherwise the Tried flag stays
            // false and describe adds no login line.
            if ((p.receiveLoginTried = p.receive.Encrypted())) p.receiveLogin = CheckReceiveLogin(login, caFile);
            if ((p.sendLoginTried = p.send.Encrypted())) p.sendLogin = CheckSendLogin(login, caFile);
            return p;
        },
        [this, run](Probe& p) {
            // A result whose run number is no longer the latest is ignored, so probing_ stays true
            // until the newest run reports.
            if (run == probeRun_) probeDone(p);
        });
}

// Keeps the result for settingsFromPages, ends the probing state and shows both findings, with the
// host names taken from the fields.
void TfrmWizardNewMailBox::probeDone(Probe& probe) {
    probe_ = probe;
    probing_ = false;
    const QString text =
        describe("Получение почты", SplitHostPort(trimmed(edPop3Host)), probe.receive, probe.receiveLoginTried,
                 probe.receiveLogin) +
        U("\n\n") +
        describe("Отправка почты", SplitHostPort(trimmed(edSmtpHost)), probe.send, probe.sendLoginTried,
                 probe.sendLogin);
    lblProbe->setText(text);
    // If the user has left the last page, ShowPage enables the button on return, since probing_ is
    // now false.
    if (PageIndex() == kLastPage) btnNext->setEnabled(true);
}

// A port comes from the probe when the server was reached, else from the typed host:port, else the
// protocol default; e.g. an unreached IMAP server typed without a port gets "143", an unreached
// SMTP one "25". The TLS flags are taken from probe_ in every case.
TServerSettings TfrmWizardNewMailBox::settingsFromPages() const {
    TServerSettings s;
    const bool imap = rbImap->isChecked();
    const THostPort receive = SplitHostPort(trimmed(edPop3Host));
    const THostPort send = SplitHostPort(trimmed(edSmtpHost));
    s.POP3Host = receive.host;
    s.POP3Port = probe_.receive.reached ? probe_.receive.port
                 : receive.port.empty()  ? (imap ? "143" : "110")
                                         : receive.port;
    s.POP3AutoTLS = probe_.receive.autoTls;
    s.POP3FullSSL = probe_.receive.fullSsl;
    s.SMTPHost = send.host;
    s.SMTPPort = probe_.send.reached ? probe_.send.port : send.port.empty() ? "25" : send.port;
    s.SMTPAutoTLS = probe_.send.autoTls;
    s.SMTPFullSSL = probe_.send.fullSsl;
    s.User = FromQ(edUser->text());
    s.Password = FromQ(edPassword->text());
    s.Protocol = imap ? 1 : 0;
    return s;
}

// Does nothing while a probe runs or without a database. CreateBox returns 0 on failure with its
// text in error, and the wizard stays open; on success the id is kept for NewBoxID and the dialog
// is accepted.
void TfrmWizardNewMailBox::finish() {
    if (probing_ || !database_) return;
    TMailBox box(*database_, cipher_);
    box.CAPTION = trimmed(edCaption);
    box.FIO = trimmed(edFio);
    box.EMAIL = trimmed(edEmail);
    box.ORG = trimmed(edOrg);
    box.USER_ID = userId_;
    box.SERVERINI = settingsFromPages().RenderForNewBox();
    std::string error;
    const int64_t id = box.CreateBox(error);
    if (id == 0) {
        ShowMessageBox(error, W("Ошибка"), kMbOk | kMbIconWarning);
        return;
    }
    newBoxId_ = id;
    accept();
}

}  // namespace qb::ui
