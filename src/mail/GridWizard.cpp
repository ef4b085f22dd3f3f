/*
 * Keeps an editable copy of the columns in shown order, together with the layouts it started from.
 * Edits change only the copy's order, widths and visibility. Result writes those back onto the
 * starting layout, matching columns by name.
 */
#include "mail/GridWizard.h"

#include <algorithm>
#include <utility>

namespace qb::mail {

TGridWizard::TGridWizard(const TGridLayout& layout, const TGridLayout& defaults)
    : layout_(layout), defaults_(defaults), columns_(inShownOrder(layout)) {
    // A hidden column's section reports no width; it offers the one it was built with.
    for (TGridColumnLayout& c : columns_) {
        if (c.width >= kMinWidth) continue;
        auto d = std::find_if(defaults_.columns.begin(), defaults_.columns.end(),
                              [&](const auto& x) { return x.name == c.name; });
        // A width below the minimum takes the default column's width, clamped. A width of 0 with
        // default 150 becomes 150, and with default 5000 it becomes 2000. A column missing from
        // the defaults gets 20.
        c.width = std::clamp(d == defaults_.columns.end() ? 0 : d->width, kMinWidth, kMaxWidth);
    }
}

std::vector<TGridColumnLayout> TGridWizard::inShownOrder(const TGridLayout& layout) {
    std::vector<TGridColumnLayout> columns = layout.columns;
    // stable_sort keeps columns with equal indexes in the layout's order.
    std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return columns;
}

bool TGridWizard::SetVisible(std::size_t row, bool visible) {
    if (row >= columns_.size()) return false;
    // Hiding a column that is already hidden is allowed even when only one column is shown.
    if (!visible && columns_[row].visible &&
        std::count_if(columns_.begin(), columns_.end(), [](const auto& c) { return c.visible; }) == 1)
        return false;
    columns_[row].visible = visible;
    return true;
}

bool TGridWizard::MoveUp(std::size_t row) {
    if (row == 0 || row >= columns_.size()) return false;
    std::swap(columns_[row - 1], columns_[row]);
    return true;
}

bool TGridWizard::MoveDown(std::size_t row) {
    // row + 1 >= size covers both the last row and any row past the end.
    if (row + 1 >= columns_.size()) return false;
    std::swap(columns_[row], columns_[row + 1]);
    return true;
}

int TGridWizard::SetWidth(std::size_t row, int width) {
    if (row >= columns_.size()) return 0;
    columns_[row].width = std::clamp(width, kMinWidth, kMaxWidth);
    return columns_[row].width;
}

void TGridWizard::Reset() {
    std::vector<TGridColumnLayout> columns;
    // The order comes from the defaults' indexes, and each column keeps its sorting, fonts and
    // colours. A column the defaults do not name drops out of the list, so Result leaves its entry
    // as it came.
    for (const TGridColumnLayout& d : inShownOrder(defaults_)) {
        auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& c) { return c.name == d.name; });
        if (it == columns_.end()) continue;
        TGridColumnLayout c = *it;
        c.width = d.width;
        c.visible = d.visible;
        columns.push_back(std::move(c));
    }
    columns_ = std::move(columns);
}

TGridLayout TGridWizard::Result() const {
    TGridLayout out = layout_;
    for (TGridColumnLayout& c : out.columns) {
        auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& w) { return w.name == c.name; });
        if (it == columns_.end()) continue;
        // The new index is the row position, so the third row gets index 2.
        c.index = static_cast<int>(it - columns_.begin());
        c.width = it->width;
        c.visible = it->visible;
    }
    return out;
}

}  // namespace qb::mail
