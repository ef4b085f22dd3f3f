/*
 * Turns a token list into a ScriptProgram by recursive descent: a required uses clause, then var
 * sections, then statements up to an optional '.' and the end of the text. Every variable,
 * declared or only assigned, gets an integer slot in slots_. Slot 0 is result, nodes refer to
 * slots rather than names, and slotCount sizes the store. The library bits collected from the uses
 * clause decide which function names resolve. Errors throw through ThrowCompileError at a token's
 * position, while Nesting and checked bound recursion and tree depth.
 */
#include "script/ScriptParser.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/ScriptConvert.h"
#include "script/ScriptLexer.h"
#include "script/ScriptLimits.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

// Words that cannot be used as names. true, break and inc are not in this list, so they reach the
// statement and name rules as names.
const std::unordered_set<std::string_view>& reservedWords() {
    static const std::unordered_set<std::string_view> words = {
        "and",   "array", "begin", "case", "const",     "div",   "do",   "downto", "else", "end",
        "for",   "function", "if", "in",   "mod",       "nil",   "not",  "of",     "or",   "procedure",
        "program", "repeat", "shl", "shr", "then",      "to",    "type", "until",  "uses", "var",
        "while", "xor"};
    return words;
}

bool constantValue(std::string_view name, ScriptValue& out) {
    if (name == "true") out = true;
    else if (name == "false") out = false;
    else if (name == "null") out = ScriptValue::Null();
    else if (name == "unassigned") out = ScriptValue();
    else if (name == "maxint") out = std::int64_t{std::numeric_limits<std::int32_t>::max()};
    else return false;
    return true;
}

std::string quoted(std::string_view s) { return QuotedForMessage(s); }

class Parser {
public:
    // result takes slot 0 before any declaration, so a script can always assign it.
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) { slots_.emplace("result", 0); }

    std::unique_ptr<ScriptProgram> Program() {
        usesClause();
        while (isWord("var")) varSection();
        // This runs after the var sections, so declared names get the lower slots. It must also
        // run before any statement is parsed, because statement() and nameExpression() tell
        // assignments, variables and calls apart by slotOf.
        declareAssignedNames();
        auto program = std::make_unique<ScriptProgram>();
        program->body = std::make_unique<BlockStmt>(cur().pos);
        statements(program->body->body);
        if (isSymbol(".")) next();
        if (cur().kind != TokenKind::End) expected("';'");
        program->slotCount = static_cast<int>(slots_.size());
        return program;
    }

