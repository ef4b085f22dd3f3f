/*
 * Runs the parsed script tree. Expression nodes evaluate their children and then apply an operator
 * or a library function, turning any ScriptFault into a run error at their own position.
 * Statements return a Flow that lists and loops pass upward. One RunState carries the variable
 * slots and three budgets (steps, loop passes and text bytes), and every node draws on them as it
 * runs, so one runaway loop or text stops the whole run. Constructors compute each node's depth
 * from its children's depths.
 */
#include "script/ScriptAst.h"

#include <algorithm>
#include <string>

#include "script/ScriptConvert.h"
#include "script/ScriptLimits.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

// Any kind that ToBool accepts can steer a branch or a loop: 0, empty, "False" and "0" read as
// false. Null, or a text that is neither Boolean nor number, raises a run error at the condition.
bool isTrue(const Expr& e, RunState& state) {
    ScriptValue v = e.Eval(state);
    try {
        return ToBool(v);
    } catch (const ScriptFault& fault) {
        ThrowRunError(e.pos, fault.what());
    }
}

// One more pass through a loop; the budget is shared by all loops of the run.
void countIteration(const Stmt& loop, RunState& state) {
    // Decrementing before the test lets exactly kMaxLoopIterations passes run, counted over all
    // loops together; the next pass of any loop throws.
    if (--state.loopIterationsLeft < 0)
        ThrowRunError(loop.pos, W("цикл превысил допустимое число повторений (") +
                                    std::to_string(kMaxLoopIterations) + ")");
}

