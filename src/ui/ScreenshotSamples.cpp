/*
 * Fills a store with two mailboxes and a set of raw messages for pictures of the mail views. In
 * one transaction, six messages are imported into the first mailbox's inbox: two plain older ones,
 * a KOI8-R one, a multipart one with two attachments, an HTML one, and a last plain one. The ids
 * of the three special messages are returned. Messages with ids below the KOI8-R one are then
 * marked read, and three folders are added under the inbox. Each step takes its own transaction.
 */
#include "ui/ScreenshotSamples.h"

#include <string>
#include <vector>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Cp1251.h"
#include "transport/MessageImport.h"

namespace qb::ui {

namespace {

// Turns each LF into CRLF: "a\nb" gives "a\r\nb". An existing "\r\n" would become "\r\r\n".
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The box comes from the ZOLT$PR_CREATEBOX procedure, and its EMAIL is set in the same
// transaction. The inner scope closes the select before the update.
std::int64_t createBox(db::Connection& db, const char* caption, const char* email) {
    db::Transaction tr(db);
    std::int64_t id = 0;
    {
        db::Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, 0)");
        q.SetText("caption", W(caption)).Execute();
        id = q.Field("ID").AsInt64();
    }
    db::Statement u(tr, "update ZOLT$BOXES set EMAIL = :email where ID = :id");
    u.SetText("email", email).SetInt("id", id).Execute();
    tr.Commit();
    return id;
}

// The folder id comes from the gen_zolt$folders_id generator and is returned.
std::int64_t addFolder(db::Connection& db, std::int64_t parent, const char* caption, int sorting) {
    db::Transaction tr(db);
    db::Statement q(tr,
                    "insert into ZOLT$FOLDERS (id, parent_id, CAPTION, SORTING) values "
                    "(gen_id(gen_zolt$folders_id, 1), :p, :c, :s) returning id");
    q.SetInt("p", parent).SetText("c", W(caption)).SetInt("s", sorting).Execute();
    const std::int64_t id = q.Field("ID").AsInt64();
    tr.Commit();
    return id;
}

// Runs a single statement in a transaction of its own.
void execute(db::Connection& db, const std::string& sql) {
    db::Transaction tr(db);
    db::ExecuteImmediate(tr, sql);
    tr.Commit();
}

// An HTML message with encoded header words, a remote image and a link.
const char* const kHtml =
    "From: =?utf-8?B?0JrQvtC80LDQvdC00LAg0L/RgNC+0LXQutGC0LA=?= <team@example.ru>\n"
    "To: anna@example.ru\n"
    "Subject: =?utf-8?B?0J3QvtCy0L7RgdGC0Lgg0L/RgNC+0LXQutGC0LA=?=\n"
    "Date: Mon, 14 Oct 2024 10:15:00 +0300\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<html><body><h2>Новости проекта</h2>\n"
    "<p>Добрый день, Анна!</p>\n"
    "<p>Сборка <b>1.4</b> готова к проверке. Список изменений:</p>\n"
    "<ul><li>быстрый поиск по теме и адресам;</li><li>папки с подсчётом писем;</li></ul>\n"
    "<p><img src=\"http://images.example.com/banner.png\" alt=\"[баннер]\"> "
    "<a href=\"https://example.ru/release\">Подробнее на сайте</a></p>\n"
    "</body></html>\n";

// A multipart message with a plain-text part and two small base64 attachments, a PDF and a PNG.
const char* const kAttachments =
    "From: Sergey Volkov <volkov@example.com>\n"
    "To: anna@example.ru, =?utf-8?B?0J/RkdGC0YAg0J/QtdGC0YDQvtCy?= <petrov@example.ru>\n"
    "Subject: Quarterly report\n"
    "Date: Fri, 11 Oct 2024 17:40:00 +0300\n"
    "Content-Type: multipart/mixed; boundary=\"sep\"\n"
    "\n"
    "--sep\n"
    "Content-Type: text/plain; charset=us-ascii\n"
    "\n"
    "Hello Anna,\n"
    "\n"
    "the quarterly report and the photos from the site are attached.\n"
    "\n"
    "Regards,\n"
    "Sergey\n"
    "--sep\n"
    "Content-Type: application/pdf; name=\"report-q3.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"report-q3.pdf\"\n"
    "\n"
    "JVBERi0xLjQKJcfsj6IKMSAwIG9iago8PC9UeXBlL0NhdGFsb2c+PgplbmRvYmoKdHJhaWxlcgo8PC9Sb290IDEgMCBSPj4KJSVFT0YK\n"
    "--sep\n"
    "Content-Type: image/png; name=\"site.PNG\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"site.PNG\"\n"
    "\n"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\n"
    "--sep--\n";

// The body in KOI8-R, as Russian mail often still comes.
std::string cyrillic() {
    return "From: =?koi8-r?B?68HUxdLJzsEg7c/Sz9rP18E=?= <morozova@example.ru>\n"
           "To: anna@example.ru\n"
           "Subject: =?koi8-r?B?8NLJx8zB28XOycUg0M8g08/XxdTVIM/UxMXMwQ==?=\n"
           "Date: Thu, 10 Oct 2024 09:05:00 +0300\n"
           "Content-Type: text/plain; charset=koi8-r\n"
           "Content-Transfer-Encoding: 8bit\n"
           "\n" +
           std::string("\xe1\xce\xce\xc1, \xc4\xcf\xc2\xd2\xcf\xc5 \xd5\xd4\xd2\xcf!\n\n"
                       "\xf0\xd2\xc9\xc7\xcc\xc1\xdb\xc1\xc0 \xce\xc1 \xcf\xc2\xc5\xc4 \xd7 \xd0\xd1\xd4\xce\xc9\xc3\xd5 "
                       "\xd7 13:00.\n\n\xe5\xcb\xc1\xd4\xc5\xd2\xc9\xce\xc1\n");
}

// A plain UTF-8 message sent 8-bit. Subject and body go in as given, so the subject may carry
// encoded words.
std::string simple(const char* from, const char* subject, const char* date, const char* body) {
    return std::string("From: ") + from + "\nTo: anna@example.ru\nSubject: " + subject + "\nDate: " + date +
           "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + body + "\n";
}

}  // namespace

