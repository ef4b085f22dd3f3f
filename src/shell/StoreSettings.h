#pragma once
// Where the store is and how to log in: section [Store] of options.ini, read by both
// run modes. Defaults: db/ZOLT.FDB beside the executable, sysdba, plumtree7. A
// relative path is taken from the executable's folder; "host:/path" or
// "host/port:/path" reaches a Firebird server.

#include <string>

#include "db/Connection.h"

namespace qb {

struct StoreSettings {
    std::string Database = "db/ZOLT.FDB";
    std::string User = "sysdba";
    std::string Password = "plumtree7";

    // Reads [Store]; a file that holds a password is made private first
    // (KeepStorePasswordPrivate).
    static StoreSettings Load(const std::string& optionsPath);
    db::ConnectionParams ConnectionParams() const;
};

// When the settings file holds a store password, takes every permission away from its
// group and from others, so that only its owner reads the password. Does nothing to a
// file without one, or when the permissions cannot be changed (another user's file).
void KeepStorePasswordPrivate(const std::string& optionsPath);

}  // namespace qb
