#pragma once
// The parsed form of a script: a tree of expressions and statements that evaluates
// itself. Variables are numbered slots (slot 0 is "result"); a run keeps their values
// in a RunState, so one tree can run in several threads at once.

#include <cstdint>
#include <memory>
#include <vector>

#include "script/ScriptFault.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptOperators.h"
#include "script/ScriptValue.h"

namespace qb::script {

// The budgets are those of ScriptLimits.h; Script.cpp fills them when a run starts.
struct RunState {
    std::vector<ScriptValue> slots;
    std::int64_t loopIterationsLeft = 0;
    std::int64_t stepsLeft = 0;
    std::int64_t textWorkLeft = 0;
};

// One more evaluation step; a run error at pos when the run has used up its steps.
void CountStep(RunState& state, SourcePos pos);
// Charges the bytes of a text value to the run's text budget (nothing for other kinds).
void ChargeText(RunState& state, const ScriptValue& value, SourcePos pos);

struct Expr {
    explicit Expr(SourcePos p) : pos(p) {}
    virtual ~Expr() = default;
    virtual ScriptValue Eval(RunState& state) const = 0;
    SourcePos pos;
    int depth = 1;  // height of the subtree, bounded by kMaxTreeDepth
};
using ExprPtr = std::unique_ptr<Expr>;

struct ConstExpr : Expr {
    ConstExpr(SourcePos p, ScriptValue v) : Expr(p), value(std::move(v)) {}
    ScriptValue Eval(RunState& state) const override {
        ChargeText(state, value, pos);
        return value;
    }
    ScriptValue value;
};

struct VarExpr : Expr {
    VarExpr(SourcePos p, int s) : Expr(p), slot(s) {}
    ScriptValue Eval(RunState& state) const override {
        ChargeText(state, state.slots[slot], pos);
        return state.slots[slot];
    }
    int slot;
};

struct UnaryExpr : Expr {
    UnaryExpr(SourcePos p, UnaryOp o, ExprPtr e);
    ScriptValue Eval(RunState& state) const override;
    UnaryOp op;
    ExprPtr operand;
};

// "and" and "or" evaluate their right operand only when the left does not decide.
struct BinaryExpr : Expr {
    BinaryExpr(SourcePos p, BinaryOp o, ExprPtr l, ExprPtr r);
    ScriptValue Eval(RunState& state) const override;
    BinaryOp op;
    ExprPtr left, right;
};

struct CallExpr : Expr {
    CallExpr(SourcePos p, const ScriptFunction* f, std::vector<ExprPtr> a);
    ScriptValue Eval(RunState& state) const override;
    const ScriptFunction* function;
    std::vector<ExprPtr> args;
};

// One element of a set constructor or of a case label: a value, or the range low..high.
struct SetElement {
    ExprPtr low, high;  // high is null for a single value
};

// Whether a value matches one of the elements (equal to a value, or within a range).
// The elements are evaluated in order until one matches.
bool MatchesAny(const ScriptValue& value, const std::vector<SetElement>& elements, RunState& state);

// value in [elements]
struct InExpr : Expr {
    InExpr(SourcePos p, ExprPtr v, std::vector<SetElement> e);
    ScriptValue Eval(RunState& state) const override;
    ExprPtr value;
    std::vector<SetElement> elements;
};

// How a statement ends: normally, or by break, continue or exit.
enum class Flow { Normal, Break, Continue, Exit };

struct Stmt {
    explicit Stmt(SourcePos p) : pos(p) {}
    virtual ~Stmt() = default;
    virtual Flow Exec(RunState& state) const = 0;
    SourcePos pos;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct BlockStmt : Stmt {
    using Stmt::Stmt;
    Flow Exec(RunState& state) const override;
    std::vector<StmtPtr> body;
};

struct AssignStmt : Stmt {
    AssignStmt(SourcePos p, int s, ExprPtr v) : Stmt(p), slot(s), value(std::move(v)) {}
    Flow Exec(RunState& state) const override;
    int slot;
    ExprPtr value;
};

// A function called for its effect; the value is dropped.
struct CallStmt : Stmt {
    CallStmt(SourcePos p, ExprPtr c) : Stmt(p), call(std::move(c)) {}
    Flow Exec(RunState& state) const override;
    ExprPtr call;
};

struct IfStmt : Stmt {
    using Stmt::Stmt;
    Flow Exec(RunState& state) const override;
    ExprPtr condition;
    StmtPtr thenBranch, elseBranch;  // either may be null
};

struct WhileStmt : Stmt {
    using Stmt::Stmt;
    Flow Exec(RunState& state) const override;
    ExprPtr condition;
    StmtPtr body;
};

struct RepeatStmt : Stmt {
    using Stmt::Stmt;
    Flow Exec(RunState& state) const override;
    std::vector<StmtPtr> body;
    ExprPtr condition;
};

struct ForStmt : Stmt {
    using Stmt::Stmt;
    Flow Exec(RunState& state) const override;
    int slot = 0;
    ExprPtr from, to;
    bool down = false;
    StmtPtr body;
};

struct CaseStmt : Stmt {
    using Stmt::Stmt;
    Flow Exec(RunState& state) const override;
    struct Branch {
        std::vector<SetElement> labels;
        StmtPtr body;  // may be null
    };
    ExprPtr selector;
    std::vector<Branch> branches;
    std::vector<StmtPtr> otherwise;
};

struct JumpStmt : Stmt {
    JumpStmt(SourcePos p, Flow f) : Stmt(p), flow(f) {}
    Flow Exec(RunState&) const override { return flow; }
    Flow flow;
};

}  // namespace qb::script
