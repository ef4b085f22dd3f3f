/*
 * Maps file names to one icon per lower-case extension. ExtensionOf makes the key, IconIndex finds
 * that key or appends a new entry, and IconFor reads the icon at the returned index. Entries are
 * only ever appended, so an index once handed out keeps pointing at the same entry.
 */
#include "ui/mail/ExtIconList.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace qb::ui {

QString TExtIconList::ExtensionOf(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    // "Report.PDF" gives ".pdf"; "README" gives an empty key, and every name without an extension
    // shares that one entry.
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

int TExtIconList::IconIndex(const QString& fileName) {
    const QString ext = ExtensionOf(fileName);
    for (const TExtFileIcon& e : entries_)
        if (e.Ext == ext) return e.Index;
    // The type the desktop gives a file of that name; it need not exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + ext, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    // The new entry's index is its position, since it is appended at the end.
    const int index = static_cast<int>(entries_.size());
    entries_.push_back({ext, icon, index});
    return index;
}

QIcon TExtIconList::IconFor(const QString& fileName) { return entries_[static_cast<size_t>(IconIndex(fileName))].Icon; }

}  // namespace qb::ui
