#include "db/FbApi.h"

#include <iberror.h>

#include "db/DbError.h"
#include "db/FirebirdEnvironment.h"
#include "text/Cp1251.h"

namespace qb::db::detail {

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = [] {
        PrepareFirebirdEnvironment();
        return Firebird::fb_get_master_interface();
    }();
    return master;
}

Firebird::IUtil* Util() { return Master()->getUtilInterface(); }

Status::Status() : status_(Master()->getStatus()), wrapper_(status_) {}

Status::~Status() { status_->dispose(); }

std::string FormatStatus(Firebird::IStatus* status) {
    char buf[2048];
    Util()->formatStatus(buf, sizeof buf, status);
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

namespace {
constexpr const char* kLockConflictText =
    "Данные изменяет другое подключение к базе (другая копия программы или другой компьютер), повторите позже";

bool isLockConflict(const intptr_t* errors) {
    for (const intptr_t* p = errors; *p != isc_arg_end; p += 2) {
        if (*p == isc_arg_gds) {
            intptr_t code = p[1];
            if (code == isc_deadlock || code == isc_update_conflict || code == isc_concurrent_transaction ||
                code == isc_lock_conflict)
                return true;
        } else if (*p == isc_arg_cstring) {
            p += 1;
        }
    }
    return false;
}
}  // namespace

void Status::Check() {
    if (!(wrapper_.getState() & Firebird::IStatus::STATE_ERRORS)) return;
    const bool conflict = isLockConflict(wrapper_.getErrors());
    // The engine's wording of a conflict ("deadlock", "update conflicts with concurrent
    // update", a transaction number) tells a user nothing: say what happened instead.
    std::string text = conflict ? W(kLockConflictText) : FormatStatus(&wrapper_);
    wrapper_.init();
    throw DbError(text, conflict);
}

}  // namespace qb::db::detail

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: memory the Firebird client and engine keep for the life of the
// process (plugin and charset caches, libtommath's tables, ICU's data) is not ours to
// free, so leak reports leave it out. Every program that talks to a store links this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libtommath.so\n"
           "leak:libfbintl.so\n"
           "leak:libSrp.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n";
}
#endif
