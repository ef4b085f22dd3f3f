#include "db/Connection.h"

#include <utility>

#include "db/DbError.h"
#include "db/FbApi.h"

namespace qb::db {

using namespace detail;

namespace {

struct XpbBuilder {
    Firebird::IXpbBuilder* xpb;
    explicit XpbBuilder(unsigned kind) {
        Status st;
        xpb = Util()->getXpbBuilder(&st, kind, nullptr, 0);
        st.Check();
    }
    ~XpbBuilder() { xpb->dispose(); }
    void Add(unsigned char tag, const std::string& value) {
        Status st;
        xpb->insertString(&st, tag, value.c_str());
        st.Check();
    }
    void AddInt(unsigned char tag, int value) {
        Status st;
        xpb->insertInt(&st, tag, value);
        st.Check();
    }
    unsigned Length() {
        Status st;
        unsigned n = xpb->getBufferLength(&st);
        st.Check();
        return n;
    }
    const unsigned char* Buffer() {
        Status st;
        const unsigned char* b = xpb->getBuffer(&st);
        st.Check();
        return b;
    }
};

void fillDpb(XpbBuilder& dpb, const ConnectionParams& p) {
    // The user goes in even for embedded use: without it a non-root OS user becomes a
    // Firebird user of its own and lacks rights on the store.
    dpb.Add(isc_dpb_user_name, p.user);
    dpb.Add(isc_dpb_password, p.password);
    dpb.Add(isc_dpb_lc_ctype, p.charset);
    // The login, the mail and the mailboxes' settings cross the network: the client
    // refuses a server that would talk in clear.
    if (IsServerDatabase(p.database)) dpb.Add(isc_dpb_config, "WireCrypt = Required");
    if (p.cachePages > 0) dpb.AddInt(isc_dpb_num_buffers, p.cachePages);
}

}  // namespace

bool IsServerDatabase(const std::string& database) {
    return !database.empty() && database[0] != '/' && database.find(':') != std::string::npos;
}

Connection::~Connection() {
    try {
        Close();
    } catch (...) {
    }
}

Connection::Connection(Connection&& other) noexcept
    : params_(std::move(other.params_)), attachment_(std::exchange(other.attachment_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        try {
            Close();
        } catch (...) {
        }
        params_ = std::move(other.params_);
        attachment_ = std::exchange(other.attachment_, nullptr);
    }
    return *this;
}

void Connection::Open(const ConnectionParams& params) {
    Close();
    XpbBuilder dpb(Firebird::IXpbBuilder::DPB);
    fillDpb(dpb, params);
    Status st;
    Firebird::IProvider* provider = Master()->getDispatcher();
    Firebird::IAttachment* att =
        provider->attachDatabase(&st, params.database.c_str(), dpb.Length(), dpb.Buffer());
    provider->release();
    st.Check();
    attachment_ = att;
    params_ = params;
}

void Connection::Create(const ConnectionParams& params) {
    Close();
    XpbBuilder dpb(Firebird::IXpbBuilder::DPB);
    fillDpb(dpb, params);
    dpb.AddInt(isc_dpb_page_size, 16384);
    dpb.Add(isc_dpb_set_db_charset, "WIN1251");
    dpb.AddInt(isc_dpb_sql_dialect, 3);
    // A committed message must survive a power cut.
    dpb.AddInt(isc_dpb_force_write, 1);
    Status st;
    Firebird::IProvider* provider = Master()->getDispatcher();
    Firebird::IAttachment* att =
        provider->createDatabase(&st, params.database.c_str(), dpb.Length(), dpb.Buffer());
    provider->release();
    st.Check();
    attachment_ = att;
    params_ = params;
}

void Connection::Close() {
    if (!attachment_) return;
    Status st;
    attachment_->detach(&st);
    if (st.operator&()->getState() & Firebird::IStatus::STATE_ERRORS) {
        // detach failed (e.g. open transactions); force the release so nothing leaks.
        attachment_->release();
        attachment_ = nullptr;
        st.Check();
    }
    attachment_ = nullptr;
}

Firebird::IAttachment* Connection::Handle() const {
    if (!attachment_) throw DbError("Database is not connected");
    return attachment_;
}

}  // namespace qb::db
