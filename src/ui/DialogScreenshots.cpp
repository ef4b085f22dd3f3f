/*
 * Fills the main window's dispatch dialog with a fixed five-message listing, sets one receive and
 * one delete flag and saves a grab of it, then opens the grid layout wizard and grabs it from a
 * timer. TakeDialogScreenshots runs the dispatch picture first; the wizard call returns only once
 * the timer has closed the wizard. Both pictures go to the given directory under fixed file names.
 */
#include "ui/DialogScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "text/Cp1251.h"
#include "transport/ListingJob.h"
#include "transport/MailClient.h"
#include "ui/MainForm.h"
#include "ui/Screenshots.h"
#include "ui/boxes/DispatchList.h"
#include "ui/boxes/DispatchModel.h"
#include "ui/boxes/FrmDispatch.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/MessageList.h"

namespace qb::ui {

namespace {

// What a listing of five messages, two of them stored already, hands the window.
nlohmann::json sampleListing() {
    struct Row {
        int read;
        const char* from;
        const char* to;
        const char* subject;
    };
    const Row rows[] = {
        {1, "Иван Петров <ivan@example.ru>", "office@example.ru", "Счёт за октябрь"},
        {1, "noreply@bank.example.com", "office@example.ru", "Выписка по счёту"},
        {0, "Мария Сидорова <maria@example.ru>", "office@example.ru, boss@example.ru", "Отчёт о доставке"},
        {0, "news@shop.example.com", "office@example.ru", "Скидки недели"},
        {0, "support@hosting.example.net", "admin@example.ru", "Продление домена"},
    };
    nlohmann::json headers = nlohmann::json::array();
    int number = 1;
    // Messages are numbered from 1; receive and delete start cleared, and read 1 marks the two
    // messages stored already.
    for (const Row& r : rows)
        headers.push_back({{listing::kNumber, number++},
                           {listing::kRead, r.read},
                           {listing::kReceive, 0},
                           {listing::kDelete, 0},
                           {listing::kFromMail, W(r.from)},
                           {listing::kToMail, W(r.to)},
                           {listing::kSubject, W(r.subject)}});
    // The listing is an object whose kHeaders key holds the array of message rows.
    return {{listing::kHeaders, std::move(headers)}};
}

void takeDispatchShot(const QDir& dir, TmainForm& mainForm) {
    // A window without a client starts no listing when it shows.
    TfrmDispatch& dispatch = mainForm.DispatchDialog();
    dispatch.show();
    // ShowListing is handed the sample listing directly, so the picture does not depend on any
    // server.
    TMailClient client;
    dispatch.ShowListing(client, sampleListing());
    TDispatchList& list = dispatch.List();
    // Flags start cleared, so each toggle sets one: Receive on one message and Delete on the next;
    // index(2, 0) makes the third row current.
    list.Model().ToggleFlag(2, TDispatchFlag::Receive);
    list.Model().ToggleFlag(3, TDispatchFlag::Delete);
    list.setCurrentIndex(list.Model().index(2, 0));
    SaveGrab(dispatch, dir, "dispatch.png");
    // Hidden again so that it does not cover the main window for the wizard picture.
    dispatch.hide();
}

void takeGridWizardShot(const QDir& dir, TmainForm& mainForm) {
    // The wizard is modal: it is pictured and closed from inside its own loop.
    QTimer::singleShot(200, &mainForm, [&dir] {
        // When no modal window is active at that moment, no picture is saved.
        if (QWidget* wizard = QApplication::activeModalWidget()) {
            SaveGrab(*wizard, dir, "gridwizard.png");
            wizard->close();
        }
    });
    mainForm.Frame().List().ShowLayoutWizard();
}

}  // namespace

void TakeDialogScreenshots(const QDir& dir, TmainForm& mainForm) {
    takeDispatchShot(dir, mainForm);
    takeGridWizardShot(dir, mainForm);
}

}  // namespace qb::ui
