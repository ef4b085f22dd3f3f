// The mailbox properties dialog over a real store; "Тест" against the loopback Dovecot.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServers.h"
#include "support/TestStore.h"
#include "support/ui/MessageBoxes.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "ui/base/QtText.h"
#include "ui/boxes/BoxTransportPage.h"
#include "ui/boxes/FrmMailBoxParams.h"

namespace qb::ui {
namespace {

// Each test starts from a box made as the wizard leaves it, with the dialog bound to that box and
// shown. Widgets are reached by their object names.
class MailBoxParamsTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // As the wizard leaves it: IMAP chosen, the receiving port not yet edited.
        TMailBox box(db);
        box.CAPTION = W("Рабочий");
        box.EMAIL = "dialog1@example.test";
        TServerSettings s;
        s.POP3Host = "127.0.0.1";
        s.User = "dialog1";
        s.Password = "pw-dialog1";
        // Protocol 1 is the one rbImap reflects, as the load check shows.
        s.Protocol = 1;
        // The receiving port is left as the new box renders it. The dialog shows it as 110 even
        // with IMAP chosen.
        box.SERVERINI = s.RenderForNewBox();
        std::string error;
        boxId = box.CreateBox(error);
        // CreateBox returns 0 when it fails, with the reason in `error`.
        ASSERT_NE(boxId, 0);
        dialog.SetBoxID(boxId);
        dialog.SetDataBase(&db);
        dialog.SetTransport({}, test::ServerVar("QB_TEST_CA"));
        dialog.show();
    }
    void TearDown() override { dialog.hide(); }

