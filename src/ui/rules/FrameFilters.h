#pragma once
// The rules of one mailbox in a frame: the mailbox list and the rule tree (the
// mailbox's folders as groups, the rules filed under each) on the left; the selected
// rule's name, condition designer and actions list on the right. Creating, switching
// on and off and deleting a rule write at once; the editor's changes are written by
// SaveRule. Rules travel between installations as .mpf files.
//
// What is done to the store is the core's (rules/FilterRows.h); this frame maps its
// rows to widgets.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rules/FilterEngineActions.h"
#include "rules/FilterRows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qb {
class TDesignerColumns;
}
namespace qb::db {
class Connection;
}

namespace qb::ui {

class TfrTermsDesigner;
class TfrmExtractAttach;
class TfrmMoveAndCopy;

class TframeFilters : public QWidget {
    Q_OBJECT
public:
    explicit TframeFilters(QWidget* parent = nullptr);
    ~TframeFilters() override;

    // The store; set before every Init.
    void SetDB(db::Connection* database);
    db::Connection* DB() const { return database_; }

    // Lists the mailboxes, selects the mailbox, shows its rules and loads the first row.
    void Init(std::int64_t userId, std::int64_t boxId);
    void LoadBoxes();
    // Rebuilds the tree for the mailbox selected in the list; the current row stays
    // current when its rule is still there.
    void LoadRules();
    // The mailbox selected in the list, or -1.
    std::int64_t SelectedBoxID() const;

    // Inserts a new rule under the focused row's group.
    void NewRule();
    // Shows the row's rule in the editor (a group row hides the editor).
    void LoadRule(QTreeWidgetItem* row);
    // Writes the editor's rule back (nothing unless a rule row is loaded). Throws.
    void SaveRule();
    // Switches a rule row between active and inactive at once. Throws.
    void ToggleStatus(QTreeWidgetItem* row);
    // Deletes a rule row after the question; the row before it becomes current.
    void DeleteRule(QTreeWidgetItem* row);

    std::string ActionsToJson() const;
    void ActionsFromJson(const std::string& text);
    // Appends an action row of a kind (akMove .. akFlag) with a UTF-8 text value.
    void AddAction(const std::string& textValueUtf8, std::int64_t intValue, int kind);
    // Changes the focused action through its dialog.
    void EditAction();
    void DeleteAction();
    const std::vector<TFilterAction>& Actions() const { return actions_; }

    // Writes the rule of the row to a .mpf file; false with the error text on failure.
    bool ExportRule(QTreeWidgetItem* row, const QString& fileName, std::string& errorText);
    // Asks for a .mpf file and imports it into the focused row's group of the mailbox.
    void ImportRule(std::int64_t boxId);
    // Tries the designer's condition on a folder the user picks.
    void CheckRule();

    // The rule tree's row data.
    static const TFilterData& RowData(const QTreeWidgetItem* row);
    // The row whose rule the editor shows.
    QTreeWidgetItem* LastRow() const { return lastRow_; }
    const TFilter& Filter() const { return filter_; }

    // Every change the dialog counts as one (operations, toggles, designer edits).
    std::function<void()> OnModified;
    // The windows a test or the dialog drives; created with the frame.
    TfrmMoveAndCopy* frmMoveAndCopy;
    TfrmExtractAttach* frmExtractAttach;

    QComboBox* edBox;
    QToolButton* tbNewRule;
    QToolButton* tbDeleteRule;
    QTreeWidget* treeFilter;
    QWidget* pnEditor;
    QLineEdit* edFilterCaption;
    TfrTermsDesigner* frTermsDesigner;
    QPushButton* btnCheckRule;
    QListWidget* treeActions;
    QPushButton* btnAddAction;
    QPushButton* btnEditAction;
    QPushButton* btnDeleteAction;
    QMenu* pmFilters;
    QMenu* pmActions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLeft();
    QWidget* buildEditor();
    QMenu* buildActionsMenu();
    void treeFilterClicked(QTreeWidgetItem* row, int column);
    void treeFilterContextMenu(const QPoint& pos);
    void exportFocused();
    void addActionFromMenu(int tag);
    void showActions();
    void modified();
    // The n-th condition (from 1) of the designer's tree gets the focus.
    void focusCondition(int number);
    std::vector<TFilterNode> treeNodes() const;
    QTreeWidgetItem* groupOf(QTreeWidgetItem* row) const;
    // The file of an export (with a suggested name) or an import; empty when cancelled.
    QString chooseRuleFile(bool save, const QString& suggested = {});
    void runGuarded(const std::function<void()>& work);

    db::Connection* database_ = nullptr;
    std::unique_ptr<TFilterRows> rows_;
    std::unique_ptr<TDesignerColumns> columns_;
    std::int64_t userId_ = 0;
    std::int64_t boxId_ = 0;
    std::vector<TBoxEntry> boxes_;
    TFilter filter_;
    bool ruleLoaded_ = false;
    QTreeWidgetItem* lastRow_ = nullptr;
    QTreeWidgetItem* menuRow_ = nullptr;
    std::vector<TFilterAction> actions_;
    // While a rule is being shown, the designer's selection steps change nothing.
    bool loading_ = false;
    // The folder the last check ran on.
    std::int64_t checkFolder_ = 0;
};

}  // namespace qb::ui
