#pragma once
// The message list as a lazy Qt model over TMessagePager: the first page is read when
// the list opens, later pages when the view scrolls to them (canFetchMore/fetchMore).
// Unread rows are bold; the ATTCHS column shows a clip for a message with attachments.
// Sorting by a header re-runs the query in the store.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QIcon>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "mail/MessageList.h"

namespace qb::db {
class Connection;
}

namespace qb::ui {

// The drag payload of message rows: their ids (decimal, one per line).
QString MessageIdsMimeType();

// Column facts of the grid: its caption and whether it shows at start.
struct TMessageColumnInfo {
    const char* caption;  // UTF-8
    bool visible;
    int width;
};
const TMessageColumnInfo& MessageColumnInfo(int column);

class TMessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read at a time.
    static constexpr std::size_t kPageSize = 200;

    explicit TMessageListModel(QObject* parent = nullptr);
    ~TMessageListModel() override;

    void SetDataBase(db::Connection* connection);
    // (Re)opens the list with the query and reads its first page. Errors reach the
    // caller; the list is then empty.
    void Open(const mail::TMessageQuery& query);
    // Opens the present query again.
    void Reopen();
    void Clear();
    const mail::TMessageQuery& Query() const { return query_; }

    const mail::TMessageRow* Row(int row) const;
    // The row of a message among those read so far, reading further pages until it is
    // found or `readAtMost` rows are read; -1 when not found.
    int FindRow(std::int64_t id, int readAtMost);
    // Marks a row as read in place (after the store was told).
    void SetRead(int row);

    // Per-column font and background from the saved layout (empty: the grid's).
    void SetColumnStyle(int column, const std::optional<QFont>& font, const QColor& background);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    // A page could not be read (the text is Windows-1251).
    void readFailed(const QString& text);

private:
    QVariant display(const mail::TMessageRow& r, int column) const;

    db::Connection* db_ = nullptr;
    std::unique_ptr<mail::TMessagePager> pager_;
    mail::TMessageQuery query_;
    std::vector<mail::TMessageRow> rows_;
    struct ColumnStyle {
        std::optional<QFont> font;
        QColor background;
    };
    std::array<ColumnStyle, mail::kMessageColumnCount> styles_;
    QIcon attachmentIcon_;
};

}  // namespace qb::ui
