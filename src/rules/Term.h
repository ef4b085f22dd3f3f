#pragma once
// One condition: which column it tests, with which operator, against which values, and
// how it joins the items before it in its block. One subclass per type letter decides
// the condition for the current row of the tree's row source.

#include <memory>
#include <string>

namespace qb {

class TTermItem;
class TTerms;

class TTerm {
public:
    explicit TTerm(TTermItem* owner) : Owner(owner) {}
    virtual ~TTerm() = default;
    TTerm(const TTerm&) = delete;
    TTerm& operator=(const TTerm&) = delete;

    // The condition for the current row. Throws qb::Error when its pattern or script
    // cannot be compiled or run.
    virtual bool Evaluate() = 0;
    // "s", "i", "c" or "d".
    virtual char TypeLetter() const = 0;

    TTermItem* Owner;
    std::string JoinOp;  // "and" (any case) joins with and; anything else with or
    std::string FieldName;
    std::string Operator;
    std::string Value1;
    std::string Value2;

protected:
    // The tree this condition belongs to.
    TTerms& Root() const;
};

// Regular-expression match of the column text (rules/StringTerm.cpp).
class TStringTerm : public TTerm {
public:
    using TTerm::TTerm;
    bool Evaluate() override;
    char TypeLetter() const override { return 's'; }
};

// Script comparison of the column as a 32-bit integer (rules/ComparisonTerms.cpp).
class TIntegerTerm : public TTerm {
public:
    using TTerm::TTerm;
    bool Evaluate() override;
    char TypeLetter() const override { return 'i'; }
};

// Script comparison of the column as a number with two decimals (rules/ComparisonTerms.cpp).
class TCurrencyTerm : public TTerm {
public:
    using TTerm::TTerm;
    bool Evaluate() override;
    char TypeLetter() const override { return 'c'; }
};

// Script comparison of the column as a date-time, or a cron interval (rules/ComparisonTerms.cpp).
class TDateTerm : public TTerm {
public:
    using TTerm::TTerm;
    bool Evaluate() override;
    char TypeLetter() const override { return 'd'; }
};

// A new empty condition of the class for the letter ("s", "i", "c", "d", either case);
// nullptr for any other letter.
std::unique_ptr<TTerm> CreateTerm(char letter, TTermItem* owner);

}  // namespace qb
