#pragma once
// A prepared statement with ":name" parameters and fields read by name.
//
//   Statement q(tr, "select id, caption from ZOLT$BOXES where user_id = :uid");
//   q.SetInt("uid", 0);
//   for (q.Execute(); !q.Eof(); q.Next()) use(q.Field("ID").AsInt(), q.Field("CAPTION").AsText());
//
// Execute() runs any statement; for one that returns rows it opens the cursor and
// reads the first row. Text and binary blobs are read and written as std::string.
// Timestamps are TDateTime values in local wall-clock time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/Blob.h"
#include "text/DateTime.h"

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace qb::db {

class Transaction;
class Statement;

class FieldRef {
public:
    bool IsNull() const;
    int AsInt() const;             // 0 for NULL
    int64_t AsInt64() const;       // 0 for NULL
    double AsFloat() const;        // 0 for NULL
    std::string AsText() const;    // empty for NULL; blobs are read whole
    TDateTime AsDateTime() const;  // 0 for NULL
    // The column's Firebird type (SQL_VARYING, SQL_BLOB, ... without the null bit),
    // its blob sub-type, and its declared scale.
    int SqlType() const;
    int SubType() const;
    int Scale() const;

private:
    friend class Statement;
    FieldRef(const Statement& s, unsigned index) : stmt_(&s), index_(index) {}
    const Statement* stmt_;
    unsigned index_;
};

class Statement {
public:
    Statement(Transaction& transaction, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& SetInt(std::string_view name, int64_t value);
    Statement& SetFloat(std::string_view name, double value);
    Statement& SetText(std::string_view name, std::string_view value);  // also for blob parameters
    // Like SetText, but takes the string over instead of copying it (large blobs).
    Statement& TakeText(std::string_view name, std::string&& value);
    // Binds a blob written beforehand (Blob::Close) to a blob parameter.
    Statement& SetBlob(std::string_view name, const BlobId& id);
    Statement& SetDateTime(std::string_view name, TDateTime value);
    Statement& SetNull(std::string_view name);
    bool HasParam(std::string_view name) const;

    void Execute();
    bool Eof() const { return eof_; }
    void Next();
    void Close();  // closes an open cursor; parameters stay set

    unsigned FieldCount() const;
    std::string FieldName(unsigned index) const;  // alias as the statement names it
    FieldRef Field(std::string_view name) const;  // throws when there is no such field
    FieldRef Field(unsigned index) const;
    int RowsAffected() const;

private:
    friend class FieldRef;
    using Value = std::variant<std::monostate, int64_t, double, std::string, BlobId>;
    struct Param {
        std::string name;
        Value value;
        bool isDate = false;
        bool bound = false;
    };
    void setParam(std::string_view name, Value value, bool isDate);
    void buildInput(std::vector<unsigned char>& buffer, Firebird::IMessageMetadata*& meta);
    void prepareOutput();
    unsigned indexOf(std::string_view name) const;
    std::string readBlob(const unsigned char* id) const;

    Transaction* tr_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    std::vector<unsigned char> outBuf_;
    std::vector<Param> params_;        // one per "?" in order
    std::vector<std::string> fieldNames_;
    bool eof_ = true;
    bool isSelect_ = false;
};

// Runs a statement without parameters or results (DDL, execute block).
void ExecuteImmediate(Transaction& transaction, std::string_view sql);

}  // namespace qb::db