// A step is charged before each statement. The first Break, Continue or Exit stops the list and
// goes back to the caller, which decides whether a loop or the whole run ends.
Flow runList(const std::vector<StmtPtr>& list, RunState& state) {
    for (const StmtPtr& s : list) {
        CountStep(state, s->pos);
        Flow f = s->Exec(state);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

}  // namespace

void CountStep(RunState& state, SourcePos pos) {
    if (--state.stepsLeft < 0)
        ThrowRunError(pos, W("скрипт превысил допустимое число шагов выполнения (") + std::to_string(kMaxSteps) + ")");
}

// Bytes are charged, once for each text value produced or read, so a variable holding a long text
// costs its full length at every read.
void ChargeText(RunState& state, const ScriptValue& value, SourcePos pos) {
    if (!value.IsString()) return;
    state.textWorkLeft -= static_cast<std::int64_t>(value.AsString().size());
    if (state.textWorkLeft < 0) ThrowRunError(pos, W("скрипт обработал слишком много текста"));
}

UnaryExpr::UnaryExpr(SourcePos p, UnaryOp o, ExprPtr e) : Expr(p), op(o), operand(std::move(e)) {
    depth = operand->depth + 1;
}

ScriptValue UnaryExpr::Eval(RunState& state) const {
    CountStep(state, pos);
    ScriptValue v = operand->Eval(state);
    try {
        return ApplyUnary(op, v);
    } catch (const ScriptFault& fault) {
        ThrowRunError(pos, fault.what());
    }
}

BinaryExpr::BinaryExpr(SourcePos p, BinaryOp o, ExprPtr l, ExprPtr r)
    : Expr(p), op(o), left(std::move(l)), right(std::move(r)) {
    depth = std::max(left->depth, right->depth) + 1;
}

ScriptValue BinaryExpr::Eval(RunState& state) const {
    CountStep(state, pos);
    ScriptValue l = left->Eval(state);
    bool decided = false;
    // For and/or, ShortCircuits may settle the result from the left value alone. The right side is
    // then never evaluated, so its steps, faults and text charges never happen.
    if ((op == BinaryOp::And || op == BinaryOp::Or) && ShortCircuits(op, l, decided)) return decided;
    ScriptValue r = right->Eval(state);
    ScriptValue result;
    try {
        result = ApplyBinary(op, l, r);
    } catch (const ScriptFault& fault) {
        ThrowRunError(pos, fault.what());
    }
    ChargeText(state, result, pos);
    return result;
}

CallExpr::CallExpr(SourcePos p, const ScriptFunction* f, std::vector<ExprPtr> a)
    : Expr(p), function(f), args(std::move(a)) {
    for (const ExprPtr& e : args) depth = std::max(depth, e->depth + 1);
}

ScriptValue CallExpr::Eval(RunState& state) const {
    CountStep(state, pos);
    // Library functions take at most a handful of arguments.
    constexpr std::size_t kInline = 4;
    // Up to four argument values live on the stack; a call with more uses the vector instead.
    // Either way, values points at args.size() values, evaluated left to right before the function
    // runs.
    ScriptValue inlineValues[kInline];
    std::vector<ScriptValue> manyValues;
    ScriptValue* values = inlineValues;
    if (args.size() > kInline) {
        manyValues.resize(args.size());
        values = manyValues.data();
    }
    for (std::size_t i = 0; i < args.size(); ++i) values[i] = args[i]->Eval(state);
    ScriptValue result;
    try {
        result = function->fn(ScriptArgs(values, args.size()));
    } catch (const ScriptFault& fault) {
        ThrowRunError(pos, fault.what());
    }
    ChargeText(state, result, pos);
    return result;
}

bool MatchesAny(const ScriptValue& value, const std::vector<SetElement>& elements, RunState& state) {
    // Elements are evaluated in order, and high only for a range, after low. A match returns at
    // once, so later elements are never evaluated and cannot fault.
    for (const SetElement& e : elements) {
        ScriptValue low = e.low->Eval(state);
        try {
            if (!e.high) {
                if (ApplyBinary(BinaryOp::Eq, value, low).AsBool()) return true;
                continue;
            }
            ScriptValue high = e.high->Eval(state);
            // Ranges include both ends: 5 in [1..5] is true.
            if (ApplyBinary(BinaryOp::Ge, value, low).AsBool() && ApplyBinary(BinaryOp::Le, value, high).AsBool())
                return true;
        } catch (const ScriptFault& fault) {
            ThrowRunError(e.low->pos, fault.what());
        }
    }
    return false;
}

InExpr::InExpr(SourcePos p, ExprPtr v, std::vector<SetElement> e) : Expr(p), value(std::move(v)), elements(std::move(e)) {
    depth = value->depth + 1;
    for (const SetElement& el : elements)
        depth = std::max({depth, el.low->depth + 1, el.high ? el.high->depth + 1 : 0});
}

ScriptValue InExpr::Eval(RunState& state) const {
    CountStep(state, pos);
    return MatchesAny(value->Eval(state), elements, state);
}

Flow CaseStmt::Exec(RunState& state) const {
    // The selector is evaluated once, and only the first matching branch runs. A Break or Exit
    // from its body passes up to the enclosing loop or to the run.
    ScriptValue v = selector->Eval(state);
    for (const Branch& b : branches)
        if (MatchesAny(v, b.labels, state)) return b.body ? b.body->Exec(state) : Flow::Normal;
    return runList(otherwise, state);
}

Flow BlockStmt::Exec(RunState& state) const { return runList(body, state); }

Flow AssignStmt::Exec(RunState& state) const {
    state.slots[slot] = value->Eval(state);
    return Flow::Normal;
}

Flow CallStmt::Exec(RunState& state) const {
    call->Eval(state);
    return Flow::Normal;
}

Flow IfStmt::Exec(RunState& state) const {
    const StmtPtr& branch = isTrue(*condition, state) ? thenBranch : elseBranch;
    return branch ? branch->Exec(state) : Flow::Normal;
}

Flow WhileStmt::Exec(RunState& state) const {
    // The condition is tested before each pass, so a false start runs nothing and charges no pass.
    // Continue returns to the test, Break ends only this loop, and Exit propagates.
    while (isTrue(*condition, state)) {
        countIteration(*this, state);
        Flow f = body ? body->Exec(state) : Flow::Normal;
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    }
    return Flow::Normal;
}

Flow RepeatStmt::Exec(RunState& state) const {
    // The body always runs once. The loop ends when the condition turns true, and Continue falls
    // through to the test.
    do {
        countIteration(*this, state);
        Flow f = runList(body, state);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    } while (!isTrue(*condition, state));
    return Flow::Normal;
}

// The bounds are read once, before the first pass, as Pascal does.
Flow ForStmt::Exec(RunState& state) const {
    std::int64_t first = 0, last = 0;
    // Both bounds go through ToInt, so 2.5 becomes 2 and the text '3' becomes 3. A Boolean or Null
    // bound raises a run error at the for.
    ScriptValue a = from->Eval(state), b = to->Eval(state);
    try {
        first = ToInt(a);
        last = ToInt(b);
    } catch (const ScriptFault& fault) {
        ThrowRunError(pos, fault.what());
    }
    if (down ? first < last : first > last) return Flow::Normal;
    for (std::int64_t i = first;; down ? --i : ++i) {
        countIteration(*this, state);
        // The variable is reset from the local counter on each pass, so an assignment to it in the
        // body does not change the number of passes.
        state.slots[slot] = i;
        Flow f = body ? body->Exec(state) : Flow::Normal;
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
        // Testing for last after the body stops without stepping past it, so a bound at the 64-bit
        // limit never overflows the counter. Example: 1 to 3 runs i = 1, 2, 3 and breaks after 3.
        if (i == last) break;
    }
    return Flow::Normal;
}

}  // namespace qb::script