private:
    // Guards the parser's recursion; see kMaxNestingDepth.
    class Nesting {
    public:
        // Each statement() and factor() holds one guard. Its destructor undoes the count when
        // parsing returns or throws.
        Nesting(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxNestingDepth) fail(p_.cur().pos, W("слишком глубокая вложенность"));
        }
        ~Nesting() { --p_.depth_; }

    private:
        Parser& p_;
    };

    const Token& cur() const { return tokens_[at_]; }
    // Lookahead past the end reads the last token.
    const Token& ahead(std::size_t n) const { return tokens_[std::min(at_ + n, tokens_.size() - 1)]; }
    void next() {
        // The index never moves past the last token, so cur() stays valid at the end of the text.
        if (at_ + 1 < tokens_.size()) ++at_;
    }
    bool isSymbol(std::string_view s) const { return cur().kind == TokenKind::Symbol && cur().text == s; }
    bool isWord(std::string_view w) const { return cur().kind == TokenKind::Ident && cur().text == w; }
    bool isReserved(const Token& t) const { return t.kind == TokenKind::Ident && reservedWords().count(t.text); }

    [[noreturn]] static void fail(SourcePos pos, const std::string& detail) { ThrowCompileError(pos, detail); }

    [[noreturn]] void expected(const std::string& what) const {
        std::string found = cur().kind == TokenKind::End || cur().added ? W("конец текста")
                            : cur().kind == TokenKind::Ident ? quoted(cur().spelling)
                            : cur().kind == TokenKind::Symbol ? quoted(cur().text)
                                                              : W("значение");
        fail(cur().pos, W("ожидается ") + what + W(", найдено ") + found);
    }

    void expectSymbol(std::string_view s) {
        if (!isSymbol(s)) expected(quoted(s));
        next();
    }
    void expectWord(std::string_view w) {
        if (!isWord(w)) expected(quoted(w));
        next();
    }
    const Token& expectName() {
        // The returned reference points into tokens_, which is never changed after construction,
        // so it stays valid after next().
        if (cur().kind != TokenKind::Ident || isReserved(cur())) expected(W("имя"));
        const Token& t = cur();
        next();
        return t;
    }

    ExprPtr checked(ExprPtr e) {
        // Rejects any node whose depth exceeds kMaxTreeDepth. This is the only guard for trees
        // built by loops, not recursion.
        if (e->depth > kMaxTreeDepth) fail(e->pos, W("слишком длинное или глубоко вложенное выражение"));
        return e;
    }

    // --- declarations -------------------------------------------------------------

    void usesClause() {
        // A script must begin with uses. Naming a library twice only sets the same bit again.
        expectWord("uses");
        for (;;) {
            const Token& name = expectName();
            int bit = FindScriptLibrary(name.text);
            if (bit < 0) fail(name.pos, W("неизвестная библиотека ") + quoted(name.spelling));
            libraries_ |= static_cast<unsigned>(bit);
            if (!isSymbol(",")) break;
            next();
        }
        expectSymbol(";");
    }

    void varSection() {
        // Skips "var". The section continues while the next token is a non-reserved name, so it
        // ends at begin, another var or a statement keyword.
        next();
        do {
            for (;;) {
                declareVariable(expectName().text);
                if (!isSymbol(",")) break;
                next();
            }
            if (isSymbol(":")) {
                next();
                // The type name is read and discarded.
                expectName();  // the type: every variable holds any kind of value
            }
            expectSymbol(";");
        } while (cur().kind == TokenKind::Ident && !isReserved(cur()));
    }

    int declareVariable(const std::string& name) {
        // emplace never overwrites, so redeclaring a name returns its existing slot, and a new
        // name gets the next index. For "var a, b;", result is 0, a is 1 and b is 2.
        auto it = slots_.emplace(name, static_cast<int>(slots_.size())).first;
        return it->second;
    }

    // A name assigned anywhere in the script is a variable from its first line on,
    // unless it names a constant or a function (those cannot be assigned).
    void declareAssignedNames() {
        ScriptValue ignored;
        // Scans the tokens from the current position on for a name followed by ':='. A name
        // assigned only later is then already a variable where it is read earlier, and a for
        // loop's control variable is caught the same way.
        for (std::size_t i = at_; i + 1 < tokens_.size(); ++i) {
            const Token& t = tokens_[i];
            const Token& n = tokens_[i + 1];
            if (t.kind != TokenKind::Ident || isReserved(t) || n.kind != TokenKind::Symbol || n.text != ":=") continue;
            // Constants and functions visible with the named libraries are skipped, so
            // assignment() reports them as not assignable.
            if (constantValue(t.text, ignored) || FindScriptFunction(t.text, libraries_)) continue;
            declareVariable(t.text);
        }
    }

    int slotOf(const std::string& name) const {
        auto it = slots_.find(name);
        return it == slots_.end() ? -1 : it->second;
    }

    // --- statements ---------------------------------------------------------------

    void statements(std::vector<StmtPtr>& out) {
        for (;;) {
            // Empty statements give null and are dropped. The list ends at the first token after a
            // statement that is not ';'.
            if (StmtPtr s = statement()) out.push_back(std::move(s));
            if (!isSymbol(";")) return;
            next();
        }
    }

    // Null for the empty statement.
    StmtPtr statement() {
        Nesting guard(*this);
        const Token& t = cur();
        if (t.kind != TokenKind::Ident) {
            // The end of the text, ';' or '.' begins an empty statement.
            if (t.kind == TokenKind::End || isSymbol(";") || isSymbol(".")) return nullptr;
            expected(W("оператор"));
        }
        if (t.text == "begin") return block();
        if (t.text == "if") return ifStatement();
        if (t.text == "while") return whileStatement();
        if (t.text == "repeat") return repeatStatement();
        if (t.text == "for") return forStatement();
        if (t.text == "case") return caseStatement();
        // These words end the enclosing list and are left for its caller to consume.
        if (t.text == "end" || t.text == "until" || t.text == "else") return nullptr;
        if (isReserved(t)) expected(W("оператор"));
        if (ahead(1).kind == TokenKind::Symbol && ahead(1).text == ":=") return assignment();
        // break, continue, exit, inc and dec are statements only while no variable of that name
        // exists. With such a variable, the name alone fails with "':=' expected".
        if (slotOf(t.text) < 0 && (t.text == "break" || t.text == "continue" || t.text == "exit")) return jump();
        if (slotOf(t.text) < 0 && (t.text == "inc" || t.text == "dec")) return increment();
        if (slotOf(t.text) >= 0) {
            next();
            expected("':='");
        }
        SourcePos pos = t.pos;
        // Anything else must be a call. nameExpression reports unknown names.
        return std::make_unique<CallStmt>(pos, nameExpression());
    }

    StmtPtr block() {
        auto b = std::make_unique<BlockStmt>(cur().pos);
        next();
        statements(b->body);
        if (!isWord("end")) expected("';'" + W(" или 'end'"));
        next();
        return b;
    }

    StmtPtr assignment() {
        const Token& name = cur();
        int slot = slotOf(name.text);
        if (slot < 0) fail(name.pos, W("нельзя присвоить значение ") + quoted(name.spelling));
        SourcePos pos = name.pos;
        next();
        // Skips the name and ':='.
        next();
        return std::make_unique<AssignStmt>(pos, slot, expression());
    }

    StmtPtr ifStatement() {
        auto s = std::make_unique<IfStmt>(cur().pos);
        next();
        s->condition = expression();
        expectWord("then");
        s->thenBranch = statement();
        // An inner if parses first and takes the else, so an else binds to the nearest if.
        if (isWord("else")) {
            next();
            s->elseBranch = statement();
        }
        return s;
    }

    StmtPtr whileStatement() {
        auto s = std::make_unique<WhileStmt>(cur().pos);
        next();
        s->condition = expression();
        expectWord("do");
        // loops_ counts the enclosing loop bodies, which lets jump() reject break and continue
        // outside a loop.
        ++loops_;
        s->body = statement();
        --loops_;
        return s;
    }

    StmtPtr repeatStatement() {
        auto s = std::make_unique<RepeatStmt>(cur().pos);
        next();
        ++loops_;
        statements(s->body);
        --loops_;
        if (!isWord("until")) expected("';'" + W(" или 'until'"));
        next();
        s->condition = expression();
        return s;
    }

    StmtPtr forStatement() {
        auto s = std::make_unique<ForStmt>(cur().pos);
        next();
        const Token& name = expectName();
        s->slot = slotOf(name.text);
        // The control variable needs a slot, so a constant or function name fails here.
        if (s->slot < 0) fail(name.pos, W("нельзя присвоить значение ") + quoted(name.spelling));
        expectSymbol(":=");
        s->from = expression();
        if (isWord("downto")) s->down = true;
        else if (!isWord("to")) expected("'to'" + W(" или 'downto'"));
        next();
        s->to = expression();
        expectWord("do");
        ++loops_;
        s->body = statement();
        --loops_;
        return s;
    }

    StmtPtr caseStatement() {
        auto s = std::make_unique<CaseStmt>(cur().pos);
        next();
        s->selector = expression();
        expectWord("of");
        // Labels are set elements, so ranges such as 1..3 are allowed. A ';' after the last branch
        // is optional, because the loop condition then sees else or end.
        while (!isWord("else") && !isWord("end")) {
            CaseStmt::Branch branch;
            branch.labels = elements(":");
            expectSymbol(":");
            branch.body = statement();
            s->branches.push_back(std::move(branch));
            if (!isSymbol(";")) break;
            next();
        }
        if (isWord("else")) {
            next();
            // The else part is a statement list, not a single statement.
            statements(s->otherwise);
        }
        if (!isWord("end")) expected("';'" + W(" или 'end'"));
        next();
        return s;
    }

    // Inc(x) and Dec(x, n) as the assignments x := x + 1 and x := x - n.
    StmtPtr increment() {
        SourcePos pos = cur().pos;
        BinaryOp op = cur().text == "inc" ? BinaryOp::Add : BinaryOp::Sub;
        next();
        expectSymbol("(");
        const Token& name = expectName();
        int slot = slotOf(name.text);
        if (slot < 0) fail(name.pos, W("ожидается переменная, найдено ") + quoted(name.spelling));
        ExprPtr amount = std::make_unique<ConstExpr>(pos, std::int64_t{1});
        if (isSymbol(",")) {
            next();
            amount = expression();
        }
        expectSymbol(")");
        // The result is x := x + amount (or x - amount), so Inc follows the same operand rules as
        // "+", including joining when x holds a text.
        auto sum = checked(std::make_unique<BinaryExpr>(pos, op, std::make_unique<VarExpr>(name.pos, slot), std::move(amount)));
        return std::make_unique<AssignStmt>(pos, slot, std::move(sum));
    }

    // element {"," element}, element := expr [".." expr]; ends before `close`.
    std::vector<SetElement> elements(std::string_view close) {
        std::vector<SetElement> list;
        // An empty list is returned when the closing symbol comes first, as in "x in []".
        if (isSymbol(close)) return list;
        for (;;) {
            SetElement e;
            e.low = expression();
            if (isSymbol("..")) {
                next();
                e.high = expression();
            }
            list.push_back(std::move(e));
            if (!isSymbol(",")) return list;
            next();
        }
    }

    StmtPtr jump() {
        const Token& t = cur();
        Flow flow = t.text == "exit" ? Flow::Exit : t.text == "break" ? Flow::Break : Flow::Continue;
        // exit is allowed anywhere. break and continue need an enclosing loop.
        if (flow != Flow::Exit && loops_ == 0) fail(t.pos, quoted(t.spelling) + W(" вне цикла"));
        SourcePos pos = t.pos;
        next();
        return std::make_unique<JumpStmt>(pos, flow);
    }

    // --- expressions --------------------------------------------------------------

    ExprPtr expression() {
        ExprPtr left = simple();
        static const std::pair<std::string_view, BinaryOp> kRelations[] = {
            {"=", BinaryOp::Eq}, {"<>", BinaryOp::Ne}, {"<", BinaryOp::Lt},
            {">", BinaryOp::Gt}, {"<=", BinaryOp::Le}, {">=", BinaryOp::Ge}};
        // An expression holds at most one relation or one "in" test over a bracketed set.
        if (isWord("in")) {
            SourcePos pos = cur().pos;
            next();
            expectSymbol("[");
            std::vector<SetElement> set = elements("]");
            expectSymbol("]");
            return checked(std::make_unique<InExpr>(pos, std::move(left), std::move(set)));
        }
        for (auto [symbol, op] : kRelations) {
            if (!isSymbol(symbol)) continue;
            SourcePos pos = cur().pos;
            next();
            // The right side is a simple expression, so "a = b + 1" compares a with the sum.
            ExprPtr relation = checked(std::make_unique<BinaryExpr>(pos, op, std::move(left), simple()));
            // "a = 1 and b = 2" reads as "a = (1 and b) = 2": say what was meant.
            for (auto [other, unused] : kRelations)
                if (isSymbol(other)) fail(cur().pos, W("второе сравнение подряд: сравнения, соединённые and или or, "
                                                         "заключают в скобки"));
            return relation;
        }
        return left;
    }

    bool addOperator(BinaryOp& op) const {
        if (isSymbol("+")) op = BinaryOp::Add;
        else if (isSymbol("-")) op = BinaryOp::Sub;
        else if (isWord("or")) op = BinaryOp::Or;
        else if (isWord("xor")) op = BinaryOp::Xor;
        else return false;
        return true;
    }

    bool mulOperator(BinaryOp& op) const {
        if (isSymbol("*")) op = BinaryOp::Mul;
        else if (isSymbol("/")) op = BinaryOp::Divide;
        else if (isWord("div")) op = BinaryOp::IntDiv;
        else if (isWord("mod")) op = BinaryOp::Mod;
        else if (isWord("and")) op = BinaryOp::And;
        else if (isWord("shl")) op = BinaryOp::Shl;
        else if (isWord("shr")) op = BinaryOp::Shr;
        else return false;
        return true;
    }

    ExprPtr simple() {
        ExprPtr left = term();
        BinaryOp op;
        // The loop builds a left-leaning tree. A chain "1+1+..." grows deeper by one level per
        // operator without any recursion, which is what checked catches once it passes
        // kMaxTreeDepth.
        while (addOperator(op)) {
            SourcePos pos = cur().pos;
            next();
            left = checked(std::make_unique<BinaryExpr>(pos, op, std::move(left), term()));
        }
        return left;
    }

    ExprPtr term() {
        ExprPtr left = factor();
        BinaryOp op;
        // The multiplying level also holds div, mod, and, shl and shr, so these bind tighter than
        // +, -, or and xor.
        while (mulOperator(op)) {
            SourcePos pos = cur().pos;
            next();
            left = checked(std::make_unique<BinaryExpr>(pos, op, std::move(left), factor()));
        }
        return left;
    }

    ExprPtr factor() {
        // Recursion through parentheses and unary operators passes through here, so the guard
        // bounds input such as thousands of "(".
        Nesting guard(*this);
        const Token& t = cur();
        SourcePos pos = t.pos;
        switch (t.kind) {
        case TokenKind::Int: next(); return std::make_unique<ConstExpr>(pos, t.intValue);
        case TokenKind::Real: next(); return std::make_unique<ConstExpr>(pos, t.realValue);
        case TokenKind::String: next(); return std::make_unique<ConstExpr>(pos, t.text);
        case TokenKind::End: expected(W("выражение"));
        case TokenKind::Symbol: break;
        case TokenKind::Ident:
            if (t.text == "not") {
                next();
                // not applies to a single factor: "not a = b" is "(not a) = b".
                return checked(std::make_unique<UnaryExpr>(pos, UnaryOp::Not, factor()));
            }
            if (isReserved(t)) expected(W("выражение"));
            return nameExpression();
        }
        if (isSymbol("(")) {
            next();
            ExprPtr inner = expression();
            expectSymbol(")");
            // Parentheses add no node, so they do not add tree depth.
            return inner;
        }
        if (isSymbol("-") || isSymbol("+")) {
            UnaryOp op = isSymbol("-") ? UnaryOp::Negate : UnaryOp::Plus;
            next();
            return checked(std::make_unique<UnaryExpr>(pos, op, factor()));
        }
        expected(W("выражение"));
    }

    ExprPtr nameExpression() {
        const Token& name = cur();
        SourcePos pos = name.pos;
        next();
        // Functions are looked up only among the core and the named libraries.
        const ScriptFunction* fn = FindScriptFunction(name.text, libraries_);
        if (isSymbol("(")) {
            if (!fn) {
                // A variable followed by '(' gets its own message instead of "unknown function".
                if (slotOf(name.text) >= 0) fail(pos, quoted(name.spelling) + W(" не является функцией"));
                fail(pos, W("неизвестная функция ") + quoted(name.spelling));
            }
            return call(name, fn, arguments());
        }
        ScriptValue constant;
        // Without parentheses, constants come first, then variables, then parameterless functions.
        // A name declared in a var section therefore hides a function of the same name, as pi
        // would.
        if (constantValue(name.text, constant)) return std::make_unique<ConstExpr>(pos, constant);
        if (int slot = slotOf(name.text); slot >= 0) return std::make_unique<VarExpr>(pos, slot);
        if (fn) return call(name, fn, {});
        fail(pos, W("неизвестный идентификатор ") + quoted(name.spelling));
    }

    std::vector<ExprPtr> arguments() {
        std::vector<ExprPtr> args;
        // Entered at '(' and consumes it. "()" gives an empty list.
        next();
        if (isSymbol(")")) {
            next();
            return args;
        }
        for (;;) {
            args.push_back(expression());
            if (!isSymbol(",")) break;
            next();
        }
        expectSymbol(")");
        return args;
    }

    ExprPtr call(const Token& name, const ScriptFunction* fn, std::vector<ExprPtr> args) {
        int n = static_cast<int>(args.size());
        // The argument count is checked against the table at parse time: copy accepts 2 or 3.
        if (n < fn->minArgs || n > fn->maxArgs) {
            std::string range = fn->minArgs == fn->maxArgs
                                    ? std::to_string(fn->minArgs)
                                    : W("от ") + std::to_string(fn->minArgs) + W(" до ") + std::to_string(fn->maxArgs);
            fail(name.pos, W("функция ") + name.spelling + W(" принимает параметров: ") + range + W(", передано: ") +
                               std::to_string(n));
        }
        return checked(std::make_unique<CallExpr>(name.pos, fn, std::move(args)));
    }

    // The token list is fixed after construction, so references into it stay valid.
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    // The current recursion depth, guarded by Nesting.
    int depth_ = 0;
    int loops_ = 0;
    // Bits of the libraries named in the uses clause.
    unsigned libraries_ = 0;
    // Maps each lower-case variable name to its slot. Slot 0 is result.
    std::unordered_map<std::string, int> slots_;
};

}  // namespace

std::unique_ptr<ScriptProgram> ParseScript(std::string_view text, int firstLineShift, std::size_t addedFrom) {
    // A fresh Parser is made for each call, so parses share no state.
    return Parser(Tokenize(text, firstLineShift, addedFrom)).Program();
}

}  // namespace qb::script
