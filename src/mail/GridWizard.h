#pragma once
// TGridWizard: what the grid layout wizard does to a grid's layout before it is applied
// and saved: the columns in the order they are shown, each shown or hidden, moved up or
// down and given a width, or all put back as the grid first had them. The columns'
// other keys (sorting, fonts, colours) pass through unchanged.

#include <cstddef>
#include <vector>

#include "mail/GridLayout.h"

namespace qb::mail {

class TGridWizard {
public:
    // Narrower than this a column's caption cannot be read or grabbed; wider, it pushes
    // every other column off any screen.
    static constexpr int kMinWidth = 20;
    static constexpr int kMaxWidth = 2000;

    // `layout`: the grid as it is now; `defaults`: as the grid was built. Both name the
    // same columns.
    TGridWizard(const TGridLayout& layout, const TGridLayout& defaults);

    // The columns in the order they are shown.
    const std::vector<TGridColumnLayout>& Columns() const { return columns_; }

    // Shows or hides a column. Hiding the last column shown is refused (false): a grid
    // without columns cannot be reached to show one again.
    bool SetVisible(std::size_t row, bool visible);
    // Moves a column one place; false at the edge. The column keeps its row's identity:
    // it is then at row - 1 (or row + 1).
    bool MoveUp(std::size_t row);
    bool MoveDown(std::size_t row);
    // The width, kept within kMinWidth..kMaxWidth; returns the width set.
    int SetWidth(std::size_t row, int width);
    // Every column as in the defaults: order, width and visibility.
    void Reset();

    // The layout to apply: the given one with each column's index, width and visibility
    // from the wizard.
    TGridLayout Result() const;

private:
    static std::vector<TGridColumnLayout> inShownOrder(const TGridLayout& layout);

    TGridLayout layout_;
    TGridLayout defaults_;
    std::vector<TGridColumnLayout> columns_;
};

}  // namespace qb::mail
