#pragma once
// The condition designer: the condition tree of the rule being edited, one row of boxes
// per condition and one framed, indented area per block, with actions to add a
// condition, add a block and delete either. It builds the tree's controls (ITermsHost);
// the rules dialog reads the tree's text when it saves. The designer never evaluates.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "rules/TermsHost.h"

class QAction;
class QFrame;
class QScrollArea;
class QToolButton;

namespace qb {
class IRowSource;
class TTerms;
}  // namespace qb

namespace qb::ui {

class TCollControl;
class TTermControl;

class TfrTermsDesigner : public QWidget, public ITermsHost {
    Q_OBJECT
public:
    explicit TfrTermsDesigner(QWidget* parent = nullptr);
    ~TfrTermsDesigner() override;

    // Creates the model over the row source (not owned; it must outlive the model),
    // replacing any model bound before.
    void Bind(IRowSource* rowSource);
    // Frees the model with every row and block control.
    void Unbind();
    // The bound model, or nullptr.
    TTerms* Model() const { return model_.get(); }

    // The control whose box has the keyboard focus; without one, the control of the
    // root block's first item, or the root block's control when it is empty.
    TTermControl* CurrentControl() const;

    // Every change made in the designer (also the selection steps of loading a rule).
    std::function<void()> OnModified;
    // Opens the cron dialog for an interval value; true with the new text on OK.
    std::function<bool(QWidget* owner, std::string& text)> EditCron;

    QFrame* pnMain;
    QScrollArea* sboxTerms;
    QWidget* apnBottom;
    QAction* acAdd;
    QAction* acAddBlock;
    QAction* acDelete;
    QToolButton* agbtSave;
    QToolButton* agbtBlock;
    QToolButton* agbtClose;

    // ITermsHost
    std::unique_ptr<ICollControl> CreateCollControl(TTermColl& block) override;
    std::unique_ptr<IItemControl> CreateItemControl(TTermItem& item) override;
    void LayoutRoot(TTermColl& root) override;
    void FocusJoinBox(TTermItem& item) override;
    void BeginUpdate() override;
    void EndUpdate() override;

    void acAddExecute();
    void acAddBlockExecute();
    void acDeleteExecute();

    void Modified();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The block a new condition or block goes into: that of the current control.
    TTermColl& targetBlock() const;
    // Positions the block's panels and returns the height of its outer panel.
    int layoutBlock(TTermColl& block, int top, int hostWidth);
    void focusAfterRemoval(TTermColl& block, std::size_t removed);

    QWidget* canvas_;  // the scroll area's widget, host of the root block
    std::unique_ptr<TTerms> model_;
};

}  // namespace qb::ui
