/*
 * Finds a condition's tree through the block of its owner item, and maps a type letter in either
 * case to a new empty condition, or nullptr.
 */
#include "rules/Term.h"

#include "rules/Terms.h"

namespace qb {

TTerms& TTerm::Root() const { return Owner->Collection().Root(); }

std::unique_ptr<TTerm> CreateTerm(char letter, TTermItem* owner) {
    switch (letter) {
        case 's': case 'S': return std::make_unique<TStringTerm>(owner);
        case 'i': case 'I': return std::make_unique<TIntegerTerm>(owner);
        case 'c': case 'C': return std::make_unique<TCurrencyTerm>(owner);
        case 'd': case 'D': return std::make_unique<TDateTerm>(owner);
        default: return nullptr;
    }
}

}  // namespace qb
