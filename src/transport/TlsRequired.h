#pragma once
// A mailbox that asks for TLS after connecting (STLS, STARTTLS) gets no credential sent
// in clear: a server that does not offer the upgrade, or refuses it, ends the login with
// this text before the user name or password goes out. Someone in the path could
// otherwise strip the offer and read the password.

#include <string>

#include "text/Cp1251.h"

namespace qb {

inline std::string NoTlsText() { return W("Сервер не поддерживает TLS"); }

}  // namespace qb
