#pragma once
// The folder picker of the move and copy actions: the folder tree of one mailbox, fully
// expanded; a click on a folder below the mailbox shows its path, "ОК" takes the path
// and the id of that folder. The mailbox's own row is not a target.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TfrmMoveAndCopy : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMoveAndCopy(QWidget* owner = nullptr);

    // The store to read the folders from, the window caption (UTF-8 source text or
    // Windows-1251 through ToQ), and the mailbox and user whose folders are shown.
    void Init(db::Connection* database, const QString& caption, std::int64_t boxId, std::int64_t userId);
    // Presets the path box (Windows-1251), as when an existing action is edited.
    void SetPath(const std::string& path);

    // The choice after "ОК": the path as shown (Windows-1251) and the folder's id.
    const std::string& FolderPath() const { return folderPath_; }
    std::int64_t FolderID() const { return folderId_; }

    QLineEdit* edBoxPath;
    QTreeWidget* treeFolders;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void loadFolders();
    void treeFoldersClick(QTreeWidgetItem* item);

    db::Connection* database_ = nullptr;
    std::int64_t boxId_ = 0;
    std::int64_t userId_ = 0;
    std::string folderPath_;
    std::int64_t folderId_ = 0;
    std::optional<std::int64_t> chosenId_;  // the folder whose path the box shows
};

}  // namespace qb::ui
