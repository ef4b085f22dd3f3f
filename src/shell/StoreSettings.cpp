/*
 * Loads the store's login from [Store] and turns it into connection parameters, first taking group
 * and other permissions away from a settings file that holds a password.
 */
#include "shell/StoreSettings.h"

#include <filesystem>
#include <system_error>

#include "shell/AppPaths.h"
#include "shell/IniFile.h"

namespace fs = std::filesystem;

namespace qb {

StoreSettings StoreSettings::Load(const std::string& optionsPath) {
    KeepStorePasswordPrivate(optionsPath);
    StoreSettings s;
    IniFile ini(optionsPath);
    s.Database = ini.ReadString("Store", "Database", s.Database);
    s.User = ini.ReadString("Store", "User", s.User);
    s.Password = ini.ReadString("Store", "Password", s.Password);
    return s;
}

db::ConnectionParams StoreSettings::ConnectionParams() const {
    db::ConnectionParams p;
    const std::string path = DiskPath(Database);
    // "db/ZOLT.FDB" becomes ExecutableFolder() + "db/ZOLT.FDB"; a server path, or one starting
    // with "/", stays as written.
    const bool asWritten = db::IsServerDatabase(path) || (!path.empty() && path[0] == '/');
    p.database = asWritten ? path : ExecutableFolder() + path;
    p.user = User;
    p.password = Password;
    p.charset = "WIN1251";
    return p;
}

void KeepStorePasswordPrivate(const std::string& optionsPath) {
    std::error_code ec;
    const fs::perms open = fs::perms::group_all | fs::perms::others_all;
    // Returns when no group or other bit is set, as for mode 0600, or when the status cannot be
    // read; mode 0644 becomes 0600.
    if ((fs::status(optionsPath, ec).permissions() & open) == fs::perms::none || ec) return;
    if (IniFile(optionsPath).ReadString("Store", "Password", "").empty()) return;
    fs::permissions(optionsPath, open, fs::perm_options::remove, ec);
}

}  // namespace qb
