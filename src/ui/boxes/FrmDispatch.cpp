/*
 * Builds the dispatcher window and drives its listings. The menu bar, tool bar and list sit in one
 * layout, and the waiting panel floats above them. Showing the window starts a listing through the
 * client. The client's callbacks, installed by SetClient, come back to ListingStarted,
 * ListingFinished and ShowListing, which switch the waiting state and load the rows. running_
 * counts the listings not yet answered, and restartPending_ makes the window ignore a leftover
 * listing's callbacks until that listing's result arrives. Every flag menu item ends in ApplyFlag,
 * and a click on a flag cell toggles that one cell.
 */
#include "ui/boxes/FrmDispatch.h"

#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "transport/ListingJob.h"
#include "transport/MailClient.h"
#include "ui/base/QtText.h"
#include "ui/boxes/DispatchList.h"
#include "ui/boxes/DispatchModel.h"
#include "ui/boxes/WaitingPanel.h"

namespace qb::ui {

namespace {

struct FlagItem {
    TDispatchFlag flag;
    const char* caption;
    const char* name;
    Qt::Key shortcut;
};

// This order is the order of the items in each flag menu. The keys are given only to the items
// under "Выбранное".
constexpr FlagItem kFlagItems[] = {
    {TDispatchFlag::Read, "Прочитать", "Read", Qt::Key_Z},
    {TDispatchFlag::Receive, "Получить", "Receive", Qt::Key_X},
    {TDispatchFlag::Delete, "Удалить", "Delete", Qt::Key_C},
};

}  // namespace

TfrmDispatch::TfrmDispatch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDispatch"));
    setWindowTitle(U("Диспетчер писем"));
    resize(1000, 560);

    mmMain = new QMenuBar(this);
    mmMain->setObjectName(QStringLiteral("mmMain"));
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    btnGet = new QToolButton(tbMain);
    btnGet->setObjectName(QStringLiteral("btnGet"));
    btnGet->setText(U("Получить"));
    btnGet->setToolTip(U("Начать передачу"));
    tbMain->addWidget(btnGet);
    buildMenus();

    vtList = new TDispatchList(this);
    connect(vtList, &TDispatchList::flagClicked, this,
            [this](int row, TDispatchFlag flag) { vtList->Model().ToggleFlag(row, flag); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mmMain);
    layout->addWidget(tbMain);
    layout->addWidget(vtList, 1);

    // Above the list, outside the layout: the window centres it itself.
    pnlWait = new TWaitingPanel(U("Получение списка писем..."), this);
    // Hidden until a listing begins.
    pnlWait->hide();
}

// Clears the callbacks on the client, so the client cannot call into a destroyed window.
TfrmDispatch::~TfrmDispatch() { SetClient(nullptr); }

void TfrmDispatch::buildMenus() {
    miMessage = mmMain->addMenu(U("&Письмо"));
    miMessage->setObjectName(QStringLiteral("miMessage"));
    QAction* start = miMessage->addAction(U("Начать передачу"));
    start->setObjectName(QStringLiteral("miStartTransfer"));

    miSelected = mmMain->addMenu(U("&Выбранное"));
    miSelected->setObjectName(QStringLiteral("miSelected"));
    // "Выбранное" only sets flags, acts on the selected rows and has the keys Z, X and C.
    // "Глобальное" both sets and clears, acts on every row and has no keys.
    flagMenu(miSelected, "Установить флаг", "miSelectedSet", 1, false, true);

    miGlobal = mmMain->addMenu(U("&Глобальное"));
    miGlobal->setObjectName(QStringLiteral("miGlobal"));
    flagMenu(miGlobal, "Установить флаг", "miGlobalSet", 1, true, false);
    flagMenu(miGlobal, "Снять флаг", "miGlobalClear", 0, true, false);
}

QMenu* TfrmDispatch::flagMenu(QMenu* parent, const char* caption, const char* name, uint8_t value, bool allRows,
                              bool shortcuts) {
    QMenu* menu = parent->addMenu(U(caption));
    menu->setObjectName(QString::fromLatin1(name));
    for (const FlagItem& item : kFlagItems) {
        QAction* action = menu->addAction(U(item.caption));
        // The object names join the menu's name and the item's name, e.g. "miSelectedSet" and
        // "Read" give "miSelectedSetRead".
        action->setObjectName(QString::fromLatin1(name) + QString::fromLatin1(item.name));
        if (shortcuts) {
            action->setShortcut(QKeySequence(item.shortcut));
            // The menu bar's actions are the window's: the keys work while the list has the focus.
            addAction(action);
        }
        const TDispatchFlag flag = item.flag;
        // flag, value and allRows are copied into the lambda, because item and the arguments go
        // out of scope when the loop ends.
        connect(action, &QAction::triggered, this, [this, flag, value, allRows] { ApplyFlag(flag, value, allRows); });
    }
    return menu;
}

void TfrmDispatch::SetClient(TMailClient* client) {
    // The old client's callbacks are cleared first, so a client no longer in use stops reaching
    // this window. The window does not own the client.
    if (client_) {
        client_->OnListingStart = nullptr;
        client_->OnListingFinish = nullptr;
        client_->OnListing = nullptr;
    }
    client_ = client;
    if (!client_) return;
    client_->OnListingStart = [this](TMailClient& sender) { ListingStarted(sender); };
    client_->OnListingFinish = [this](TMailClient& sender) { ListingFinished(sender); };
    client_->OnListing = [this](TMailClient& sender, const nlohmann::json& result) { ShowListing(sender, result); };
}

const std::vector<TDispatchData>& TfrmDispatch::Rows() const { return vtList->Model().Rows(); }

void TfrmDispatch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreWaitingPanel();
    // A listing from before the last hide is still out. Example: the window is shown and running_
    // becomes 1; the window is hidden and Cancel is called; the window is shown again,
    // restartPending_ is set and the rows are cleared at once. That listing's ListingStarted and
    // ListingFinished are then ignored, and its result starts the new listing.
    if (running_ > 0) {
        restartPending_ = true;
        beginListing();
        return;
    }
    startListing();
}

