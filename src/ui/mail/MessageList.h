#pragma once
// The message list pane: the grid (dxdbgrdDBGRID) of the current folder's messages over
// TMessageListModel, with its context menu, its layout kept in settings.ini, and the
// 200 ms timer (tmMessage) after which the focused message is previewed. The pane asks
// the frame to act through its signals.

#include <QTableView>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "mail/GridLayout.h"
#include "mail/MessageList.h"

class QMenu;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TMessageListModel;

class TMessageListPane : public QTableView {
    Q_OBJECT
public:
    explicit TMessageListPane(QWidget* parent = nullptr);

    TMessageListModel& Model() const { return *model_; }
    void SetDataBase(db::Connection* connection);

    // OpenMessages: the current folder's list, newest first, without a search.
    void OpenMessages(std::int64_t folderId);
    // The same folder filtered by the quick search (an empty text shows every row).
    void QuickSearch(const std::string& text);
    // ReopenMessages: the present statement again.
    void ReopenMessages();
    // refreshData: reopens and puts the focus back on the row that had it.
    void refreshData();
    void Clear();

    // The focused row's message; nullptr without one.
    const mail::TMessageRow* FocusedRow() const;
    // Ids of the selected rows in the order they were selected.
    std::vector<std::int64_t> SelectedIds() const;

    // settings.ini of the layout; empty: no layout is kept.
    void SetLayoutPath(const std::string& path) { layoutPath_ = path; }
    // Loads the saved layout ("mails") when settings.ini exists.
    void RestoreLayout();
    void SaveLayout();
    // The grid layout wizard (which columns show, their order and widths), then SaveLayout.
    void ShowLayoutWizard();

    QTimer& MessageTimer() { return tmMessage_; }
    QMenu* ContextMenu() const { return pmMessages_; }

signals:
    // tmMessage fired: preview the focused row.
    void previewRequested();
    void markSelectedReadRequested();
    void deleteSelectedRequested();
    // A double click on a row.
    void rowActivated();
    // A list statement failed (Windows-1251 text as a QString).
    void listFailed(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    mail::TGridLayout currentLayout() const;
    void applyLayout(const mail::TGridLayout& layout);
    mail::TGridLayout defaultLayout() const;
    void openQuery(const mail::TMessageQuery& query);

    TMessageListModel* model_;
    QTimer tmMessage_;
    QMenu* pmMessages_;
    std::string layoutPath_;
    bool restoring_ = false;
};

}  // namespace qb::ui
