#pragma once
// The program's errors carry a Russian message text in Windows-1251, ready to be shown
// in a status line, a message box or auto.log. Each layer derives its own type.

#include <stdexcept>
#include <string>

namespace qb {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qb