    template <class W>
    W* child(const char* name) {
        // A missing widget fails the expectation but still returns null, so the caller crashes
        // instead of going on silently.
        auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    std::string text(const char* name) { return edit(name)->text().toStdString(); }
    // Reads the stored SERVERINI straight from the table and decrypts it, so tests see exactly
    // what was saved, not what the dialog shows.
    std::string storedIni() {
        db::Transaction tr(db);
        db::Statement q(tr, "select SERVERINI from ZOLT$BOXES where id = :id");
        q.SetInt("id", boxId).Execute();
        return DecryptText(q.Field(0u).AsText());
    }
    // Each "Тест" click ends in one message box. The wait lasts until the count is one more than
    // before.
    void runTest(size_t boxesBefore) {
        child<QPushButton>("btnTest")->click();
        boxes.WaitFor(boxesBefore + 1);
    }

    int64_t boxId = 0;
    TfrmMailBoxParams dialog;
    test::MessageBoxes boxes;
};

TEST_F(MailBoxParamsTest, LoadsEditsAndSavesDroppingConnTypeAndKeepingPortsAsTyped) {
    EXPECT_EQ(dialog.windowTitle(), U("Свойства почтового ящика"));
    auto* sections = child<QListWidget>("lbSections");
    ASSERT_EQ(sections->count(), 3);
    EXPECT_EQ(sections->item(1)->text(), U("Транспорт"));
    EXPECT_EQ(child<QStackedWidget>("pcParams")->currentIndex(), 0);
    // Pages are visited in reverse order. Each list row selects the page of the same index, and no
    // control on any page may lack a name.
    for (int row : {2, 1, 0}) {
        sections->setCurrentRow(row);
        EXPECT_EQ(child<QStackedWidget>("pcParams")->currentIndex(), row);
        EXPECT_EQ(test::UnnamedControls(&dialog), std::vector<std::string>{}) << row;
    }

    EXPECT_EQ(text("edCaption"), "Рабочий");
    EXPECT_EQ(text("edPop3Port"), "110");
    EXPECT_EQ(text("edSmtpPort"), "25");
    EXPECT_EQ(text("edTimeout"), "60");
    EXPECT_TRUE(child<QRadioButton>("rbImap")->isChecked());
    EXPECT_FALSE(child<QPushButton>("btnApply")->isEnabled());
    EXPECT_FALSE(dialog.Modified());

    // A port with a space is kept as typed, as the "SMTPPort=2 5" check shows.
    edit("edSmtpPort")->setText(QStringLiteral("2 5"));
    edit("edPop3Port")->setText(QStringLiteral("993"));
    child<QCheckBox>("cbPop3FullSsl")->setChecked(true);
    child<QPlainTextEdit>("edSignature")->setPlainText(U("С уважением,\nИван"));
    EXPECT_TRUE(child<QPushButton>("btnApply")->isEnabled());
    // Apply saves, disables itself and leaves the dialog open.
    child<QPushButton>("btnApply")->click();
    EXPECT_FALSE(child<QPushButton>("btnApply")->isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    const std::string ini = storedIni();
    EXPECT_EQ(ini.find("POP3ConnType"), std::string::npos);
    EXPECT_NE(ini.find("SMTPPort=2 5\r\n"), std::string::npos) << ini;
    // The receiving port and both SSL keys are stored next to each other, in this order, with CRLF
    // line ends.
    EXPECT_NE(ini.find("POP3Port=993\r\nPOP3AutoTLS=0\r\nPOP3FullSSL=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DelMail=0\r\n"), std::string::npos) << ini;
    // The signature's line break is stored as CRLF.
    EXPECT_EQ(TBoxProperties::Load(db, boxId).Signature, W("С уважением,\r\nИван"));

    // "Отмена" keeps the store as it was; the next show loads again.
    edit("edCaption")->setText(QStringLiteral("changed"));
    child<QCheckBox>("cbDelMail")->setChecked(true);
    // Cancel drops the caption and DelMail edits. The next show reloads from the store and so
    // still shows the SMTP port saved by Apply.
    child<QPushButton>("btnCancel")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TBoxProperties::Load(db, boxId).Caption, W("Рабочий"));
    dialog.show();
    EXPECT_EQ(text("edCaption"), "Рабочий");
    EXPECT_EQ(text("edSmtpPort"), "2 5");
    EXPECT_FALSE(child<QCheckBox>("cbDelMail")->isChecked());

    child<QCheckBox>("cbDelMail")->setChecked(true);
    child<QCheckBox>("cbAllowUntrusted")->setChecked(true);
    // OK saves the new checkboxes and accepts the dialog without any message box.
    child<QPushButton>("btnOk")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TServerSettings saved = TBoxProperties::Load(db, boxId).Server;
    EXPECT_TRUE(saved.DelMail);
    EXPECT_TRUE(saved.AllowUntrustedCert);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(MailBoxParamsTest, PresetsSetTheServersButNotTheAccount) {
    auto* page = dialog.findChild<TBoxTransportPage*>();
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < TBoxTransportPage::PresetCount(); ++i) {
        // The box is reloaded before each preset, so no preset inherits another's values.
        dialog.LoadBox();
        page->ApplyPreset(i);
        TServerSettings s;
        page->Read(s);
        // Presets alternate: even ones are IMAP on 993, odd ones POP3 on 995. All of them use SMTP
        // on 465 over full SSL.
        const bool imap = i % 2 == 0;
        EXPECT_EQ(s.SMTPPort, "465") << i;
        EXPECT_TRUE(s.SMTPFullSSL && s.POP3FullSSL) << i;
        EXPECT_EQ(s.POP3Port, imap ? "993" : "995") << i;
        EXPECT_EQ(s.Protocol, imap ? 1 : 0) << i;
        EXPECT_NE(s.SMTPHost.find("smtp."), std::string::npos) << i;
        // User and password stay as stored: presets set only the servers.
        EXPECT_EQ(s.User, "dialog1");
        EXPECT_EQ(s.Password, "pw-dialog1");
        EXPECT_TRUE(dialog.Modified()) << i;
    }
    EXPECT_EQ(child<QComboBox>("cbPresets")->count(), 6);
}

TEST_F(MailBoxParamsTest, TestLogsInWithTheValuesOnThePageAndSavesNothing) {
    // A snapshot of the stored settings, compared at the end to show that "Тест" saves nothing.
    const std::string before = storedIni();
    // The stored port (110) is wrong for IMAP; the page's value is used.
    edit("edPop3Port")->setText(ToQ(test::ServerVar("QB_IMAP_PORT")));
    child<QCheckBox>("cbPop3Tls")->setChecked(true);
    // Four runs in turn: a good login, a wrong password, a timeout that is not a number, and port
    // 1, which can't connect.
    runTest(0);
    edit("edPassword")->setText(QStringLiteral("wrong"));
    runTest(1);
    edit("edTimeout")->setText(QStringLiteral("x"));
    runTest(2);
    edit("edTimeout")->setText(QStringLiteral("10"));
    edit("edPop3Port")->setText(QStringLiteral("1"));
    runTest(3);
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Информация|Успех!");
    EXPECT_EQ(texts[1], "Ошибка|Ошибка (сервер отказал во входе)");
    EXPECT_EQ(texts[2], "Ошибка|'x' - недопустимое целое значение");
    // rfind at position 0 tests for a prefix. The failure reason for port 1 depends on the system,
    // so the test only requires that it is not empty.
    EXPECT_EQ(texts[3].rfind("Ошибка|Ошибка (", 0), 0u);
    EXPECT_GT(texts[3].size(), std::string("Ошибка|Ошибка ()").size()) << texts[3];
    EXPECT_EQ(storedIni(), before);
}

TEST_F(MailBoxParamsTest, TheBlankLabelRevealsThePassword) {
    EXPECT_EQ(edit("edPassword")->echoMode(), QLineEdit::Password);
    dialog.findChild<QListWidget*>(QStringLiteral("lbSections"))->setCurrentRow(1);
    // A click on lblShowPassword switches the edit to plain echo and does not count as a change to
    // the box.
    QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("lblShowPassword")), Qt::LeftButton);
    EXPECT_EQ(edit("edPassword")->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(dialog.Modified());
}

}  // namespace
}  // namespace qb::ui
