#pragma once
// The actions list of the rules dialog and its stored text (column FILTER_ACTIONS). One
// row of the list is a TFilterAction (FilterEngineActions.h): the caption is Windows-1251,
// the text value UTF-8 (a folder path as the picker shows it, or an extraction directory).

#include <cstdint>
#include <string>
#include <vector>

#include "rules/FilterEngineActions.h"

namespace qb {

// The stored text of the list: {"actions":[{"caption":..,"textvalue":..,"intvalue":N,
// "operation":..},...]}, compact and pure ASCII (JsonText.h).
std::string ActionsToJson(const std::vector<TFilterAction>& actions);
// The rows of a stored text; none for an empty, unreadable or action-less text.
std::vector<TFilterAction> ActionsFromJson(const std::string& text);

// The row the dialog adds for an action kind (akMove .. akFlag) with the picker's or the
// extraction dialog's result: "Переместить письмо в папку: " + text and "move", and so on.
TFilterAction MakeAction(int kind, const std::string& textValueUtf8, std::int64_t intValue);
// The caption of a row of that kind showing that text value (empty for another kind).
std::string ActionCaption(int kind, const std::string& textValueUtf8);

}  // namespace qb
