/*
 * Reads and writes a grid layout as ini sections through IniFile. Loading first checks the main
 * section for KeyField. It then reads each known key with the caller's current value as the
 * fallback, so only keys present in the file change anything. Columns are read from sections named
 * after each column. Saving writes the main section, a single band section and one section per
 * column, and fills keys this grid never varies with fixed values. The KeyField entry that Save
 * writes is what later makes Load accept the section.
 */
#include "mail/GridLayout.h"

#include <filesystem>

#include "shell/IniFile.h"

namespace qb::mail {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Section "mails" and column "SUBJ" give "mails\Columns\SUBJ".
std::string columnSection(const std::string& section, const std::string& name) {
    return section + "\\Columns\\" + name;
}

std::string flag(bool on) { return on ? "1" : "0"; }

}  // namespace

bool LoadGridLayout(const std::string& iniPath, const std::string& section, TGridLayout& layout) {
    std::error_code ec;
    // With the error_code overload, a file that cannot be examined does not throw; it counts as
    // missing.
    if (!std::filesystem::exists(iniPath, ec)) return false;
    const IniFile ini(iniPath);
    // "KeyField" is always written, so its absence means there is no saved layout.
    if (ini.ReadString(section, "KeyField", "").empty()) return false;
    // Reads go into a copy, and the caller's layout is replaced only after every key has been
    // read.
    TGridLayout out = layout;
    out.color = ini.ReadString(section, "Color", layout.color);
    out.headerColor = ini.ReadString(section, "HeaderColor", layout.headerColor);
    out.headerFont = ini.ReadString(section, "HeaderFont", layout.headerFont);
    out.highlightColor = ini.ReadString(section, "HighlightColor", layout.highlightColor);
    out.highlightTextColor = ini.ReadString(section, "HighlightTextColor", layout.highlightTextColor);
    out.defaultRowHeight = static_cast<int>(ini.ReadInteger(section, "DefaultRowHeight", layout.defaultRowHeight));
    out.showHeader = ini.ReadBool(section, "ShowHeader", layout.showHeader);
    out.showGrid = ini.ReadBool(section, "ShowGrid", layout.showGrid);
    // Only columns already in layout are read; a saved section for a column that layout lacks is
    // ignored.
    for (TGridColumnLayout& c : out.columns) {
        const std::string s = columnSection(section, c.name);
        c.index = static_cast<int>(ini.ReadInteger(s, "Index", c.index));
        c.width = static_cast<int>(ini.ReadInteger(s, "Width", c.width));
        c.visible = ini.ReadBool(s, "Visible", c.visible);
        c.sorted = static_cast<int>(ini.ReadInteger(s, "Sorted", c.sorted));
        // An unknown sort state becomes none, so Sorted=5 or -1 reads as 0.
        if (c.sorted < kSortNone || c.sorted > kSortDescending) c.sorted = kSortNone;
        // The keys "font" and "bgcolor" are lowercase here because Save writes them that way.
        c.font = ini.ReadString(s, "font", c.font);
        c.bgcolor = ini.ReadString(s, "bgcolor", c.bgcolor);
        c.caption = ini.ReadString(s, "Caption", c.caption);
    }
    layout = std::move(out);
    return true;
}

void SaveGridLayout(const std::string& iniPath, const std::string& section, const TGridLayout& layout) {
    IniFile ini(iniPath);
    // The colours for an unfocused selection and for the band are taken from the highlight and
    // header values, so the file has them without separate fields. KeyField "ID" marks the section
    // as saved.
    ini.WriteSection(section, Entries{
                                  {"Color", layout.color},
                                  {"ShowBands", "0"},
                                  {"ShowHeader", flag(layout.showHeader)},
                                  {"ShowGrid", flag(layout.showGrid)},
                                  {"ShowPreviewGrid", "0"},
                                  {"BandRowCount", "1"},
                                  {"DefaultRowHeight", std::to_string(layout.defaultRowHeight)},
                                  {"BandsCount", "1"},
                                  {"HeaderPanelRowCount", "-1"},
                                  {"RowAutoHeight", "0"},
                                  {"ColumnAutoWidth", "0"},
                                  {"RowSelect", "1"},
                                  {"LoadAllRecords", "0"},
                                  {"HideSelectionColor", layout.highlightColor},
                                  {"HideSelectionTextColor", layout.highlightTextColor},
                                  {"HighlightColor", layout.highlightColor},
                                  {"HighlightTextColor", layout.highlightTextColor},
                                  {"BandColor", layout.headerColor},
                                  {"BandFont", layout.headerFont},
                                  {"HeaderColor", layout.headerColor},
                                  {"HeaderFont", layout.headerFont},
                                  {"KeyField", "ID"},
                              });
    // Always a single band, Band0, with fixed values.
    ini.WriteSection(section + "\\Band\\Band0", Entries{
                                                    {"ID", "0"},
                                                    {"Visible", "1"},
                                                    {"Index", "0"},
                                                    {"Width", "0"},
                                                    {"Fixed", "0"},
                                                    {"Caption", ""},
                                                    {"Alignment", "0"},
                                                });
    for (const TGridColumnLayout& c : layout.columns) {
        // ColIndex and Index both carry the column's position. Load reads back only Index, Width,
        // Visible, Sorted, font, bgcolor and Caption.
        ini.WriteSection(columnSection(section, c.name), Entries{
                                                             {"BandIndex", "0"},
                                                             {"RowIndex", "0"},
                                                             {"ColIndex", std::to_string(c.index)},
                                                             {"Visible", flag(c.visible)},
                                                             {"Index", std::to_string(c.index)},
                                                             {"Width", std::to_string(c.width)},
                                                             {"Sorted", std::to_string(c.sorted)},
                                                             {"font", c.font},
                                                             {"bgcolor", c.bgcolor},
                                                             {"Caption", c.caption},
                                                             {"ReadOnly", "1"},
                                                             {"DisableEditor", "1"},
                                                             {"HeaderAlignment", "0"},
                                                             {"Alignment", "0"},
                                                             {"VertAlignment", "0"},
                                                         });
    }
}

}  // namespace qb::mail
