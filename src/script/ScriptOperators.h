#pragma once
// The operators of the language on dynamically typed values, as variants compute them:
// integers stay integers where Pascal's integer operators would (a sum that overflows
// becomes a real), "/" always gives a real, a text next to a number is read as a number,
// "+" of two texts joins them, and "and", "or", "xor", "not" are logical on Booleans and
// bitwise on integers. Each failure throws ScriptFault.

#include "script/ScriptValue.h"

namespace qb::script {

enum class BinaryOp { Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Gt, Le, Ge };
enum class UnaryOp { Negate, Plus, Not };

ScriptValue ApplyBinary(BinaryOp op, const ScriptValue& left, const ScriptValue& right);
ScriptValue ApplyUnary(UnaryOp op, const ScriptValue& operand);

// Whether "and"/"or" is decided by its left operand alone: a Boolean (or an empty value,
// read as false) that is false for "and" or true for "or". Then `decided` is the result.
bool ShortCircuits(BinaryOp op, const ScriptValue& left, bool& decided);

}  // namespace qb::script
