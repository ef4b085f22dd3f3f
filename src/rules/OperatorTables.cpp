/*
 * Builds the condition designer's operator tables from token and caption pairs, converting each
 * caption with W and giving each row its number of value boxes from its position. Each public
 * table is a function-local static, built on the first call and kept for the program's life, so
 * the spans handed out stay valid. OperatorsForType picks a table by type letter, and FindOperator
 * looks a token up in it.
 */
#include "rules/OperatorTables.h"

#include <array>
#include <vector>

#include "text/Cp1251.h"

namespace qb {
namespace {

std::vector<TAItem> Table(std::initializer_list<std::array<const char*, 2>> rows, int twoArgFrom = -1,
                          int twoArgTo = -1) {
    std::vector<TAItem> table;
    for (const auto& row : rows) {
        // The index is the row's position in the list, taken before the push. With the defaults -1
        // and -1 no index satisfies both bounds, so every row gets 1.
        int index = static_cast<int>(table.size());
        int args = (index >= twoArgFrom && index <= twoArgTo) ? 2 : 1;
        table.push_back({row[0], W(row[1]), args});
    }
    return table;
}

// Integer and currency conditions share their operators; dates add "cron".
std::vector<TAItem> NumberTable(bool withCron) {
    // Positions 6 and 7 are between and not between, the only two-value operators. With withCron
    // the four ordering operators get time captions while their tokens stay the same.
    std::vector<TAItem> table = Table({{"=", "равно"},
                                       {"<>", "не равно"},
                                       {">", withCron ? "позже" : "больше"},
                                       {">=", withCron ? "позже или равно" : "больше или равно"},
                                       {"<", withCron ? "раньше" : "меньше"},
                                       {"<=", withCron ? "раньше или равно" : "меньше или равно"},
                                       {"between", "между"},
                                       {"not between", "не между"}},
                                      6, 7);
    // These rows are appended after the two-value range, so they keep one value box. The integer
    // and currency tables end with 9 entries and the date table with 10, "?" last in each.
    if (withCron) table.push_back({"cron", W("в интервале"), 1});
    table.push_back({"?", W("по формуле"), 1});
    return table;
}

}  // namespace

std::span<const TAItem> LogicOps() {
    static const std::vector<TAItem> table = Table({{"and", "И"}, {"or", "ИЛИ"}});
    return table;
}

std::span<const TAItem> StringOps() {
    static const std::vector<TAItem> table = Table({{"^%REGEX%$", "равно"},
                                                    {"(?(?=^%REGEX%$)^$|^.*$)", "не равно"},
                                                    {"%REGEX%", "содержит"},
                                                    {"^(?!.*%REGEX%).*$", "не содержит"},
                                                    {"^%REGEX%", "начинается с"},
                                                    {"[^^]%REGEX%", "не начинается с"}});
    return table;
}

std::span<const TAItem> IntegerOps() {
    static const std::vector<TAItem> table = NumberTable(false);
    return table;
}

std::span<const TAItem> CurrencyOps() {
    // This is a table of its own, built by the same NumberTable(false) call as IntegerOps, so both
    // list the same operators.
    static const std::vector<TAItem> table = NumberTable(false);
    return table;
}

std::span<const TAItem> DateOps() {
    static const std::vector<TAItem> table = NumberTable(true);
    return table;
}

std::span<const TAItem> OperatorsForType(char letter) {
    switch (letter) {
        case 's': case 'S': return StringOps();
        case 'i': case 'I': return IntegerOps();
        case 'c': case 'C': return CurrencyOps();
        case 'd': case 'D': return DateOps();
        // Any other letter, such as the 'x' that TypeLetterOf gives other columns, yields an empty
        // span, so no operator is offered.
        default: return {};
    }
}

const TAItem* FindOperator(std::span<const TAItem> table, std::string_view op) {
    // A linear scan in which the first entry with an equal token wins.
    for (const TAItem& item : table)
        if (item.Op == op) return &item;
    return nullptr;
}

std::string FieldCaption(std::string_view columnName) {
    static const std::array<std::array<const char*, 2>, 8> captions = {{
        {"ATTCHS", "ФАЙЛ ВЛОЖЕНИЯ"},
        {"CREATEDT", "СОЗДАНО(ДАТА)"},
        {"FROMEMAIL", "ОТ КОГО"},
        {"MSGBODY", "ТЕКСТ ПИСЬМА"},
        {"READFLAG", "ФЛАГ ПРОЧТЕНИЯ"},
        {"SUBJ", "ТЕМА"},
        {"TOEMAIL", "КОМУ"},
        {"RECVDT", "ПОЛУЧЕНО(ДАТА)"},
    }};
    // Column names are matched exactly, case included: SUBJ finds its caption, while subj does not
    // and is returned unchanged.
    for (const auto& [name, caption] : captions)
        if (columnName == name) return W(caption);
    return std::string(columnName);
}

}  // namespace qb
