#include "shell/StoreSettings.h"

#include "shell/AppPaths.h"
#include "shell/IniFile.h"

namespace qb {

StoreSettings StoreSettings::Load(const std::string& optionsPath) {
    StoreSettings s;
    IniFile ini(optionsPath);
    s.Database = ini.ReadString("Store", "Database", s.Database);
    s.User = ini.ReadString("Store", "User", s.User);
    s.Password = ini.ReadString("Store", "Password", s.Password);
    return s;
}

db::ConnectionParams StoreSettings::ConnectionParams() const {
    db::ConnectionParams p;
    bool remote = !Database.empty() && Database[0] != '/' && Database.find(':') != std::string::npos;
    p.database = remote || (!Database.empty() && Database[0] == '/') ? Database : ExecutableFolder() + Database;
    p.user = User;
    p.password = Password;
    p.charset = "WIN1251";
    return p;
}

}  // namespace qb
