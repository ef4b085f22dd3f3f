/*
 * Converts filter actions to JSON and back, and builds new actions from a kind number. Caption and
 * Operation are written as Windows-1251 text and TextValue as UTF-8, which is why they go through
 * different string writers; IntValue is written as a bare number.
 */
#include "rules/FilterActionsJson.h"

#include "text/Cp1251.h"
#include "text/JsonText.h"

namespace qb {

// For example, one move action gives
// {"actions":[{"caption":…,"textvalue":…,"intvalue":0,"operation":"move"}]}.
std::string ActionsToJson(const std::vector<TFilterAction>& actions) {
    std::string out = R"({"actions":[)";
    for (size_t i = 0; i < actions.size(); ++i) {
        const TFilterAction& a = actions[i];
        if (i > 0) out += ',';
        out += R"({"caption":)";
        AppendJsonString1251(out, a.Caption);
        out += R"(,"textvalue":)";
        AppendJsonStringUtf8(out, a.TextValue);
        out += R"(,"intvalue":)";
        out += std::to_string(a.IntValue);
        out += R"(,"operation":)";
        AppendJsonString1251(out, a.Operation);
        out += '}';
    }
    out += "]}";
    return out;
}

std::vector<TFilterAction> ActionsFromJson(const std::string& text) { return ParseFilterActions(text); }

// The folder path arrives as UTF-8 and is converted to Windows-1251 only for the caption; an
// unknown kind has an empty caption.
std::string ActionCaption(int kind, const std::string& textValueUtf8) {
    switch (kind) {
        case akMove: return W("Переместить письмо в папку: ") + Utf8ToCp1251(textValueUtf8);
        case akCopy: return W("Копировать письмо в папку: ") + Utf8ToCp1251(textValueUtf8);
        case akExtract: return W("Извлечь файлы в ") + Utf8ToCp1251(textValueUtf8);
        case akFlag: return W("Пометить письмо как прочитанное");
        default: return {};
    }
}

TFilterAction MakeAction(int kind, const std::string& textValueUtf8, std::int64_t intValue) {
    static const char* const kOperations[] = {"", "move", "copy", "extract", "flag"};
    TFilterAction action;
    action.Caption = ActionCaption(kind, textValueUtf8);
    action.TextValue = textValueUtf8;
    action.IntValue = intValue;
    // A kind outside akMove..akFlag gets an empty operation and caption, while TextValue and
    // IntValue are kept as given.
    action.Operation = (kind >= akMove && kind <= akFlag) ? kOperations[kind] : "";
    return action;
}

}  // namespace qb
