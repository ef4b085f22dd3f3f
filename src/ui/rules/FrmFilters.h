#pragma once
// The rules dialog ("Сортировщик писем"): the rules frame and the buttons "ОК",
// "Отмена" and "Применить". It is shown without modality and hidden on close; the
// next Init fills it anew. "ОК" and "Применить" write the rule in the editor; creating,
// switching and deleting rules write at once whatever the buttons do later.

#include <QDialog>

#include <cstdint>

class QPushButton;

namespace qb::db {
class Connection;
}

namespace qb::ui {

class TframeFilters;

class TfrmFilters : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilters(QWidget* owner = nullptr);

    // Shows the rules of the mailbox (the store is set first).
    void Init(db::Connection* database, std::int64_t userId, std::int64_t boxId);

    void SetModified();
    void ClearModified();
    bool Modified() const { return modified_; }

    TframeFilters* frameFilters;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnApply;

    void btnOkClick();
    void btnApplyClick();
    void btnCancelClick();
    // Closing the window in any way: nothing is written and the designer's model goes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Writes the rule in the editor; false (after showing the error) when it failed.
    bool save();

    bool modified_ = false;
};

}  // namespace qb::ui
