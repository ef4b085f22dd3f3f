/*
 * Holds the message rows read from the pager, kPageSize at a time, and serves them to the view by
 * column and role. Open resets the model and reads the first page; fetchMore appends further pages
 * when the view asks, and FindRow reads on until a message turns up. Column facts live in
 * kColumns, per-column font and background in styles_, set from the pane's layout, and dragged
 * rows carry their ids as text under MessageIdsMimeType. Errors of Open reach the caller, while
 * those of fetchMore and sort come out as readFailed.
 */
#include "ui/mail/MessageListModel.h"

#include <QDateTime>
#include <QMimeData>

#include <cstdio>

#include "db/Connection.h"
#include "text/DateTime.h"
#include "ui/base/QtText.h"
#include "ui/mail/MailIcons.h"

namespace qb::ui {

namespace {

// Indexed by logical column; each entry is caption, shown at start, and starting width in pixels.
const TMessageColumnInfo kColumns[mail::kMessageColumnCount] = {
    {"№", true, 60},           {"Пользователь", false, 60}, {"Папка", true, 50},   {"Статус", true, 50},
    {"От", true, 200},         {"Кому", true, 160},         {"Тема", true, 280},   {"Получено", true, 120},
    {"Дата", true, 120},       {"Размер", true, 70},        {"Текст", true, 60},   {"Исходный текст", true, 60},
    {"Записано", true, 120},   {"Message-ID", true, 120},   {"UIDL", true, 100},   {"Ящик", false, 50},
    {"Вложения", false, 30},   {"Прочитано", true, 40},
};

// dd.MM.yyyy HH:mm, written directly: the list formats several dates per painted row.
QString dateText(TDateTime value) {
    // A zero date shows as an empty cell.
    if (value == 0) return {};
    const DateTimeParts p = DecodeDateTime(value);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", p.day, p.month, p.year, p.hour, p.minute);
    // The formatted text holds only digits, dots, spaces and colons, so Latin-1 reads it as it is.
    return QString::fromLatin1(text, n);
}

// TOEMAIL holds one recipient per line; the list shows them on one line.
QString recipients(const std::string& lines) {
    std::string joined;
    std::size_t at = 0;
    // Lines split at CR or LF; the empty piece between CR and LF and any blank line are skipped,
    // and each line is trimmed of spaces and tabs, e.g. "a@x\r\n  b@y \r\n" gives "a@x, b@y".
    while (at < lines.size()) {
        std::size_t end = lines.find_first_of("\r\n", at);
        if (end == std::string::npos) end = lines.size();
        std::string_view line(lines.data() + at, end - at);
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
            if (!joined.empty()) joined += ", ";
            joined += line;
        }
        at = end + 1;
    }
    return ToQ(joined);
}

}  // namespace

QString MessageIdsMimeType() { return QStringLiteral("application/x-quillbay-message-ids"); }

// No range check: column must be 0 to kMessageColumnCount - 1.
const TMessageColumnInfo& MessageColumnInfo(int column) { return kColumns[column]; }

// The clip is drawn once: the view asks for it for every painted cell of the column.
TMessageListModel::TMessageListModel(QObject* parent)
    : QAbstractTableModel(parent), attachmentIcon_(AttachmentIcon()) {}

TMessageListModel::~TMessageListModel() = default;

void TMessageListModel::SetDataBase(db::Connection* connection) {
    // Clear closes the old pager before it is replaced; a null connection leaves no pager, so Open
    // then gives an empty list without error.
    Clear();
    db_ = connection;
    pager_ = connection ? std::make_unique<mail::TMessagePager>(*connection) : nullptr;
}

void TMessageListModel::Open(const mail::TMessageQuery& query) {
    beginResetModel();
    // query_ takes the new query even when reading fails, so Reopen and sort start from it.
    query_ = query;
    rows_.clear();
    // beginResetModel and endResetModel must come as a pair, so a failure is held, the reset
    // finished on an empty list, and only then rethrown.
    std::exception_ptr error;
    if (pager_) {
        try {
            pager_->Open(query);
            rows_ = pager_->Fetch(kPageSize);
        } catch (...) {
            rows_.clear();
            error = std::current_exception();
        }
    }
    endResetModel();
    if (error) std::rethrow_exception(error);
}

void TMessageListModel::Reopen() { Open(query_); }

void TMessageListModel::Clear() {
    beginResetModel();
    if (pager_) pager_->Close();
    rows_.clear();
    // The chosen sort outlives the folder.
    mail::TMessageQuery keep;
    keep.sortColumn = query_.sortColumn;
    keep.descending = query_.descending;
    // Every other field, the folder and the search among them, goes back to its default.
    query_ = keep;
    endResetModel();
}

const mail::TMessageRow* TMessageListModel::Row(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(row)] : nullptr;
}

int TMessageListModel::FindRow(std::int64_t id, int readAtMost) {
    // Walks the rows read so far; at their end it reads one more page unless readAtMost rows are
    // already read or the pager has no more.
    for (size_t i = 0;; ++i) {
        if (i == rows_.size()) {
            if (static_cast<int>(rows_.size()) >= readAtMost || !canFetchMore({})) return -1;
            fetchMore({});
            // A page that added nothing, empty or failed, ends the search.
            if (i == rows_.size()) return -1;
        }
        if (rows_[i].ID == id) return static_cast<int>(i);
    }
}

void TMessageListModel::SetRead(int row) {
    if (!Row(row)) return;
    rows_[static_cast<size_t>(row)].ReadFlag = 1;
    // The whole row is repainted because the bold of unread rows applies to every column.
    emit dataChanged(index(row, 0), index(row, mail::kMessageColumnCount - 1));
}