TSampleMail FillSampleMail(db::Connection& db) {
    TSampleMail s;
    s.box = createBox(db, "Работа", "anna@example.ru");
    const std::int64_t home = createBox(db, "Домашний", "anna.home@example.com");
    db::Transaction tr(db);
    // Prepare must run before InboxId is read.
    TMessageImporter importer(tr, s.box);
    importer.Prepare();
    s.inbox = importer.InboxId();
    const std::vector<std::string> older = {
        simple("Bookkeeping <buh@example.ru>", "=?utf-8?B?0KHRh9GR0YIg4oSWIDQ1Mg==?=", "Tue, 8 Oct 2024 12:00:00 +0300",
               "Счёт во вложении."),
        simple("noreply@tickets.example.com", "Your ticket #8812 was updated", "Wed, 9 Oct 2024 08:30:00 +0300",
               "Status: resolved."),
    };
    TZOLTMessage m;
    int n = 0;
    // Each import gets a unique tag, "s1" to "s6", and returns the new message id. The same
    // message object `m` is reused for every import.
    for (const std::string& raw : older) importer.Import(crlf(raw), "s" + std::to_string(++n), m);
    s.cyrillicMessage = importer.Import(crlf(cyrillic()), "s" + std::to_string(++n), m);
    s.attachmentMessage = importer.Import(crlf(kAttachments), "s" + std::to_string(++n), m);
    s.htmlMessage = importer.Import(crlf(kHtml), "s" + std::to_string(++n), m);
    importer.Import(crlf(simple("Ivan Petrov <ivan@example.ru>", "Lunch on Friday?", "Mon, 14 Oct 2024 11:02:00 +0300",
                                "Shall we?")),
                    "s" + std::to_string(++n), m);
    tr.Commit();
    // The SQL marks every message in the store with an id below the KOI8-R one, whatever its
    // mailbox. With ids rising in import order, these are the two older messages.
    execute(db, "update ZOLT$MESSAGES set READFLAG = 1 where id <= " + std::to_string(s.cyrillicMessage - 1));

    // "Москва" goes under "Клиенты", and "Рассылки" sorts after "Клиенты".
    const std::int64_t clients = addFolder(db, s.inbox, "Клиенты", 0);
    addFolder(db, clients, "Москва", 0);
    addFolder(db, s.inbox, "Рассылки", 1);
    (void)home;
    return s;
}

}  // namespace qb::ui
