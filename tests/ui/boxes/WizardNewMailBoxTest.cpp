// The new-mailbox wizard driven as a user does, against a real store and the loopback
// Dovecot and Exim for the probe.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServers.h"
#include "support/TestStore.h"
#include "support/ui/MessageBoxes.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/ServerSettings.h"
#include "ui/base/QtText.h"
#include "ui/boxes/WizardNewMailBox.h"

namespace qb::ui {
namespace {

// Converts a Qt string to UTF-8 bytes, so expectations are plain UTF-8 literals and print readably
// on failure.
std::string Utf8(const QString& s) { return s.toStdString(); }

// Each test gets a fresh store from StoreTest and a shown wizard wired to it. `boxes` records
// every message box the wizard raises as "title|text" and answers them.
class WizardTest : public test::StoreTest {
protected:
    void SetUp() override {
        // The store must be open before the wizard is given it.
        StoreTest::SetUp();
        wizard.SetDataBase(&db);
        // The CA path comes from the test environment; with it, the probe can verify the servers'
        // certificates (the second test shows a wizard that never got it).
        wizard.SetTransport({}, test::ServerVar("QB_TEST_CA"));
        // Shown so that visibility and focus checks see a live window.
        wizard.show();
    }
    void TearDown() override { wizard.hide(); }

