#pragma once
// What a condition tree asks of the on-screen designer that shows it. A tree created
// with a host builds one control per block and per condition row through these calls and
// owns what they return; a tree without a host builds none. Core code never implements
// this interface; the condition designer (a Qt widget) does.

#include <memory>

namespace qb {

class TTermColl;
class TTermItem;

// The panel of one block.
class ICollControl {
public:
    virtual ~ICollControl() = default;
};

// The row of one condition.
class IItemControl {
public:
    virtual ~IItemControl() = default;
};

class ITermsHost {
public:
    virtual ~ITermsHost() = default;
    virtual std::unique_ptr<ICollControl> CreateCollControl(TTermColl& block) = 0;
    virtual std::unique_ptr<IItemControl> CreateItemControl(TTermItem& item) = 0;
    // Positions every control of the tree below the root block.
    virtual void LayoutRoot(TTermColl& root) = 0;
    // Gives the focus to the join box of a newly added row or block.
    virtual void FocusJoinBox(TTermItem& item) = 0;
    // Around the loading of a whole text: stop redrawing the host's window, then let it
    // redraw and repaint it with all its children.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

}  // namespace qb
