// Numeric functions of the core and of math. An integer argument gives an integer
// result where the Pascal function has an integer overload (Abs, Max, Min, Sign);
// Round rounds half to even; a result that is not a finite number is an error.

#include <cmath>
#include <cstdint>
#include <limits>

#include "script/ScriptConvert.h"
#include "script/ScriptFault.h"
#include "script/ScriptLibrary.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

double real(ScriptArgs a, std::size_t i) { return ToFloat(a[i]); }

// An integer argument stays an integer; texts are read as numbers.
ScriptValue number(const ScriptValue& v) {
    if (v.IsInt() || v.IsDouble()) return v;
    if (v.IsString()) {
        std::int64_t i = 0;
        if (TryTextToInt(v.AsString(), i)) return i;
    }
    if (v.IsEmpty()) return std::int64_t{0};
    return ToFloat(v);
}

ScriptValue fAbs(ScriptArgs a) {
    ScriptValue v = number(a[0]);
    if (v.IsInt() && v.AsInt() != std::numeric_limits<std::int64_t>::min()) return v.AsInt() < 0 ? -v.AsInt() : v.AsInt();
    return std::fabs(v.AsNumber());
}

ScriptValue pick(ScriptArgs a, bool wantMax) {
    ScriptValue x = number(a[0]), y = number(a[1]);
    if (x.IsInt() && y.IsInt()) return wantMax ? std::max(x.AsInt(), y.AsInt()) : std::min(x.AsInt(), y.AsInt());
    double dx = x.AsNumber(), dy = y.AsNumber();
    return wantMax ? (dx >= dy ? dx : dy) : (dx <= dy ? dx : dy);
}
ScriptValue fMax(ScriptArgs a) { return pick(a, true); }
ScriptValue fMin(ScriptArgs a) { return pick(a, false); }

ScriptValue fRound(ScriptArgs a) { return RoundToInt(real(a, 0)); }
ScriptValue fTrunc(ScriptArgs a) { return TruncToInt(real(a, 0)); }
ScriptValue fInt(ScriptArgs a) { return std::trunc(real(a, 0)); }
ScriptValue fFrac(ScriptArgs a) {
    double x = real(a, 0);
    return x - std::trunc(x);
}
ScriptValue fCeil(ScriptArgs a) { return TruncToInt(std::ceil(real(a, 0))); }
ScriptValue fFloor(ScriptArgs a) { return TruncToInt(std::floor(real(a, 0))); }
ScriptValue fSqr(ScriptArgs a) {
    ScriptValue v = number(a[0]);
    if (v.IsInt()) {
        std::int64_t out = 0;
        if (!__builtin_mul_overflow(v.AsInt(), v.AsInt(), &out)) return out;
    }
    return CheckedReal(v.AsNumber() * v.AsNumber());
}
ScriptValue fSqrt(ScriptArgs a) { return CheckedReal(std::sqrt(real(a, 0))); }
ScriptValue fPower(ScriptArgs a) {
    double base = real(a, 0), exponent = real(a, 1);
    if (exponent == 0) return 1.0;  // 0 to the power 0 is 1 here, as in Pascal's Power
    return CheckedReal(std::pow(base, exponent));
}
ScriptValue fExp(ScriptArgs a) { return CheckedReal(std::exp(real(a, 0))); }
ScriptValue fLn(ScriptArgs a) {
    double x = real(a, 0);
    if (x <= 0) throw ScriptFault(W("логарифм определён только для положительных чисел"));
    return std::log(x);
}
ScriptValue fLog10(ScriptArgs a) {
    double x = real(a, 0);
    if (x <= 0) throw ScriptFault(W("логарифм определён только для положительных чисел"));
    return std::log10(x);
}
ScriptValue fPi(ScriptArgs) { return 3.141592653589793238462643383279502884; }
ScriptValue fOdd(ScriptArgs a) { return (ToInt(a[0]) & 1) != 0; }
ScriptValue fSign(ScriptArgs a) {
    double x = number(a[0]).AsNumber();
    return std::int64_t{(x > 0) - (x < 0)};
}
ScriptValue fInRange(ScriptArgs a) {
    double x = real(a, 0);
    return x >= real(a, 1) && x <= real(a, 2);
}
ScriptValue fEnsureRange(ScriptArgs a) {
    ScriptValue x = number(a[0]), lo = number(a[1]), hi = number(a[2]);
    if (x.AsNumber() < lo.AsNumber()) return lo;
    if (x.AsNumber() > hi.AsNumber()) return hi;
    return x;
}
// IfThen(condition, whenTrue [, whenFalse]); both values are computed, as for any function.
// Without whenFalse the value is 0 or '' after the kind of whenTrue.
ScriptValue fIfThen(ScriptArgs a) {
    if (ToBool(a[0])) return a[1];
    if (a.size() > 2) return a[2];
    return a[1].IsString() ? ScriptValue(std::string()) : ScriptValue(std::int64_t{0});
}

constexpr unsigned M = kLibMath;

const ScriptFunction kFunctions[] = {
    {"abs", kLibCore, 1, 1, fAbs},
    {"round", kLibCore, 1, 1, fRound},
    {"trunc", kLibCore, 1, 1, fTrunc},
    {"int", kLibCore, 1, 1, fInt},
    {"frac", kLibCore, 1, 1, fFrac},
    {"sqr", kLibCore, 1, 1, fSqr},
    {"sqrt", kLibCore, 1, 1, fSqrt},
    {"exp", kLibCore, 1, 1, fExp},
    {"ln", kLibCore, 1, 1, fLn},
    {"pi", kLibCore, 0, 0, fPi},
    {"odd", kLibCore, 1, 1, fOdd},
    {"max", M, 2, 2, fMax},
    {"min", M, 2, 2, fMin},
    {"power", M, 2, 2, fPower},
    {"ceil", M, 1, 1, fCeil},
    {"floor", M, 1, 1, fFloor},
    {"log10", M, 1, 1, fLog10},
    {"sign", M, 1, 1, fSign},
    {"inrange", M, 3, 3, fInRange},
    {"ensurerange", M, 3, 3, fEnsureRange},
    {"ifthen", M | kLibStrUtils, 2, 3, fIfThen},
};

}  // namespace

std::span<const ScriptFunction> MathFunctions() { return kFunctions; }

}  // namespace qb::script
