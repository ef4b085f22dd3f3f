/*
 * Converts script values between kinds and reads and writes numbers as text. The text readers trim
 * first, require the whole remaining text to match, and report failure by returning false. The To*
 * conversions turn every failure into a ScriptFault naming the value and the target kind. Real
 * texts are normalised by TryTextToFloat into a plain C form that ParseDecimal reads, and
 * FloatToText writes reals back with ',' as the separator.
 */
#include "script/ScriptConvert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "script/Script.h"
#include "script/ScriptFault.h"
#include "script/ScriptLimits.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/Hex.h"
#include "text/Trim.h"

namespace qb::script {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the leading digit of a decimal text that from_chars has accepted
// in form ("-0.00012e-3" gives -7); only its sign is used.
long decimalExponent(std::string_view plain) {
    // Finds the place of the first nonzero digit. Each integer digit after it adds one, and each
    // zero between the point and it subtracts one. Tracing -0.00012e-3: three zeros after the
    // point give -4, and the written exponent -3 makes -7. For 123.4 the result is 2.
    std::size_t i = plain.find_first_not_of("+-");
    long exponent = -1, leadingZeros = 0;
    bool fraction = false, significant = false;
    for (; i < plain.size() && plain[i] != 'e' && plain[i] != 'E'; ++i) {
        if (plain[i] == '.') {
            fraction = true;
        } else if (!significant && plain[i] == '0') {
            if (fraction) ++leadingZeros;
        } else if (!significant) {
            significant = true;
            exponent = fraction ? -(leadingZeros + 1) : 0;
        } else if (!fraction) {
            ++exponent;
        }
    }
    long power = 0;
    if (i < plain.size()) {
        std::string_view digits = plain.substr(i + 1);
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        // An exponent too long for a long is far past either end of the range.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), power).ec != std::errc())
            power = digits.front() == '-' ? -100000 : 100000;
    }
    return exponent + power;
}

[[noreturn]] void cannotConvert(const ScriptValue& value, const char* targetUtf8) {
    std::string shown = value.IsString() ? QuotedForMessage(value.AsString()) : KindName(value);
    throw ScriptFault(W("нельзя преобразовать ") + shown + W(" в ") + W(targetUtf8));
}

}  // namespace

bool TryTextToInt(std::string_view text, std::int64_t& out) {
    text = TrimControls(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // Accumulate as a negative number so that the smallest 64-bit value fits.
    std::int64_t acc = 0;
    if (text.front() == '$') {
        text.remove_prefix(1);
        // At most 16 hex digits fit in 64 bits. The bits are read as two's complement, so
        // $FFFFFFFFFFFFFFFF is -1, and a leading minus negates modulo 2^64, so -$10 is -16.
        if (text.empty() || text.size() > 16) return false;
        std::uint64_t bits = 0;
        for (char c : text) {
            int d = HexDigitValue(c);
            if (d < 0) return false;
            bits = bits << 4 | static_cast<unsigned>(d);
        }
        out = static_cast<std::int64_t>(bits);
        if (negative) out = static_cast<std::int64_t>(0 - bits);
        return true;
    }
    for (char c : text) {
        if (!isDigit(c)) return false;
        // Refuses a digit that would push acc * 10 - d below the 64-bit minimum; this form of the
        // test cannot itself overflow.
        if (acc < (std::numeric_limits<std::int64_t>::min() + (c - '0')) / 10) return false;
        acc = acc * 10 - (c - '0');
    }
    // The magnitude 9223372036854775808 fits only as a negative number, so without a minus it is
    // refused.
    if (!negative && acc == std::numeric_limits<std::int64_t>::min()) return false;
    out = negative ? acc : -acc;
    return true;
}

bool TryTextToFloat(std::string_view text, double& out) {
    text = TrimControls(text);
    std::string plain;
    std::size_t i = 0;
    // Copies the sign, the digits, '.' in place of '.' or ',', and the exponent. At least one
    // digit is needed before or after the separator: '.5' and '5,' read, ',' alone does not. An
    // 'e' must be followed by digits.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) plain += text[i++], ++digits;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        plain += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) plain += text[i++], ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        std::size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i])) plain += text[i++], ++expDigits;
        if (expDigits == 0) return false;
    }
    // Any leftover character fails, '$' included; ToFloat then tries TryTextToInt for hex.
    if (i != text.size()) return false;
    return ParseDecimal(plain, out);
}

