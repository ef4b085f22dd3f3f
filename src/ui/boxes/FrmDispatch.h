#pragma once
// TfrmDispatch, "Диспетчер писем": what lies on a mailbox's POP3 server, one row per
// message with its number, sender, recipients and subject read from the headers alone,
// and three flags the user sets ("Прочитано", "Получить", "Удалить"). The flags live only
// in the window; "Получить" and "Начать передачу" start nothing.
//
// The window is made once and kept. The caller points the mail client at the mailbox
// and gives it with SetClient, which sets the client's three listing events to this
// window; each showing lists the server again (StartListing), and hiding the window
// cancels a listing under way. A listing the window started before it was last hidden
// still winds down when it is shown again: the new one starts when the old one has
// delivered its result, which the window then drops.
//
// The window must outlive the listings of its client (the frame waits for its client's
// jobs before the windows go).

#include <QDialog>

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "transport/DispatchData.h"

class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace qb {
class TMailClient;
}

namespace qb::ui {

class TDispatchList;
class TWaitingPanel;

class TfrmDispatch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDispatch(QWidget* parent = nullptr);
    ~TfrmDispatch() override;

    void SetClient(TMailClient* client);

    // The client's listing events, on the UI thread.
    void ListingStarted(TMailClient& sender);
    void ListingFinished(TMailClient& sender);
    void ShowListing(TMailClient& sender, const nlohmann::json& result);

    // Sets the flag to `value` on the selected rows, or on every row.
    void ApplyFlag(TDispatchFlag flag, uint8_t value, bool allRows);

    TDispatchList& List() const { return *vtList; }
    const std::vector<TDispatchData>& Rows() const;
    TWaitingPanel& WaitingPanel() const { return *pnlWait; }
    // A listing this window started has not delivered its result yet.
    bool Listing() const { return running_ > 0; }

signals:
    // The window's listings have all ended and the last one's rows are shown.
    void listingEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    QMenu* flagMenu(QMenu* parent, const char* caption, const char* name, uint8_t value, bool allRows,
                    bool shortcuts);
    void startListing();
    // The waiting state: menus, list and button refused, the waiting panel turning.
    void setListingState(bool listing);
    void beginListing();
    void endListing();
    void centreWaitingPanel();

    TMailClient* client_ = nullptr;
    int running_ = 0;            // listings started and not yet ended
    bool restartPending_ = false;  // shown again while an earlier listing winds down

    QMenuBar* mmMain;
    QMenu* miMessage;
    QMenu* miSelected;
    QMenu* miGlobal;
    QToolBar* tbMain;
    QToolButton* btnGet;
    TDispatchList* vtList;
    TWaitingPanel* pnlWait;
};

}  // namespace qb::ui
