#pragma once
// One icon per file extension (lower case, with its dot) in an icon list, as the
// desktop shows files of that type; the viewer's and the composer's attachment lists
// share it.

#include <QIcon>
#include <QString>

#include <vector>

namespace qb::ui {

struct TExtFileIcon {
    QString Ext;  // ".pdf"; empty for a name without an extension
    QIcon Icon;
    int Index = -1;
};

class TExtIconList {
public:
    // The icon for the name's extension, made on first use.
    QIcon IconFor(const QString& fileName);
    // Its position in the list; -1 never (every extension gets an entry).
    int IconIndex(const QString& fileName);
    const std::vector<TExtFileIcon>& Entries() const { return entries_; }

    // The extension as the list keys it: lower case with its dot.
    static QString ExtensionOf(const QString& fileName);

private:
    std::vector<TExtFileIcon> entries_;
};

}  // namespace qb::ui