bool ParseDecimal(std::string_view plain, double& out) {
    // from_chars reads "." whatever the process locale says: a windowed run on a Russian
    // desktop has "," as the C library's decimal separator.
    if (!plain.empty() && plain.front() == '+') plain.remove_prefix(1);
    const char* end = plain.data() + plain.size();
    auto [stop, ec] = std::from_chars(plain.data(), end, out);
    // Trailing characters fail even when the text before them is a valid number.
    if (stop != end) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero, as the C library rounds it; too large fails.
        if (decimalExponent(plain) >= 0) return false;
        // Example: 1e-400 is out of range with exponent -400 and reads as 0, while 1e400 has 400
        // and fails. The sign is kept, so -1e-400 gives -0.0.
        out = plain.front() == '-' ? -0.0 : 0.0;
        return true;
    }
    return ec == std::errc();
}

std::string FloatToText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Zero of either sign prints as 0.
    if (value == 0) return "0";
    constexpr int kDigits = 15;
    char buf[400];
    // Fourteen digits after the point give 15 significant digits. The exponent is read from this
    // rounded text, so 999999999999999.9 rounds to 1.00000000000000e+15 and is written in exponent
    // form as 1E15.
    auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kDigits - 1);
    std::string sci(buf, written.ptr);
    std::size_t ePos = sci.find('e');
    int exponent = 0;
    const char* expText = sci.c_str() + ePos + (sci[ePos + 1] == '+' ? 2 : 1);
    std::from_chars(expText, sci.c_str() + sci.size(), exponent);
    std::string result;
    // 1.5e-7 yields mantissa 1.50000000000000, trimmed to 1.5, and exponent -7, giving 1,5E-7
    // after the separator swap.
    if (exponent >= kDigits || std::fabs(value) < 1e-5) {
        std::string mantissa = sci.substr(0, ePos);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0') mantissa.pop_back();
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        result = mantissa + "E" + std::to_string(exponent);
    } else {
        // Fixed form keeps 15 significant digits by printing 14 - exponent decimals: 123.5 has
        // exponent 2, gets 12 decimals, and trims to 123,5.
        written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, kDigits - 1 - exponent);
        result.assign(buf, written.ptr);
        if (result.find('.') != std::string::npos) {
            while (result.back() == '0') result.pop_back();
            if (result.back() == '.') result.pop_back();
        }
        if (result == "-0") result = "0";
    }
    for (char& c : result)
        if (c == '.') c = ',';
    return result;
}