void TfrmDispatch::hideEvent(QHideEvent* event) {
    // Only a listing of this window is cancelled: the client may run other jobs.
    if (running_ > 0 && client_) client_->Cancel();
    QDialog::hideEvent(event);
}

void TfrmDispatch::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centreWaitingPanel();
}

void TfrmDispatch::centreWaitingPanel() {
    const int topBar = mmMain->height() + tbMain->height();
    // Example: a 1000 x 560 window, a 300 x 56 panel and bars 50 high together put the panel at
    // (350, 202).
    pnlWait->move(width() / 2 - pnlWait->width() / 2, height() / 2 - pnlWait->height() / 2 - topBar);
}

void TfrmDispatch::startListing() {
    if (!client_) return;
    // The listing is counted before the call, so Listing() is true from the start.
    ++running_;
    client_->StartListing();
}

void TfrmDispatch::setListingState(bool listing) {
    // Disabling each menu's own action greys the whole menu in the bar.
    for (QMenu* menu : {miMessage, miSelected, miGlobal}) menu->menuAction()->setEnabled(!listing);
    vtList->setEnabled(!listing);
    btnGet->setEnabled(!listing);
    if (listing) {
        pnlWait->StartAnimation();
        pnlWait->show();
        pnlWait->raise();
    } else {
        pnlWait->StopAnimation();
        pnlWait->hide();
    }
}

void TfrmDispatch::beginListing() {
    // Clearing first means a dropped or failed listing leaves an empty list rather than the old
    // rows.
    vtList->Model().Clear();
    setListingState(true);
}

void TfrmDispatch::endListing() { setListingState(false); }

void TfrmDispatch::ListingStarted(TMailClient&) {
    if (!restartPending_) beginListing();
}

void TfrmDispatch::ListingFinished(TMailClient&) {
    if (!restartPending_) endListing();
}

void TfrmDispatch::ShowListing(TMailClient&, const nlohmann::json& result) {
    // The guard keeps a result the window did not count from driving running_ below zero.
    if (running_ > 0) --running_;
    if (restartPending_) {
        // The result of a listing cancelled by an earlier close: the new one starts now.
        if (running_ > 0) return;
        restartPending_ = false;
        // If the window was hidden again in the meantime, no listing starts and the waiting state
        // is just left.
        if (isVisible())
            startListing();
        else
            endListing();
        return;
    }
    // A result that is not an object carrying the headers key leaves the list empty, as
    // beginListing cleared it.
    if (result.is_object() && result.contains(listing::kHeaders)) vtList->Model().SetRows(DispatchRowsOf(result));
    if (running_ == 0) emit listingEnded();
}

void TfrmDispatch::ApplyFlag(TDispatchFlag flag, uint8_t value, bool allRows) {
    TDispatchModel& model = vtList->Model();
    if (allRows)
        model.SetFlagOnAll(flag, value);
    else
        model.SetFlag(flag, value, vtList->SelectedRows());
}

}  // namespace qb::ui
