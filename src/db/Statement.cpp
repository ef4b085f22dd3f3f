/*
 * Wraps one prepared Firebird statement. The constructor translates named parameters, prepares the
 * SQL and builds an output message in which integer, scaled, float, date and CHAR columns are
 * coerced to INT64, DOUBLE, TIMESTAMP and VARCHAR, so FieldRef decodes only a few layouts. Set*
 * calls store values in params_ by name; Execute builds the input message from them, then either
 * opens a cursor and fetches the first row or executes once into the same output buffer. Next
 * fetches into outBuf_ and closes the cursor at the end; FieldRef reads the current row through
 * outMeta_ offsets and refuses to read when eof_ is set.
 */
#include "db/Statement.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "db/Blob.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/FbApi.h"
#include "db/NamedParams.h"
#include "db/Transaction.h"

namespace qb::db {

using namespace detail;
using Firebird::IMessageMetadata;
using Firebird::IMetadataBuilder;

namespace {

// A text parameter travels as a VARCHAR inside the message buffer: its 2-byte length
// and its bytes must fit the 32,767 bytes a field of the message may span (a signed
// 16-bit length), which leaves 32,765 bytes of text. Longer values need a blob column.
constexpr std::size_t kMaxVaryingBytes = 32765;

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Releases the metadata it holds when the scope ends, also when a Check throws; buildInput clears
// meta to hand the object out instead.
struct MetaRef {
    IMessageMetadata* meta = nullptr;
    ~MetaRef() {
        if (meta) meta->release();
    }
};

struct BuilderRef {
    IMetadataBuilder* builder = nullptr;
    ~BuilderRef() {
        if (builder) builder->release();
    }
};

// Milliseconds become Firebird's time fraction in units of 1/10000 s, hence the factor 10: 250 ms
// becomes 2500.
ISC_TIMESTAMP toTimestamp(TDateTime value) {
    DateTimeParts p = DecodeDateTime(value);
    ISC_TIMESTAMP ts;
    ts.timestamp_date = Util()->encodeDate(p.year, p.month, p.day);
    ts.timestamp_time = Util()->encodeTime(p.hour, p.minute, p.second, p.millisecond * 10);
    return ts;
}

TDateTime fromTimestamp(const ISC_TIMESTAMP& ts) {
    unsigned y, m, d, h, mi, s, frac;
    Util()->decodeDate(ts.timestamp_date, &y, &m, &d);
    Util()->decodeTime(ts.timestamp_time, &h, &mi, &s, &frac);
    // Dividing the fraction by 10 drops the sub-millisecond digit: 2507 becomes 250 ms.
    DateTimeParts p{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(h),
                    static_cast<int>(mi), static_cast<int>(s), static_cast<int>(frac / 10)};
    return EncodeDateTime(p);
}

// Numbers as text with "." whatever the process locale says (a windowed run on a
// Russian desktop has "," as the C library's decimal separator).
std::string formatNumber(double v) {
    char buf[64];
    // Fifteen significant digits in general format, so 0.1 prints as "0.1" rather than its full
    // binary expansion.
    auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, written.ptr);
}

// Accepts surrounding spaces and a leading "+", which from_chars itself rejects, and requires the
// whole rest to be a number, so "12 kg" and an empty field fail.
bool parseNumber(std::string_view s, double& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

// ---- Statement ------------------------------------------------------------------

Statement::Statement(Transaction& transaction, std::string_view sql) : tr_(&transaction) {
    TranslatedSql translated = TranslateNamedParams(sql);
    Status st;
    // The 3 is the SQL dialect, the same one Connection::Create sets on a new database.
    stmt_ = tr_->Db().Handle()->prepare(&st, tr_->Handle(), 0, translated.sql.c_str(), 3,
                                         Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.Check();
    // params_ gets one entry per "?" in order, so a repeated name has several entries; buildInput
    // relies on entry i being input field i.
    for (auto& name : translated.names) params_.push_back(Param{std::move(name), {}, false, false});
    unsigned type = stmt_->getType(&st);
    st.Check();
    // Only selects get a cursor in Execute; any other statement runs through execute into outBuf_.
    isSelect_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    prepareOutput();
}

Statement::~Statement() {
    try {
        Close();
    } catch (...) {
    }
    if (outMeta_) outMeta_->release();
    if (stmt_) {
        Status st;
        stmt_->free(&st);
        // free() lets the handle go when it succeeds; after a failure the handle is still alive,
        // and only release() lets it go.
        if (st.operator&()->getState() & Firebird::IStatus::STATE_ERRORS) stmt_->release();
    }
}

void Statement::prepareOutput() {
    Status st;
    MetaRef meta{stmt_->getOutputMetadata(&st)};
    st.Check();
    unsigned count = meta.meta->getCount(&st);
    st.Check();
    BuilderRef b{meta.meta->getBuilder(&st)};
    st.Check();
    for (unsigned i = 0; i < count; ++i) {
        fieldNames_.push_back(upper(meta.meta->getAlias(&st, i)));
        // The low bit of a Firebird type marks a nullable column; masking it leaves the base type
        // for the switch, e.g. 497 (nullable SQL_LONG) becomes 496.
        unsigned type = meta.meta->getType(&st, i) & ~1u;
        int scale = meta.meta->getScale(&st, i);
        switch (type) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                // Unscaled integers become INT64; a scaled NUMERIC or DECIMAL becomes DOUBLE with
                // scale 0, so a NUMERIC(9,2) holding 12.34 reads as 12.34 rather than 1234.
                if (scale == 0) {
                    b.builder->setType(&st, i, SQL_INT64);
                    b.builder->setLength(&st, i, 8);
                } else {
                    b.builder->setType(&st, i, SQL_DOUBLE);
                    b.builder->setScale(&st, i, 0);
                    b.builder->setLength(&st, i, 8);
                }
                break;
            case SQL_FLOAT:
            case SQL_D_FLOAT:
                b.builder->setType(&st, i, SQL_DOUBLE);
                b.builder->setLength(&st, i, 8);
                break;
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
                // DATE and TIME are widened to TIMESTAMP so that AsDateTime has one layout to
                // decode.
                b.builder->setType(&st, i, SQL_TIMESTAMP);
                b.builder->setLength(&st, i, 8);
                break;
            case SQL_TEXT:
                // CHAR becomes VARCHAR with the same length, so AsText reads a 2-byte length and
                // then the bytes; types in the default branch keep the engine's layout.
                b.builder->setType(&st, i, SQL_VARYING);
                break;
            default:
                break;
        }
        st.Check();
    }
    // The coerced metadata fixes the offsets and the length of outBuf_, which every fetch and
    // every FieldRef read use.
    outMeta_ = b.builder->getMetadata(&st);
    st.Check();
    unsigned length = outMeta_->getMessageLength(&st);
    st.Check();
    outBuf_.assign(length, 0);
}

// The key is upper-cased to match the names TranslateNamedParams stored; an unknown name throws
// DbError and changes nothing.
void Statement::setParam(std::string_view name, Value value, bool isDate) {
    std::string key = upper(name);
    Param* last = nullptr;
    for (auto& p : params_) {
        if (p.name != key) continue;
        if (last) last->value = value;  // a name used twice gets a copy; the last use takes the value
        p.isDate = isDate;
        p.bound = true;
        last = &p;
    }
    if (!last) throw DbError("Parameter " + key + " not found");
    last->value = std::move(value);
}

Statement& Statement::SetInt(std::string_view name, int64_t value) {
    setParam(name, value, false);
    return *this;
}
Statement& Statement::SetFloat(std::string_view name, double value) {
    setParam(name, value, false);
    return *this;
}
Statement& Statement::SetText(std::string_view name, std::string_view value) {
    setParam(name, std::string(value), false);
    return *this;
}
Statement& Statement::TakeText(std::string_view name, std::string&& value) {
    setParam(name, std::move(value), false);
    return *this;
}
Statement& Statement::SetBlob(std::string_view name, const BlobId& id) {
    setParam(name, id, false);
    return *this;
}
Statement& Statement::SetDateTime(std::string_view name, TDateTime value) {
    setParam(name, value, true);
    return *this;
}
Statement& Statement::SetNull(std::string_view name) {
    setParam(name, std::monostate{}, false);
    return *this;
}

bool Statement::HasParam(std::string_view name) const {
    std::string key = upper(name);
    for (auto& p : params_)
        if (p.name == key) return true;
    return false;
}

void Statement::buildInput(std::vector<unsigned char>& buffer, IMessageMetadata*& result) {
    Status st;
    MetaRef meta{stmt_->getInputMetadata(&st)};
    st.Check();
    BuilderRef b{meta.meta->getBuilder(&st)};
    st.Check();
    std::vector<bool> isBlob(params_.size());
    for (unsigned i = 0; i < params_.size(); ++i) {
        unsigned type = meta.meta->getType(&st, i) & ~1u;
        st.Check();
        isBlob[i] = type == SQL_BLOB;
        const auto& v = params_[i].value;
        // BLOB columns and NULL values keep the engine's own field description; only the other
        // fields are retyped to the bound value's type.
        if (isBlob[i] || std::holds_alternative<std::monostate>(v)) continue;
        if (std::holds_alternative<BlobId>(v)) throw DbError("Parameter " + params_[i].name + " is not a blob");
        if (params_[i].isDate) {
            b.builder->setType(&st, i, SQL_TIMESTAMP);
            b.builder->setLength(&st, i, sizeof(ISC_TIMESTAMP));
        } else if (std::holds_alternative<int64_t>(v)) {
            b.builder->setType(&st, i, SQL_INT64);
            b.builder->setScale(&st, i, 0);
            b.builder->setLength(&st, i, 8);
        } else if (std::holds_alternative<double>(v)) {
            b.builder->setType(&st, i, SQL_DOUBLE);
            b.builder->setScale(&st, i, 0);
            b.builder->setLength(&st, i, 8);
        } else {
            const auto& s = std::get<std::string>(v);
            if (s.size() > kMaxVaryingBytes) throw DbError("Parameter " + params_[i].name + " is too long");
            b.builder->setType(&st, i, SQL_VARYING);
            // Only a text sent to a non-text column gets charset 0; a CHAR or VARCHAR column keeps
            // its own charset.
            if (type != SQL_TEXT && type != SQL_VARYING) b.builder->setCharSet(&st, i, 0);
            // The length is at least 1, so an empty string still gets a one-byte field; the stored
            // length 0 decides what is sent.
            b.builder->setLength(&st, i, static_cast<unsigned>(std::max<size_t>(s.size(), 1)));
        }
        st.Check();
    }
    result = b.builder->getMetadata(&st);
    st.Check();
    // Owns the built metadata so that a throw in the filling loop releases it; on success it is
    // handed to the caller.
    MetaRef built{result};
    buffer.assign(result->getMessageLength(&st), 0);
    st.Check();
    for (unsigned i = 0; i < params_.size(); ++i) {
        unsigned char* data = buffer.data() + result->getOffset(&st, i);
        auto* nullFlag = reinterpret_cast<short*>(buffer.data() + result->getNullOffset(&st, i));
        st.Check();
        const auto& v = params_[i].value;
        if (std::holds_alternative<std::monostate>(v)) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        if (isBlob[i] && std::holds_alternative<BlobId>(v)) {
            std::memcpy(data, std::get<BlobId>(v).bytes, sizeof(BlobId::bytes));
        } else if (isBlob[i]) {
            // A text blob may be tens of megabytes: write it from the parameter, uncopied.
            std::string number;
            // A number bound to a blob column is written as its text, e.g. 42 as "42" and 0.5 as
            // "0.5".
            if (!std::holds_alternative<std::string>(v))
                number = std::holds_alternative<int64_t>(v) ? std::to_string(std::get<int64_t>(v))
                                                            : formatNumber(std::get<double>(v));
            const std::string& bytes = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : number;
            // The blob is created in the statement's own transaction, so its id is valid in that
            // transaction.
            Blob blob = Blob::Create(*tr_);
            blob.Write(bytes);
            BlobId id = blob.Close();
            std::memcpy(data, id.bytes, sizeof id.bytes);
        } else if (params_[i].isDate) {
            // SetDateTime stored the TDateTime as the double alternative, so std::get<double>
            // reads it.
            ISC_TIMESTAMP ts = toTimestamp(std::get<double>(v));
            std::memcpy(data, &ts, sizeof ts);
        } else if (std::holds_alternative<int64_t>(v)) {
            int64_t n = std::get<int64_t>(v);
            std::memcpy(data, &n, 8);
        } else if (std::holds_alternative<double>(v)) {
            double d = std::get<double>(v);
            std::memcpy(data, &d, 8);
        } else {
            const auto& s = std::get<std::string>(v);
            // The length fits 16 bits because the first loop refused anything over
            // kMaxVaryingBytes.
            uint16_t len = static_cast<uint16_t>(s.size());
            std::memcpy(data, &len, 2);
            std::memcpy(data + 2, s.data(), s.size());
        }
    }
    built.meta = nullptr;  // handed to the caller
}

void Statement::Execute() {
    // Closing first lets the statement run again with new values while an earlier cursor is still
    // open.
    Close();
    std::vector<unsigned char> inBuf;
    IMessageMetadata* inMeta = nullptr;
    buildInput(inBuf, inMeta);
    MetaRef inRef{inMeta};
    Status st;
    if (isSelect_) {
        cursor_ = stmt_->openCursor(&st, tr_->Handle(), inMeta, inBuf.data(), outMeta_, 0);
        st.Check();
        eof_ = false;
        // Fetches the first row at once, so after Execute the fields are readable and eof_ already
        // tells whether the result was empty.
        Next();
    } else {
        stmt_->execute(&st, tr_->Handle(), inMeta, inBuf.data(), outMeta_, outBuf_.data());
        st.Check();
        // "execute procedure" and "returning" give one row of outputs.
        eof_ = FieldCount() == 0;
    }
}

void Statement::Next() {
    if (!cursor_) {
        eof_ = true;
        return;
    }
    Status st;
    int rc = cursor_->fetchNext(&st, outBuf_.data());
    st.Check();
    // Any result other than RESULT_OK ends the rows, and the cursor is closed at once instead of
    // at the next Execute or in the destructor.
    eof_ = rc != Firebird::IStatus::RESULT_OK;
    if (eof_) Close();
}

void Statement::Close() {
    if (!cursor_) return;
    Status st;
    cursor_->close(&st);
    // A failed close leaves the cursor alive, so it is released; either way the pointer is cleared
    // and a second Close does nothing.
    if (st.operator&()->getState() & Firebird::IStatus::STATE_ERRORS) cursor_->release();
    cursor_ = nullptr;
}

unsigned Statement::FieldCount() const { return static_cast<unsigned>(fieldNames_.size()); }

std::string Statement::FieldName(unsigned index) const { return fieldNames_.at(index); }

unsigned Statement::indexOf(std::string_view name) const {
    std::string key = upper(name);
    for (unsigned i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_[i] == key) return i;
    throw DbError("Field " + key + " not found");
}

FieldRef Statement::Field(std::string_view name) const { return FieldRef(*this, indexOf(name)); }

FieldRef Statement::Field(unsigned index) const {
    if (index >= fieldNames_.size()) throw DbError("Field index out of range");
    return FieldRef(*this, index);
}

int Statement::RowsAffected() const {
    const unsigned char items[] = {isc_info_sql_records};
    unsigned char buf[64] = {};
    Status st;
    stmt_->getInfo(&st, sizeof items, items, sizeof buf, buf);
    st.Check();
    int total = 0;
    if (buf[0] != isc_info_sql_records) return 0;
    // After the item byte and its 2-byte length come sub-items: a kind byte, a 2-byte
    // little-endian length and a little-endian value, e.g. length 4 with bytes 05 00 00 00 gives
    // 5. Insert, update and delete counts are summed; other kinds are skipped.
    const unsigned char* p = buf + 3;
    while (*p != isc_info_end) {
        unsigned char item = *p++;
        int len = p[0] | (p[1] << 8);
        p += 2;
        int value = 0;
        for (int k = len - 1; k >= 0; --k) value = (value << 8) | p[k];
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            total += value;
    }
    return total;
}

std::string Statement::readBlob(const unsigned char* idBytes) const {
    BlobId id;
    std::memcpy(id.bytes, idBytes, sizeof id.bytes);
    // Each read opens the blob afresh and reads it whole, so reading one blob field twice fetches
    // it twice.
    return Blob::Open(*tr_, id).ReadAll();
}

void ExecuteImmediate(Transaction& transaction, std::string_view sql) {
    Status st;
    std::string text(sql);
    // Runs once with no parameters and no output; the 3 is the SQL dialect.
    transaction.Db().Handle()->execute(&st, transaction.Handle(), 0, text.c_str(), 3, nullptr, nullptr, nullptr,
                                        nullptr);
    st.Check();
}

// ---- FieldRef -------------------------------------------------------------------

namespace {
struct FieldView {
    unsigned type;
    const unsigned char* data;
    bool null;
};
}  // namespace

// Every getter starts here: it refuses a read when there is no current row, then finds the field's
// coerced type, its bytes and its null flag in outBuf_ through outMeta_.
#define QB_FIELD_VIEW                                                                                  \
    Status st;                                                                                         \
    IMessageMetadata* meta = stmt_->outMeta_;                                                          \
    if (stmt_->eof_) throw DbError("No current row");                                                  \
    unsigned type = meta->getType(&st, index_) & ~1u;                                                  \
    const unsigned char* data = stmt_->outBuf_.data() + meta->getOffset(&st, index_);                  \
    bool null = *reinterpret_cast<const short*>(stmt_->outBuf_.data() + meta->getNullOffset(&st, index_)) != 0; \
    st.Check();

bool FieldRef::IsNull() const {
    QB_FIELD_VIEW
    (void)type;
    (void)data;
    return null;
}

// A NULL gives 0. A DOUBLE is rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3; text
// goes through stoll, which takes a leading number and ignores the rest, so "12abc" gives 12.
int64_t FieldRef::AsInt64() const {
    QB_FIELD_VIEW
    if (null) return 0;
    switch (type) {
        case SQL_INT64: {
            int64_t v;
            std::memcpy(&v, data, 8);
            return v;
        }
        case SQL_DOUBLE: {
            double v;
            std::memcpy(&v, data, 8);
            return static_cast<int64_t>(std::llround(v));
        }
        case SQL_BOOLEAN:
            return *data ? 1 : 0;
        default: {
            std::string s = AsText();
            try {
                return std::stoll(s);
            } catch (...) {
                throw DbError("Field " + stmt_->fieldNames_[index_] + " is not an integer: " + s);
            }
        }
    }
}

int FieldRef::AsInt() const { return static_cast<int>(AsInt64()); }

double FieldRef::AsFloat() const {
    QB_FIELD_VIEW
    if (null) return 0;
    if (type == SQL_DOUBLE) {
        double v;
        std::memcpy(&v, data, 8);
        return v;
    }
    if (type == SQL_TIMESTAMP) return AsDateTime();
    if (type == SQL_INT64 || type == SQL_BOOLEAN) return static_cast<double>(AsInt64());
    std::string s = AsText();
    double v = 0;
    if (!parseNumber(s, v)) throw DbError("Field " + stmt_->fieldNames_[index_] + " is not a number: " + s);
    return v;
}

// A scaled number arrives as DOUBLE and goes through formatNumber, so 12.50 reads as "12.5"; a
// NULL reads as an empty string.
std::string FieldRef::AsText() const {
    QB_FIELD_VIEW
    if (null) return {};
    switch (type) {
        case SQL_VARYING: {
            uint16_t len;
            std::memcpy(&len, data, 2);
            return std::string(reinterpret_cast<const char*>(data + 2), len);
        }
        case SQL_BLOB:
            return stmt_->readBlob(data);
        case SQL_INT64:
            return std::to_string(AsInt64());
        case SQL_DOUBLE:
            return formatNumber(AsFloat());
        case SQL_BOOLEAN:
            return *data ? "TRUE" : "FALSE";
        case SQL_TIMESTAMP:
            return FormatStamp(DecodeDateTime(AsDateTime()));
        default:
            throw DbError("Field " + stmt_->fieldNames_[index_] + " has an unsupported type");
    }
}

TDateTime FieldRef::AsDateTime() const {
    QB_FIELD_VIEW
    if (null) return 0;
    if (type != SQL_TIMESTAMP) throw DbError("Field " + stmt_->fieldNames_[index_] + " is not a timestamp");
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, data, sizeof ts);
    return fromTimestamp(ts);
}

// Unlike the readers, SqlType, SubType and Scale ask the statement's own output metadata, so they
// give the declared column type and scale rather than the coerced ones: a NUMERIC(9,2) gives scale
// -2 here.
int FieldRef::SqlType() const {
    Status st;
    MetaRef meta{stmt_->stmt_->getOutputMetadata(&st)};
    st.Check();
    int t = static_cast<int>(meta.meta->getType(&st, index_) & ~1u);
    st.Check();
    return t;
}

int FieldRef::SubType() const {
    Status st;
    MetaRef meta{stmt_->stmt_->getOutputMetadata(&st)};
    st.Check();
    int t = meta.meta->getSubType(&st, index_);
    st.Check();
    return t;
}

int FieldRef::Scale() const {
    Status st;
    MetaRef meta{stmt_->stmt_->getOutputMetadata(&st)};
    st.Check();
    int t = meta.meta->getScale(&st, index_);
    st.Check();
    return t;
}

}  // namespace qb::db