std::int64_t RoundToInt(double value) {
    // The negated test also catches NaN, and 9.2e18 lies inside the 64-bit range of about 9.22e18.
    // nearbyint uses the current rounding mode, half to even by default: 2.5 gives 2, 3.5 gives 4.
    if (!(std::fabs(value) < 9.2e18)) throw ScriptFault(W("число вне допустимого диапазона целых"));
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::int64_t TruncToInt(double value) {
    if (!(std::fabs(value) < 9.2e18)) throw ScriptFault(W("число вне допустимого диапазона целых"));
    return static_cast<std::int64_t>(std::trunc(value));
}

double CheckedReal(double value) {
    if (std::isnan(value) || std::isinf(value))
        throw ScriptFault(W("недопустимая операция с плавающей точкой"));
    return value;
}

void CheckTextLength(std::size_t length) {
    if (length > kMaxTextLength) throw ScriptFault(W("слишком длинная строка"));
}

std::int64_t ToInt(const ScriptValue& value) {
    switch (value.GetKind()) {
    // Bool and Null are not listed here; they fall through to the fault.
    case ScriptValue::Kind::Empty: return 0;
    case ScriptValue::Kind::Int: return value.AsInt();
    case ScriptValue::Kind::Double: return RoundToInt(value.AsDouble());
    case ScriptValue::Kind::String: {
        std::int64_t i = 0;
        // Integer text is tried first, so hex and large integers stay exact. A real text such as
        // '2,5' is then rounded, giving 2.
        if (TryTextToInt(value.AsString(), i)) return i;
        double d = 0;
        if (TryTextToFloat(value.AsString(), d)) return RoundToInt(d);
        break;
    }
    default: break;
    }
    cannotConvert(value, "целое число");
}

double ToFloat(const ScriptValue& value) {
    switch (value.GetKind()) {
    case ScriptValue::Kind::Empty: return 0;
    case ScriptValue::Kind::Int: return static_cast<double>(value.AsInt());
    case ScriptValue::Kind::Double: return value.AsDouble();
    case ScriptValue::Kind::String: {
        double d = 0;
        // Real text is tried first; the integer reader then covers the '$' hex form that the real
        // reader refuses.
        if (TryTextToFloat(value.AsString(), d)) return d;
        std::int64_t i = 0;
        if (TryTextToInt(value.AsString(), i)) return static_cast<double>(i);
        break;
    }
    default: break;
    }
    cannotConvert(value, "вещественное число");
}

std::string ToText(const ScriptValue& value) {
    switch (value.GetKind()) {
    case ScriptValue::Kind::Empty: return {};
    case ScriptValue::Kind::Bool: return value.AsBool() ? "True" : "False";
    case ScriptValue::Kind::Int: return std::to_string(value.AsInt());
    case ScriptValue::Kind::Double: return FloatToText(value.AsDouble());
    case ScriptValue::Kind::String: return value.AsString();
    default: break;
    }
    cannotConvert(value, "строку");
}

bool ToBool(const ScriptValue& value) {
    switch (value.GetKind()) {
    case ScriptValue::Kind::Empty: return false;
    case ScriptValue::Kind::Bool: return value.AsBool();
    case ScriptValue::Kind::Int: return value.AsInt() != 0;
    case ScriptValue::Kind::Double: return value.AsDouble() != 0;
    case ScriptValue::Kind::String: {
        // Trimmed and compared without regard to case, so ' TRUE ' is true. Otherwise a number
        // decides: '0,0' and '$0' are false.
        std::string_view text = TrimControls(value.AsString());
        if (CompareNoCase1251(text, "true") == 0) return true;
        if (CompareNoCase1251(text, "false") == 0) return false;
        double d = 0;
        if (TryTextToFloat(text, d)) return d != 0;
        std::int64_t i = 0;
        if (TryTextToInt(text, i)) return i != 0;
        break;
    }
    default: break;
    }
    cannotConvert(value, "логическое значение");
}

std::string QuotedForMessage(std::string_view text) {
    // Texts of up to 60 bytes are shown whole. Longer ones keep their first 60 bytes and end in
    // '...' inside the quotes.
    constexpr std::size_t kShown = 60;
    if (text.size() <= kShown) return "'" + std::string(text) + "'";
    return "'" + std::string(text.substr(0, kShown)) + "...'";
}

std::string KindName(const ScriptValue& value) {
    switch (value.GetKind()) {
    case ScriptValue::Kind::Empty: return W("пустое значение");
    case ScriptValue::Kind::Null: return "Null";
    case ScriptValue::Kind::Bool: return W("логическое значение");
    case ScriptValue::Kind::Int: return W("целое число");
    case ScriptValue::Kind::Double: return W("вещественное число");
    case ScriptValue::Kind::String: return W("строка");
    }
    // Reached only for a kind outside the listed ones.
    return {};
}

}  // namespace qb::script

namespace qb {

bool ScriptValueToBool(const ScriptValue& value) {
    try {
        return script::ToBool(value);
    } catch (const script::ScriptFault& fault) {
        // Conversion faults leave as qb::Error with the message prefixed, not as ScriptFault.
        throw Error(W("Результат скрипта: ") + fault.what());
    }
}

}  // namespace qb
