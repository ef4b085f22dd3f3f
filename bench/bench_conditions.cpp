// Times the condition trees alone, without the store: MESSAGES in-memory message rows,
// each tested by 20 rules (14 string conditions over the six pattern forms, integer,
// currency and date comparisons, a cron interval and a nested block), every rule text
// loaded anew for every message as the sorting engine does. "strings" keeps only string
// conditions.
//
//   bench_conditions [MESSAGES] [strings]      (default 5000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rules/Terms.h"

namespace {

// An in-memory IRowSource whose cursor row_ walks rows_; Value(index) returns the current row's
// value by position, so it may only be called while Eof() is false.
class Rows : public qb::IRowSource {
public:
    explicit Rows(int count) {
        for (int i = 0; i < count; ++i)
            rows_.push_back({"Re: invoice number " + std::to_string(i) + " for the month",
                             "sender" + std::to_string(i % 50) + "@example.org",
                             std::string("team@example.com, boss@example.com"),
                             std::string(i % 3 ? "" : "[report.pdf:12345]"), std::int64_t{1000 + i * 37},
                             qb::DateTimeValue{45366.0 + i * 0.013}});
    }
    // The order here must match the order of the values pushed in the constructor, because Value
    // looks a column up by its position.
    std::vector<qb::RowColumn> Columns() const override {
        using K = qb::ColumnKind;
        return {{"SUBJ", K::Text},      {"FROMEMAIL", K::Text}, {"TOEMAIL", K::Text},
                {"ATTCHS", K::Text},    {"MSGSIZE", K::Integer}, {"RECVDT", K::DateTime}};
    }
    void First() override { row_ = 0; }
    bool Eof() const override { return row_ >= rows_.size(); }
    void Next() override { ++row_; }
    qb::RowValue Value(std::size_t index) const override { return rows_[row_][index]; }

private:
    std::vector<std::vector<qb::RowValue>> rows_;
    std::size_t row_ = 0;
};

// "|" stands for 0x07, "#" for 0x08, "{" for 0x09 and "}" for 0x0B.
std::string Text(std::string t) {
    // Every occurrence is replaced, so a rule built through Text cannot hold these four characters
    // literally.
    for (char& c : t) {
        if (c == '|') c = '\x07';
        else if (c == '#') c = '\x08';
        else if (c == '{') c = '\x09';
        else if (c == '}') c = '\x0B';
    }
    return t;
}

std::vector<std::string> Rules(bool stringsOnly) {
    static const char* const ops[] = {"^%REGEX%$",         "(?(?=^%REGEX%$)^$|^.*$)", "%REGEX%",
                                      "^(?!.*%REGEX%).*$", "^%REGEX%",                "[^^]%REGEX%"};
    static const char* const fields[] = {"SUBJ", "FROMEMAIL", "TOEMAIL", "ATTCHS"};
    std::vector<std::string> rules;
    // Field and pattern form cycle independently: i = 0 tests SUBJ with "^%REGEX%$" against
    // "sender1\d@", and i = 5 tests FROMEMAIL with "[^^]%REGEX%" against "invoice"; over 14 rules
    // each of the six forms is used at least twice.
    for (int i = 0; i < 14; ++i)
        rules.push_back(Text(std::string("s|and|") + fields[i % 4] + "|" + ops[i % 6] + "|" +
                             (i % 2 ? "invoice" : "sender1\\d@") + "|#"));
    if (stringsOnly) {
        // These six fill the list up to 20, so both modes time the same number of rules per
        // message.
        for (int i = 0; i < 6; ++i) rules.push_back(Text("s|and|SUBJ|%REGEX%|month$|#"));
        return rules;
    }
    rules.push_back(Text("i|and|MSGSIZE|>|50000|#"));
    rules.push_back(Text("i|and|MSGSIZE|between|2000|9000#"));
    rules.push_back(Text("d|and|RECVDT|between|01.01.2024|31.12.2024#"));
    rules.push_back(Text("d|and|RECVDT|cron|* * 9-17 * * 1-5|#"));
    rules.push_back(Text("s|and|SUBJ|%REGEX%|invoice|##x|or{s|and|FROMEMAIL|^%REGEX%|boss|##i|or|MSGSIZE|<|3000|#}"));
    rules.push_back(Text("c|and|MSGSIZE|>=|1500.5|#"));
    return rules;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    bool stringsOnly = argc > 2 && std::strcmp(argv[2], "strings") == 0;
    // atoi yields 0 for a non-numeric argument, so that case also falls back to the default.
    if (count <= 0) count = 5000;
    Rows rows(count);
    std::vector<std::string> rules = Rules(stringsOnly);

    // The clock starts before TTerms is built, so its construction is part of the time.
    auto start = std::chrono::steady_clock::now();
    qb::TTerms terms(&rows);
    terms.KeepCase = false;
    terms.FirstRow();
    long matches = 0;
    for (int i = 0; i < count; ++i) {
        for (const std::string& rule : rules) {
            // Each rule text is loaded again for every message, so parsing is timed together with
            // evaluation.
            terms.SetText(rule);
            matches += terms.Evaluate();
        }
        // The row advances only after all rules have been tested against it.
        terms.NextRow();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d messages x %zu rules: %.3f s, %.0f messages/s, %ld matches\n", count, rules.size(), seconds,
                count / seconds, matches);
    return 0;
}
