/*
 * Evaluates the binary and unary operators on ScriptValue operands. ApplyBinary sends each
 * operator to one helper for its group: add for "+", arithmetic for "-", "*" and "/", integerOp
 * for div, mod, shl and shr, logical for and, or and xor, and comparison for the relations.
 * numeric turns operands into numbers for arithmetic and ordering. Every mismatch of kinds goes
 * through incompatible, which throws ScriptFault naming both kinds. ShortCircuits lets the
 * evaluator skip the right operand of and/or.
 */
#include "script/ScriptOperators.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "script/ScriptConvert.h"
#include "script/ScriptFault.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

using Kind = ScriptValue::Kind;

[[noreturn]] void incompatible(const ScriptValue& a, const ScriptValue& b) {
    throw ScriptFault(W("несовместимые типы: ") + KindName(a) + W(" и ") + KindName(b));
}

// An operand of arithmetic: integers and reals as they are, a text read as a number
// (an integer when it reads as one), empty as 0. Booleans and null take no part.
ScriptValue numeric(const ScriptValue& v, const ScriptValue& other) {
    // The other operand serves only the error message. Booleans, null and any other kind reach the
    // default and fault.
    switch (v.GetKind()) {
    case Kind::Int:
    case Kind::Double: return v;
    case Kind::Empty: return std::int64_t{0};
    case Kind::String: {
        std::int64_t i = 0;
        if (TryTextToInt(v.AsString(), i)) return i;
        return ToFloat(v);
    }
    default: incompatible(v, other);
    }
}

ScriptValue arithmetic(BinaryOp op, const ScriptValue& l, const ScriptValue& r) {
    // Both operands are converted first, so '2' * 3 gives the integer 6.
    ScriptValue a = numeric(l, r), b = numeric(r, l);
    // Division always gives a real, even for two integers: 6 / 3 gives 2.0.
    if (op == BinaryOp::Divide) {
        double divisor = b.AsNumber();
        if (divisor == 0) throw ScriptFault(W("деление на ноль"));
        return CheckedReal(a.AsNumber() / divisor);
    }
    if (a.IsInt() && b.IsInt()) {
        std::int64_t x = a.AsInt(), y = b.AsInt(), out = 0;
        bool overflow = op == BinaryOp::Add   ? __builtin_add_overflow(x, y, &out)
                        : op == BinaryOp::Sub ? __builtin_sub_overflow(x, y, &out)
                                              : __builtin_mul_overflow(x, y, &out);
        // On overflow the result falls through to real arithmetic, so the largest int64 plus 1
        // becomes a real instead of wrapping.
        if (!overflow) return out;
    }
    double x = a.AsNumber(), y = b.AsNumber();
    return CheckedReal(op == BinaryOp::Add ? x + y : op == BinaryOp::Sub ? x - y : x * y);
}

ScriptValue integerOp(BinaryOp op, const ScriptValue& l, const ScriptValue& r) {
    // Booleans and null are rejected here. Texts and empty values go through ToInt.
    if (l.IsBool() || r.IsBool() || l.IsNull() || r.IsNull()) incompatible(l, r);
    std::int64_t x = ToInt(l), y = ToInt(r);
    switch (op) {
    case BinaryOp::IntDiv:
    case BinaryOp::Mod:
        if (y == 0) throw ScriptFault(W("деление на ноль"));
        // Dividing INT64_MIN by -1 overflows. Div by -1 therefore goes through the multiplication
        // in arithmetic, which turns that one case into a real, and mod by -1 is always 0.
        if (y == -1) return op == BinaryOp::Mod ? std::int64_t{0} : ScriptValue(arithmetic(BinaryOp::Mul, x, y));
        return op == BinaryOp::IntDiv ? x / y : x % y;
    // The shift count is masked to 0..63 and the shift is done unsigned, so bits shifted out are
    // defined. Shr is logical, not arithmetic: -1 shr 60 gives 15.
    case BinaryOp::Shl: return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << (y & 63));
    default: return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> (y & 63));
    }
}

ScriptValue logical(BinaryOp op, const ScriptValue& l, const ScriptValue& r) {
    auto asLogical = [](const ScriptValue& v) { return v.IsBool() || v.IsEmpty(); };
    // Booleans and empty values (read as false) combine logically, so two empty values give the
    // Boolean false. Otherwise both operands must be integers or empty, with empty read as 0.
    if (asLogical(l) && asLogical(r)) {
        bool a = !l.IsEmpty() && l.AsBool(), b = !r.IsEmpty() && r.AsBool();
        return op == BinaryOp::And ? (a && b) : op == BinaryOp::Or ? (a || b) : (a != b);
    }
    auto asBits = [](const ScriptValue& v) { return v.IsInt() || v.IsEmpty(); };
    if (!asBits(l) || !asBits(r)) incompatible(l, r);
    std::int64_t a = l.IsEmpty() ? 0 : l.AsInt(), b = r.IsEmpty() ? 0 : r.AsInt();
    return op == BinaryOp::And ? (a & b) : op == BinaryOp::Or ? (a | b) : (a ^ b);
}

