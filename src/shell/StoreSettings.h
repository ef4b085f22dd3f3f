#pragma once
// Where the store is and how to log in: section [Store] of options.ini, read by both
// run modes. Defaults: db/ZOLT.FDB beside the executable, sysdba, plumtree7. A
// relative path is taken from the executable's folder; "host:/path" reaches a server.

#include <string>

#include "db/Connection.h"

namespace qb {

struct StoreSettings {
    std::string Database = "db/ZOLT.FDB";
    std::string User = "sysdba";
    std::string Password = "plumtree7";

    static StoreSettings Load(const std::string& optionsPath);
    db::ConnectionParams ConnectionParams() const;
};

}  // namespace qb
