#pragma once
// The extraction action's dialog: the directory the attachments are written to and
// what happens when a file of the same name is there already.

#include <QDialog>

#include <cstdint>
#include <string>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qb::ui {

class TfrmExtractAttach : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExtractAttach(QWidget* owner = nullptr);

    // Sets the caption and selects "overwrite" again; the directory keeps its text.
    void Init(const QString& caption);
    // Presets the directory (a UTF-8 path) and the mode, as when an action is edited.
    void SetValues(const std::string& directory, std::int64_t mode);

    // After "ОК": the directory as typed (may be empty) and the mode (0 rename,
    // 1 overwrite, 2 skip).
    const std::string& TargetDir() const { return targetDir_; }
    std::int64_t CollisionMode() const { return collisionMode_; }

    QLineEdit* edBoxPath;
    QPushButton* btnBrowsePath;
    QGroupBox* rgMode;
    QButtonGroup* modes;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnBrowsePathClick();
    void btnOkClick();

private:
    std::string targetDir_;
    std::int64_t collisionMode_ = 1;
};

}  // namespace qb::ui