void TMessageListModel::SetColumnStyle(int column, const std::optional<QFont>& font, const QColor& background) {
    if (column < 0 || column >= mail::kMessageColumnCount) return;
    styles_[static_cast<size_t>(column)] = {font, background};
    // Only the changed column is repainted, and only when there are rows.
    if (!rows_.empty()) emit dataChanged(index(0, column), index(static_cast<int>(rows_.size()) - 1, column));
}

int TMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TMessageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mail::kMessageColumnCount;
}

QVariant TMessageListModel::display(const mail::TMessageRow& r, int column) const {
    using namespace mail;
    switch (column) {
        case kColID: return QVariant::fromValue<qlonglong>(r.ID);
        case kColUserID: return QVariant::fromValue<qlonglong>(r.UserID);
        case kColFolderID: return QVariant::fromValue<qlonglong>(r.FolderID);
        case kColStatus: return r.Status;
        case kColFromEmail: return ToQ(r.FromEmail);
        case kColToEmail: return recipients(r.ToEmail);
        case kColSubj: return ToQ(r.Subj);
        case kColRecvDT: return dateText(r.RecvDT);
        case kColCreateDT: return dateText(r.CreateDT);
        case kColMsgSize: return QVariant::fromValue<qlonglong>(r.MsgSize);
        case kColInsertDT: return dateText(r.InsertDT);
        case kColMsgID: return ToQ(r.MsgID);
        case kColMsgUIDL: return ToQ(r.MsgUIDL);
        case kColBoxID: return QVariant::fromValue<qlonglong>(r.BoxID);
        case kColReadFlag: return r.ReadFlag;
        default: return {};  // MSGBODY and LINES are never read for the list; ATTCHS is a picture
    }
}

QVariant TMessageListModel::data(const QModelIndex& index, int role) const {
    const mail::TMessageRow* r = Row(index.row());
    // Rows not read yet and columns outside the table give nothing for any role.
    if (!r || index.column() < 0 || index.column() >= mail::kMessageColumnCount) return {};
    const ColumnStyle& style = styles_[static_cast<size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole: return display(*r, index.column());
        case Qt::AccessibleTextRole:
            // The attachments column shows only a picture, so screen readers get a text instead,
            // or nothing without attachments.
            if (index.column() == mail::kColAttchs) return r->Attchs == 1 ? U("есть вложения") : QString();
            return display(*r, index.column()).toString();
        case Qt::DecorationRole:
            if (index.column() == mail::kColAttchs && r->Attchs == 1) return attachmentIcon_;
            return {};
        case Qt::FontRole: {
            // Unread rows are bold in the column's own font or the default one; a read row in a
            // column without its own font gets no value, so the grid's font applies.
            QFont font = style.font.value_or(QFont());
            if (r->ReadFlag == 0) font.setBold(true);
            if (!style.font && r->ReadFlag != 0) return {};
            return font;
        }
        case Qt::BackgroundRole:
            // An invalid background means none was set, and the cell keeps the view's colour.
            if (style.background.isValid()) return style.background;
            return {};
        // The message id, whichever column is asked.
        case Qt::UserRole: return QVariant::fromValue<qlonglong>(r->ID);
        default: return {};
    }
}

QVariant TMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= mail::kMessageColumnCount) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return U(kColumns[section].caption);
    // The attachments header shows the clip as well.
    if (role == Qt::DecorationRole && section == mail::kColAttchs) return attachmentIcon_;
    return {};
}

Qt::ItemFlags TMessageListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every cell can be selected and dragged, none edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool TMessageListModel::canFetchMore(const QModelIndex& parent) const {
    // Only the root has rows to fetch, and only while a pager exists and is not at its end.
    return !parent.isValid() && pager_ && !pager_->AtEnd();
}

void TMessageListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<mail::TMessageRow> more;
    try {
        more = pager_->Fetch(kPageSize);
    } catch (const std::exception& e) {
        // A failed page closes the pager, keeps the rows read so far and reports the error as a
        // signal, since the view is the caller.
        pager_->Close();
        emit readFailed(ToQ(e.what()));
        return;
    }
    if (more.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // New rows follow the old ones; e.g. 200 rows plus a page of 150 inserts rows 200 to 349.
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
}

void TMessageListModel::sort(int column, Qt::SortOrder order) {
    mail::TMessageQuery q = query_;
    q.sortColumn = column;
    q.descending = order == Qt::DescendingOrder;
    // Asking for the present order again reads nothing.
    if (q.sortColumn == query_.sortColumn && q.descending == query_.descending) return;
    // With folder id 0 the new order is only stored, for the next Open.
    if (query_.folderId == 0) {
        query_ = q;
        return;
    }
    try {
        // Open has already emptied the list and kept the new order in query_; the error goes out
        // as readFailed.
        Open(q);
    } catch (const std::exception& e) {
        emit readFailed(ToQ(e.what()));
    }
}

QStringList TMessageListModel::mimeTypes() const { return {MessageIdsMimeType()}; }

QMimeData* TMessageListModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    QList<int> seen;
    for (const QModelIndex& i : indexes) {
        // The view passes one index per selected cell, so each row is taken once, in the order
        // first met.
        if (seen.contains(i.row())) continue;
        seen << i.row();
        if (const auto* r = Row(i.row())) ids << QString::number(r->ID);
    }
    auto* data = new QMimeData;
    // Decimal ids joined by newlines; the view that asked takes the QMimeData.
    data->setData(MessageIdsMimeType(), ids.join(QLatin1Char('\n')).toLatin1());
    return data;
}

Qt::DropActions TMessageListModel::supportedDragActions() const { return Qt::MoveAction | Qt::CopyAction; }

}  // namespace qb::ui