    template <class W>
    W* child(const char* name) {
        // A missing control is reported by its name.
        auto* w = wizard.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sets the whole text at once from a UTF-8 literal, so Cyrillic input arrives intact.
    void type(const char* name, const char* utf8) { child<QLineEdit>(name)->setText(QString::fromUtf8(utf8)); }
    // Page checks run when Next is clicked; on the last page the same button creates the box.
    void next() { child<QPushButton>("btnNext")->click(); }
    void back() { child<QPushButton>("btnBack")->click(); }
    // The caption and hint labels show the current page's title and instructions.
    std::string caption() { return Utf8(child<QLabel>("lblWizCaption")->text()); }
    std::string hint() { return Utf8(child<QLabel>("lblWizHint")->text()); }
    // Fills pages 1 to 4 and goes on to the last page, waiting for the probe there.
    void fillAll(const std::string& caption, const std::string& receive, const std::string& send, bool imap = false) {
        type("edCaption", caption.c_str());
        next();
        // The surrounding spaces test trimming: the stored name is "Иван Петров".
        type("edFio", "  Иван Петров ");
        type("edEmail", "dialog1@example.test");
        type("edOrg", "ООО Ромашка");
        // Checked again on the next page, since each page shows its own controls.
        EXPECT_EQ(test::UnnamedControls(&wizard), std::vector<std::string>{});
        next();
        // One host field serves both protocols; the radio button alone picks IMAP or POP3.
        child<QRadioButton>(imap ? "rbImap" : "rbPop3")->setChecked(true);
        // Host and port go in one field; the saved settings split them into host and port keys.
        type("edPop3Host", receive.c_str());
        type("edSmtpHost", send.c_str());
        EXPECT_EQ(test::UnnamedControls(&wizard), std::vector<std::string>{});
        next();
        type("edUser", "dialog1");
        type("edPassword", "pw-dialog1");
        // Entering the last page starts the probe, which runs while events are processed, so the
        // wait spins the loop until Probing() is false.
        next();
        test::ProcessEventsUntil([&] { return !wizard.Probing(); });
    }
    std::string storedIni(int64_t id) {
        db::Transaction tr(db);
        // SERVERINI holds the settings encrypted, so they are decrypted before the test compares
        // plain ini text.
        db::Statement q(tr, "select SERVERINI from ZOLT$BOXES where id = :id");
        q.SetInt("id", id).Execute();
        return DecryptText(q.Field(0u).AsText());
    }
    // Counts every mailbox, to show that a refused or cancelled wizard wrote nothing.
    int boxCount() {
        db::Transaction tr(db);
        db::Statement q(tr, "select count(*) from ZOLT$BOXES");
        q.Execute();
        return q.Field(0u).AsInt();
    }

    TfrmWizardNewMailBox wizard;
    // Catches message boxes for the fixture's whole life.
    test::MessageBoxes boxes;
};

TEST_F(WizardTest, WalksThePagesProbesTheServersAndCreatesTheMailbox) {
    EXPECT_EQ(wizard.windowTitle(), U("Мастер создания почтового ящика"));
    EXPECT_EQ(caption(), "Название ящика");
    EXPECT_EQ(hint(), "Введите название ящика которое будет отображаться в списке");
    // Back is disabled on the first page.
    EXPECT_FALSE(child<QPushButton>("btnBack")->isEnabled());
    EXPECT_EQ(Utf8(child<QPushButton>("btnNext")->text()), "Вперед   >");
    EXPECT_TRUE(child<QRadioButton>("rbPop3")->isChecked());
    EXPECT_EQ(test::UnnamedControls(&wizard), std::vector<std::string>{});

    // The loopback servers' ports come from the environment, so the expected texts are built from
    // them too.
    const std::string pop3 = "127.0.0.1:" + test::ServerVar("QB_POP3_PORT");
    const std::string smtp = "127.0.0.1:" + test::ServerVar("QB_SMTP_PORT");
    // The caption's spaces are trimmed: the box is stored as "Рабочий".
    fillAll(" Рабочий ", pop3, smtp);
    // Page indexes start at 0, so 4 is the fifth and last page.
    EXPECT_EQ(wizard.PageIndex(), 4);
    EXPECT_EQ(caption(), "Готово");
    EXPECT_EQ(hint(), "Порвоначальная настройка почтового ящика завершена. Нажмите на кнопку \"Готово\"");
    EXPECT_EQ(Utf8(child<QPushButton>("btnNext")->text()), "Готово");
    // The probe writes one line per server into this label.
    const std::string found = Utf8(child<QLabel>("lblProbe")->text());
    EXPECT_NE(found.find("Получение почты: 127.0.0.1, порт " + test::ServerVar("QB_POP3_PORT") +
                         ", STARTTLS. Вход выполнен."),
              std::string::npos)
        << found;
    // A failed login does not stop the box from being saved; STARTTLS was still found, so
    // SMTPAutoTLS=1 is stored.
    EXPECT_NE(found.find("Отправка почты: 127.0.0.1, порт " + test::ServerVar("QB_SMTP_PORT") +
                         ", STARTTLS. Вход не выполнен"),
              std::string::npos)  // Exim knows another user
        << found;

    next();
    // Success shows no message box.
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // NewBoxID stays 0 until a box has been created.
    const int64_t id = wizard.NewBoxID();
    ASSERT_NE(id, 0);
    const TBoxProperties box = TBoxProperties::Load(db, id);
    EXPECT_EQ(box.Caption, W("Рабочий"));
    EXPECT_EQ(box.Fio, W("Иван Петров"));
    EXPECT_EQ(box.Email, "dialog1@example.test");
    EXPECT_EQ(box.Org, W("ООО Ромашка"));
    const std::string ini = storedIni(id);
    // find() returning 0 means the ini starts with exactly this block: CRLF line ends, this key
    // order, POP3ConnType and Protocol 0 for POP3, and AutoTLS 1 on both servers because both
    // offered STARTTLS.
    EXPECT_EQ(ini.find("[Main]\r\nPOP3ConnType=0\r\nPOP3Host=127.0.0.1\r\nPOP3Port=" + test::ServerVar("QB_POP3_PORT") +
                       "\r\nUser=dialog1\r\nPassword=pw-dialog1\r\nSMTPHost=127.0.0.1\r\nSMTPPort=" +
                       test::ServerVar("QB_SMTP_PORT") +
                       "\r\nServerTimeOut=60\r\nPOP3AutoTLS=1\r\nPOP3FullSSL=0\r\nSMTPAutoTLS=1\r\nSMTPFullSSL=0\r\n"
                       "Protocol=0"),
              0u)
        << ini;
}

TEST_F(WizardTest, ProbeChoosesTlsFromTheFirstByteAndSaysWhenThereIsNone) {
    // This port speaks TLS from the first byte, with no STARTTLS step.
    const std::string imaps = "127.0.0.1:" + test::ServerVar("QB_IMAPS_PORT");
    // Nothing listens on port 1: the server is not reached and nothing is turned on.
    fillAll("TLS", imaps, "127.0.0.1:1", true);
    const std::string found = Utf8(child<QLabel>("lblProbe")->text());
    EXPECT_NE(found.find("TLS с первого байта. Вход выполнен."), std::string::npos) << found;
    EXPECT_NE(found.find("Отправка почты: сервер 127.0.0.1 не ответил"), std::string::npos) << found;
    next();
    // The receive settings live in the POP3 fields for IMAP too; choosing IMAP gives Protocol 1.
    const TServerSettings s = TBoxProperties::Load(db, wizard.NewBoxID()).Server;
    EXPECT_EQ(s.POP3Port, test::ServerVar("QB_IMAPS_PORT"));
    EXPECT_TRUE(s.POP3FullSSL);
    EXPECT_EQ(s.Protocol, 1);
    EXPECT_EQ(s.SMTPPort, "1");
    // Port 1 gave no answer, so neither TLS mode is turned on for sending.
    EXPECT_FALSE(s.SMTPAutoTLS || s.SMTPFullSSL);

    // Without the CA the certificate does not verify: the password would go in clear,
    // and the page says so.
    TfrmWizardNewMailBox plain;
    plain.SetDataBase(&db);
    plain.show();
    wizard.hide();
    // These lambdas do what type() and next() do, but for `plain`, since the fixture helpers
    // search only `wizard`.
    auto field = [&](const char* name, const std::string& text) {
        plain.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(ToQ(text));
    };
    auto forward = [&] { plain.findChild<QPushButton*>(QStringLiteral("btnNext"))->click(); };
    field("edCaption", "plain");
    forward();
    // The organisation is left empty: page 1 requires only the name and e-mail.
    field("edFio", "a");
    field("edEmail", "a@example.test");
    forward();
    field("edPop3Host", "127.0.0.1:" + test::ServerVar("QB_POP3_PORT"));
    field("edSmtpHost", "127.0.0.1:" + test::ServerVar("QB_SMTP_PORT"));
    forward();
    field("edUser", "a");
    field("edPassword", "b");
    forward();
    test::ProcessEventsUntil([&] { return !plain.Probing(); });
    const std::string text = Utf8(plain.findChild<QLabel*>(QStringLiteral("lblProbe"))->text());
    EXPECT_NE(text.find("без шифрования. Шифрование включить не удалось ("), std::string::npos) << text;
    EXPECT_NE(text.find("): пароль будет передаваться открытым текстом."), std::string::npos) << text;
    // No "Вход" at all: the probe stops before logging in once encryption cannot be turned on.
    EXPECT_EQ(text.find("Вход"), std::string::npos) << text;  // no password was sent
    plain.hide();
}

TEST_F(WizardTest, EachPageNamesItsEmptyFieldsAndStays) {
    // Each case gives a page, what to type into its first and second field, and the one box
    // expected.
    const struct {
        int page;
        const char* first;
        const char* second;
        const char* message;
    } cases[] = {
        {0, "", "", "Ошибка|Укажите название ящика"},
        {1, "Иван", "", "Ошибка|\r\nНе заполнено поле \"Адрес e-mail\""},  // starts with the line break
        {1, " ", "", "Ошибка|Не заполнено поле ФИО\r\nНе заполнено поле \"Адрес e-mail\""},
        {1, "", "a@b.ru", "Ошибка|Не заполнено поле ФИО"},
        {2, "", "smtp", "Ошибка|Не заполнено поле \"Сервер для получения почты\""},
        {2, "pop", "", "Ошибка|\r\nНе заполнено поле \"Адрес сервера SMTP\""},
        {3, "", "", "Ошибка|Не заполнено поле \"Пользователь\"\r\nНе заполнено поле \"Пароль\""},
        {3, "u", "", "Ошибка|\r\nНе заполнено поле \"Пароль\""},
    };
    // One row per page; page 0 has a single field, and nullptr marks the missing second.
    const char* fields[][2] = {{"edCaption", nullptr}, {"edFio", "edEmail"}, {"edPop3Host", "edSmtpHost"},
                               {"edUser", "edPassword"}};
    // Enough to pass each earlier page. A dead port is fine because the probe runs only on the
    // last page, which these cases never reach.
    const char* good[][2] = {{"Box", nullptr}, {"Иван", "a@b.ru"}, {"127.0.0.1:1", "127.0.0.1:1"}, {"u", "p"}};
    for (const auto& c : cases) {
        // Hiding and showing again is expected to bring the wizard back to page 0, since each case
        // walks forward from there and then checks its page index.
        wizard.hide();
        wizard.show();
        for (int p = 0; p < c.page; ++p) {
            type(fields[p][0], good[p][0]);
            if (fields[p][1]) type(fields[p][1], good[p][1]);
            next();
        }
        type(fields[c.page][0], c.first);
        if (fields[c.page][1]) type(fields[c.page][1], c.second);
        next();
        // One box names every empty field of the page, joined by CRLF. A single space counts as
        // empty: {1, " ", ""} lists both fields, the name first. TakeTexts clears the record, so
        // each case sees only its own box.
        EXPECT_EQ(boxes.TakeTexts(), std::vector<std::string>{c.message}) << c.page << " " << c.first;
        EXPECT_EQ(wizard.PageIndex(), c.page);
        // Focus goes to the page's first field even when only the second was empty, as in {3, "u",
        // ""}.
        EXPECT_EQ(wizard.focusWidget(), child<QLineEdit>(fields[c.page][0])) << c.page;
    }
    // Back goes one page at a time and does nothing on the first.
    back();
    // The last case left the wizard on page 3, so one Back gives 2.
    EXPECT_EQ(wizard.PageIndex(), 2);
    back();
    back();
    back();
    // Three more Backs give 1, 0, and then 0 again.
    EXPECT_EQ(wizard.PageIndex(), 0);
}

TEST_F(WizardTest, ARefusedNameKeepsTheLastPageAndCancelAsksFirst) {
    TBoxProperties existing;
    existing.Caption = "Taken";
    // A box already named "Taken" makes the store refuse a second one.
    CreateMailbox(db, existing);
    // Dead ports on both servers: the probe finds nothing, yet the wizard still reaches its last
    // page.
    fillAll("Taken", "127.0.0.1:1", "127.0.0.1:1");
    next();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // rfind at 0 is a starts-with test.
    EXPECT_EQ(boxes.Texts()[0].rfind("Ошибка|", 0), 0u);
    EXPECT_GT(boxes.Texts()[0].size(), std::string("Ошибка|").size());  // the procedure's reason
    EXPECT_EQ(wizard.PageIndex(), 4);
    EXPECT_TRUE(wizard.isVisible());
    // Nothing was created: no id, and the count below is still the one box.
    EXPECT_EQ(wizard.NewBoxID(), 0);
    EXPECT_EQ(boxCount(), 1);

    // Answer queues the reply for the next box; No keeps the wizard open.
    boxes.Answer({QMessageBox::No});
    child<QPushButton>("btnCancel")->click();
    EXPECT_EQ(boxes.Texts().back(), "Вопрос|Выйти из мастера создания почтового ящика?");
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.PageIndex(), 4);
    boxes.Answer({QMessageBox::Yes});
    child<QPushButton>("btnCancel")->click();
    EXPECT_FALSE(wizard.isVisible());
    // Yes closes it as rejected, and no box was added.
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(boxCount(), 1);
}

}  // namespace
}  // namespace qb::ui
