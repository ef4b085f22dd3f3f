#pragma once
// The maildirs of the loopback Dovecot's users: emptied, filled, counted.

#include <string>

namespace qb::test {

std::string Maildir(const std::string& user);
void ClearMaildir(const std::string& user);
// Puts a message (CR LF line ends) into the user's new/ folder, owned by the mail uid.
void Deliver(const std::string& user, const std::string& name, const std::string& raw);
int CountMaildir(const std::string& user);

}  // namespace qb::test