// -1, 0 or 1. Texts compare byte by byte; a text beside a number is read as a number.
int compare(const ScriptValue& l, const ScriptValue& r) {
    Kind a = l.GetKind(), b = r.GetKind();
    // Two empty values are equal.
    if (a == Kind::Empty && b == Kind::Empty) return 0;
    if (a == Kind::String && b == Kind::String) {
        int c = l.AsString().compare(r.AsString());
        return (c > 0) - (c < 0);
    }
    // A Boolean compares only with a Boolean or an empty value. Empty reads as false, and false
    // orders before true.
    if (a == Kind::Bool || b == Kind::Bool) {
        if ((a != Kind::Bool && a != Kind::Empty) || (b != Kind::Bool && b != Kind::Empty)) incompatible(l, r);
        int x = a == Kind::Bool && l.AsBool(), y = b == Kind::Bool && r.AsBool();
        return (x > y) - (x < y);
    }
    // An empty value equals the empty text and orders before any non-empty text.
    if (a == Kind::String && b == Kind::Empty) return !l.AsString().empty();
    if (a == Kind::Empty && b == Kind::String) return -static_cast<int>(!r.AsString().empty());
    // In every remaining case the operands are ordered as numbers, so '10' > 9 is true.
    ScriptValue x = numeric(l, r), y = numeric(r, l);
    if (x.IsInt() && y.IsInt()) return (x.AsInt() > y.AsInt()) - (x.AsInt() < y.AsInt());
    double dx = x.AsNumber(), dy = y.AsNumber();
    return (dx > dy) - (dx < dy);
}

ScriptValue comparison(BinaryOp op, const ScriptValue& l, const ScriptValue& r) {
    // Only = and <> accept null. Any ordering relation with null faults.
    if (l.IsNull() || r.IsNull()) {
        // Null equals only null; it has no order.
        if (op == BinaryOp::Eq) return l.IsNull() && r.IsNull();
        if (op == BinaryOp::Ne) return !(l.IsNull() && r.IsNull());
        incompatible(l, r);
    }
    int c = compare(l, r);
    switch (op) {
    case BinaryOp::Eq: return c == 0;
    case BinaryOp::Ne: return c != 0;
    case BinaryOp::Lt: return c < 0;
    case BinaryOp::Gt: return c > 0;
    case BinaryOp::Le: return c <= 0;
    default: return c >= 0;
    }
}

ScriptValue add(const ScriptValue& l, const ScriptValue& r) {
    bool lText = l.IsString() || l.IsEmpty(), rText = r.IsString() || r.IsEmpty();
    // Texts are joined when at least one side is a text and the other is a text or empty. Two
    // empty values fall through to arithmetic and give 0.
    if (lText && rText && (l.IsString() || r.IsString())) {
        const std::string& a = l.IsString() ? l.AsString() : std::string();
        const std::string& b = r.IsString() ? r.AsString() : std::string();
        // The combined length is checked before the join allocates.
        CheckTextLength(a.size() + b.size());
        return a + b;
    }
    return arithmetic(BinaryOp::Add, l, r);
}

}  // namespace

ScriptValue ApplyBinary(BinaryOp op, const ScriptValue& left, const ScriptValue& right) {
    switch (op) {
    case BinaryOp::Add: return add(left, right);
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Divide: return arithmetic(op, left, right);
    case BinaryOp::IntDiv:
    case BinaryOp::Mod:
    case BinaryOp::Shl:
    case BinaryOp::Shr: return integerOp(op, left, right);
    case BinaryOp::And:
    case BinaryOp::Or:
    case BinaryOp::Xor: return logical(op, left, right);
    default: return comparison(op, left, right);
    }
}

// not of an empty value gives true. On an integer it is the bitwise complement, so not 0 gives -1.
ScriptValue ApplyUnary(UnaryOp op, const ScriptValue& operand) {
    if (op == UnaryOp::Not) {
        if (operand.IsBool()) return !operand.AsBool();
        if (operand.IsEmpty()) return true;
        if (operand.IsInt()) return ~operand.AsInt();
        throw ScriptFault(W("операция not неприменима: ") + KindName(operand));
    }
    ScriptValue v = numeric(operand, operand);
    if (op == UnaryOp::Plus) return v;
    if (v.IsInt()) {
        // INT64_MIN has no integer negation, so its negation is a real.
        if (v.AsInt() != std::numeric_limits<std::int64_t>::min()) return -v.AsInt();
        return -static_cast<double>(v.AsInt());
    }
    return -v.AsDouble();
}

// Only a Boolean or empty left operand can decide the result. An integer left operand never
// short-circuits, because and/or are bitwise on integers and need both sides.
bool ShortCircuits(BinaryOp op, const ScriptValue& left, bool& decided) {
    bool value;
    if (left.IsBool()) value = left.AsBool();
    else if (left.IsEmpty()) value = false;
    else return false;
    if (op == BinaryOp::And && !value) return decided = false, true;
    if (op == BinaryOp::Or && value) return decided = true, true;
    return false;
}

}  // namespace qb::script
