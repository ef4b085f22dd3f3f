#pragma once
// The message grid's layout in settings.ini: the section "mails" for the grid, one
// "mails\Band\BandN" per band and one "mails\Columns\NAME" per column. The keys the
// grid honours are read back (column order, width, visibility, sorting, fonts and
// colours); the others are written with the values this grid always has, so that the
// file keeps every key its readers expect. Fonts and colours are opaque texts here;
// the window that shows the grid chooses their form.

#include <string>
#include <vector>

namespace qb::mail {

// Column sort states as stored in "Sorted".
enum GridSort : int { kSortNone = 0, kSortAscending = 1, kSortDescending = 2 };

struct TGridColumnLayout {
    std::string name;     // the field name, also the section's last part
    std::string caption;  // Windows-1251
    int index = 0;        // position among the columns
    int width = 0;
    bool visible = true;
    int sorted = kSortNone;
    std::string font;     // empty: the grid's font
    std::string bgcolor;  // empty: the grid's colour
};

struct TGridLayout {
    std::string color;
    std::string headerColor;
    std::string headerFont;
    std::string highlightColor;
    std::string highlightTextColor;
    int defaultRowHeight = 0;  // 0: the view's own
    bool showHeader = true;
    bool showGrid = true;
    std::vector<TGridColumnLayout> columns;
};

// The layout stored under `section`; false (and `layout` untouched) when the file or
// the section is missing. Columns the file does not name keep their values in
// `layout`; a column is matched by name.
bool LoadGridLayout(const std::string& iniPath, const std::string& section, TGridLayout& layout);

// Writes the layout under `section`. Throws qb::Error when the file cannot be written.
void SaveGridLayout(const std::string& iniPath, const std::string& section, const TGridLayout& layout);

}  // namespace qb::mail
