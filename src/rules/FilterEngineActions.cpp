#include "rules/FilterEngineActions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "text/Case1251.h"
#include "text/Cp1251.h"

namespace qb {

namespace {

using nlohmann::json;

// Members are read leniently: a value of another JSON type is converted where that is
// obvious and otherwise reads as the member's default.
std::string StringMember(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

std::int64_t IntMember(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(v);
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
        return static_cast<std::int64_t>(d);
    }
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        try {
            std::size_t used = 0;
            const std::string s = it->get<std::string>();
            const long long v = std::stoll(s, &used);
            return used == s.size() ? v : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

int ActionKindOf(const std::string& operation) {
    const std::string name = LowerCase1251(operation);
    if (name == "move") return akMove;
    if (name == "copy") return akCopy;
    if (name == "extract") return akExtract;
    if (name == "flag") return akFlag;
    return akNone;
}

std::vector<TFilterAction> ParseFilterActions(const std::string& text) {
    // The stored text is ASCII with \u escapes when the rules dialog wrote it; reading
    // it as Windows-1251 first also accepts a text with raw bytes of that code page.
    const json root = json::parse(Cp1251ToUtf8(text), nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return {};
    const auto actions = root.find("actions");
    if (actions == root.end() || !actions->is_array()) return {};

    std::vector<TFilterAction> result;
    result.reserve(actions->size());
    for (const json& element : *actions) {
        TFilterAction action;
        if (element.is_object()) {
            action.Caption = Utf8ToCp1251(StringMember(element, "caption"));
            action.TextValue = StringMember(element, "textvalue");
            action.IntValue = IntMember(element, "intvalue");
            action.Operation = Utf8ToCp1251(StringMember(element, "operation"));
        }
        result.push_back(std::move(action));
    }
    return result;
}

}  // namespace qb
