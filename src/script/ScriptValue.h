#pragma once
// The value a script computes with and returns: unassigned (empty), null, a Boolean, a
// 64-bit integer, a real (date-time values are reals: days since 30 December 1899) or
// a text in Windows-1251. Values are plain data; the conversions between kinds live
// with the interpreter (ScriptValueToBool in Script.h, the rest in ScriptConvert.h).

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qb {

class ScriptValue {
public:
    enum class Kind { Empty, Null, Bool, Int, Double, String };

    ScriptValue() = default;  // empty (unassigned)
    ScriptValue(bool value) : value_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    ScriptValue(T value) : value_(static_cast<std::int64_t>(value)) {}
    ScriptValue(double value) : value_(value) {}
    ScriptValue(std::string value) : value_(std::move(value)) {}
    ScriptValue(std::string_view value) : value_(std::string(value)) {}
    ScriptValue(const char* value) : value_(std::string(value)) {}

    static ScriptValue Null() {
        ScriptValue v;
        v.value_ = NullTag{};
        return v;
    }

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsEmpty() const { return GetKind() == Kind::Empty; }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsBool() const { return GetKind() == Kind::Bool; }
    bool IsInt() const { return GetKind() == Kind::Int; }
    bool IsDouble() const { return GetKind() == Kind::Double; }
    bool IsNumber() const { return IsInt() || IsDouble(); }
    bool IsString() const { return GetKind() == Kind::String; }

    // The stored value of that exact kind; std::bad_variant_access on another kind.
    bool AsBool() const { return std::get<bool>(value_); }
    std::int64_t AsInt() const { return std::get<std::int64_t>(value_); }
    double AsDouble() const { return std::get<double>(value_); }
    const std::string& AsString() const { return std::get<std::string>(value_); }
    // An integer or a real as a real.
    double AsNumber() const { return IsInt() ? static_cast<double>(AsInt()) : AsDouble(); }

    // Same kind and same value (an integer 1 and a real 1.0 differ).
    friend bool operator==(const ScriptValue&, const ScriptValue&) = default;

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) = default;
    };
    // The order of the alternatives is the order of Kind.
    std::variant<std::monostate, NullTag, bool, std::int64_t, double, std::string> value_;
};

}  // namespace qb
