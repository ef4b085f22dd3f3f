#pragma once
// The on-screen controls of a condition tree in the designer: one row of boxes per
// condition (TItemControl) and one framed, indented area per block (TCollControl). The
// tree owns them (TermsHost.h); every box carries a reference to its control, so the
// control owning the focused box can be found. Every choice and edit writes straight
// into the tree.

#include <QPointer>
#include <QWidget>

#include "rules/TermsHost.h"

class QComboBox;
class QLineEdit;

namespace qb {
class TTermColl;
class TTermItem;
}  // namespace qb

namespace qb::ui {

class TfrTermsDesigner;

// Geometry of a row (pixels).
inline constexpr int kRowHeight = 25;
inline constexpr int kBoxHeight = 21;
inline constexpr int kBoxTop = 2;
// A nested block is indented this much and placed this far below the item before it.
inline constexpr int kBlockIndent = 16;
inline constexpr int kBlockGap = 8;
// The header of a block: the items start this far below its top.
inline constexpr int kBlockHeader = 25;

class TTermControl {
public:
    explicit TTermControl(TfrTermsDesigner& designer) : designer_(designer) {}
    virtual ~TTermControl();
    TTermControl(const TTermControl&) = delete;
    TTermControl& operator=(const TTermControl&) = delete;

    virtual bool IsBlock() const = 0;
    // The outer panel: a row's panel, or a block's framed panel.
    QWidget* Panel() const { return panel_; }
    QComboBox* JoinBox() const { return joinBox_; }

    // The control whose box this is, or nullptr.
    static TTermControl* OfWidget(const QWidget* widget);

protected:
    void tag(QWidget* box);
    QComboBox* makeJoinBox(QWidget* parent);
    // The index of the LogicOps entry whose Op equals the join exactly, else 0 ("И").
    static int joinIndex(const std::string& joinOp);
    void modified();

    TfrTermsDesigner& designer_;
    QPointer<QWidget> panel_;
    QComboBox* joinBox_ = nullptr;
};

class TItemControl : public TTermControl, public IItemControl {
public:
    // Builds the row on its block's items panel and shows the item's condition.
    TItemControl(TfrTermsDesigner& designer, TTermItem& item);
    bool IsBlock() const override { return false; }

    TTermItem& Model() const { return item_; }
    QComboBox* FieldBox() const { return fieldBox_; }
    QComboBox* OpBox() const { return opBox_; }
    QLineEdit* ValueEdit1() const { return valueEdit1_; }
    QLineEdit* ValueEdit2() const { return valueEdit2_; }

    // The cron dialog for the first value of an interval condition; the focus then goes
    // to the operator box.
    void EditCronValue();

private:
    void applyJoin();
    void applyField();
    void applyOperator();
    void valueChanged(int which);
    bool isCronValue() const;

    TTermItem& item_;
    QComboBox* fieldBox_;
    QComboBox* opBox_;
    QLineEdit* valueEdit1_;
    QLineEdit* valueEdit2_;
    bool loading_ = true;
};

class TCollControl : public TTermControl, public ICollControl {
public:
    // Builds the block's panels on its host: the parent block's items panel, or the
    // designer's scroll area for the root block.
    TCollControl(TfrTermsDesigner& designer, TTermColl& block, QWidget* host);
    bool IsBlock() const override { return true; }

    TTermColl& Model() const { return block_; }
    QWidget* ItemsPanel() const { return itemsPanel_; }

private:
    void applyJoin();

    TTermColl& block_;
    QWidget* itemsPanel_;
};

}  // namespace qb::ui
