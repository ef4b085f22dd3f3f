#pragma once
// One attachment to a Firebird database. Embedded for a file path, through the server
// for "host:/path" (or "host/port:/path"); a connection through a server is refused
// unless the wire is encrypted. Not copyable; movable.

#include <memory>
#include <string>

namespace Firebird {
class IAttachment;
}

namespace qb::db {

struct ConnectionParams {
    std::string database;            // file path, or host:/path for a server
    std::string user = "sysdba";
    std::string password;
    std::string charset = "WIN1251";
    int cachePages = 0;              // pages of this attachment's cache; 0: the engine's default
};

// True for a database reached through a Firebird server ("host:/path", "host/port:/path"),
// false for a file opened by the embedded engine.
bool IsServerDatabase(const std::string& database);

class Connection {
public:
    Connection() = default;
    explicit Connection(const ConnectionParams& params) { Open(params); }
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    // Throws DbError with Firebird's text when the database cannot be attached.
    void Open(const ConnectionParams& params);
    void Close();
    bool IsOpen() const { return attachment_ != nullptr; }
    const ConnectionParams& Params() const { return params_; }

    // Creates a new, empty database file (page size 16384, default charset WIN1251) and
    // leaves this connection attached to it.
    void Create(const ConnectionParams& params);

    Firebird::IAttachment* Handle() const;

private:
    ConnectionParams params_;
    Firebird::IAttachment* attachment_ = nullptr;
};

}  // namespace qb::db
