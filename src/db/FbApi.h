#pragma once
// Private to db/: the Firebird master interface and the status check that turns a
// failed call into DbError.

#include <firebird/Interface.h>

#include <string>

namespace qb::db::detail {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status object per call site; Check throws DbError when the last call failed.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    void Check();

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

std::string FormatStatus(Firebird::IStatus* status);

}  // namespace qb::db::detail
