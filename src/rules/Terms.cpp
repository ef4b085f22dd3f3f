/*
 * Builds, writes, reads and decides the condition tree. TTerms copies the row source's columns
 * into subjects sorted by name, owns the root block and the evaluation cache; each block owns its
 * items, and each item owns a condition or a nested block together with a term that keeps the
 * block's join operator. Parsing walks a single text with a 1-based position that a nested block
 * hands back to its parent. With a designer host, each block and each item loaded from text gets a
 * control, and SetText holds off relayout until the whole text is read. FirstRow and NextRow copy
 * the current row's values into the subjects.
 */
#include "rules/Terms.h"

#include <algorithm>

#include "shell/Func.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Trim.h"

namespace qb {
namespace {

// Position "not found" of the reader: larger than any real position.
constexpr std::int32_t kNotFound = 2147483647;

// 1-based position of the first `c` at or after the 1-based position `from`.
std::int32_t FindFrom(std::string_view text, char c, std::int32_t from) {
    // A 1-based `from` becomes a 0-based index; a `from` past the end makes find return npos, so
    // kNotFound.
    size_t hit = text.find(c, static_cast<size_t>(from - 1));
    return hit == std::string_view::npos ? kNotFound : static_cast<std::int32_t>(hit + 1);
}

bool IsBlankText(std::string_view s) { return TrimControls(s).empty(); }

bool IsAnd(std::string_view joinOp) { return CompareTextMode(joinOp, "and", 0) == 0; }

}  // namespace

std::string TermField(std::string_view itemText, int index) {
    std::string field;
    // Field 0 is the type letter, 1 the join, 2 the column, 3 the operator, 4 and 5 the values.
    ExtractField(itemText, std::string_view(&kFieldSeparator, 1), index, field);
    return field;
}

// ---- TTermItem -------------------------------------------------------------------

TTermItem::TTermItem(TTermColl& collection) : collection_(&collection) {}

TTermItem::~TTermItem() = default;

void TTermItem::SetText(std::string_view itemText) {
    std::string letter = TermField(itemText, 0);
    // A blank or multi-byte type field is rejected here, because SetType only sees one character.
    if (letter.size() != 1) throw Error(W("Неизвестный тип условия: \"") + letter + "\"");
    SetType(letter[0]);
    term_->JoinOp = TermField(itemText, 1);
    term_->FieldName = TermField(itemText, 2);
    term_->Operator = TermField(itemText, 3);
    term_->Value1 = TermField(itemText, 4);
    term_->Value2 = TermField(itemText, 5);
    TTerms& root = collection_->Root();
    if (root.HasDesigner()) control_ = root.Host()->CreateItemControl(*this);
}

void TTermItem::SetType(char letter) {
    // ASCII-only folding, so 'S' and 's' both give TStringTerm; the error below quotes the letter
    // as it was given.
    char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
    // The same type keeps the existing term and the fields it already holds.
    if (term_ && term_->TypeLetter() == lower) return;
    std::unique_ptr<TTerm> term = CreateTerm(lower, this);
    if (!term) throw Error(W("Неизвестный тип условия: \"") + std::string(1, letter) + "\"");
    term_ = std::move(term);
}

const std::string& TTermItem::JoinOp() const {
    static const std::string none;
    return term_ ? term_->JoinOp : none;
}

std::string TTermItem::GetText() const {
    std::string out;
    AppendText(out);
    return out;
}

void TTermItem::AppendText(std::string& out) const {
    if (block_) {
        // Block header: 'x', separator, join, then 0x09; the block's items follow and 0x0B closes
        // it, with no 0x08 after it.
        out += 'x';
        out += kFieldSeparator;
        out += JoinOp();
        out += kBlockStart;
        block_->AppendText(out);
        out += kBlockEnd;
        return;
    }
    if (!term_) return;
    out += term_->TypeLetter();
    for (const std::string* field : {&term_->JoinOp, &term_->FieldName, &term_->Operator, &term_->Value1,
                                     &term_->Value2}) {
        out += kFieldSeparator;
        out += *field;
    }
    out += kItemEnd;
}

bool TTermItem::Evaluate() {
    if (block_) return block_->Evaluate();
    // An item with neither a block nor a term counts as false.
    return term_ ? term_->Evaluate() : false;
}

// ---- TTermColl -------------------------------------------------------------------

TTermColl::TTermColl(TTerms& root, TTermItem* ownerItem)
    : root_(&root), ownerItem_(ownerItem), depth_(ownerItem ? ownerItem->Collection().Depth() + 1 : 0) {
    if (root.HasDesigner()) control_ = root.Host()->CreateCollControl(*this);
}

TTermColl::~TTermColl() {
    // Items (and their controls) go before this block's own control.
    items_.clear();
}

void TTermColl::afterAdd(TTermItem& item) {
    // SetText turns LayoutEnabled off, so a whole text is laid out once at its end rather than
    // once per item.
    if (!root_->HasDesigner() || !root_->LayoutEnabled) return;
    root_->Host()->LayoutRoot(root_->Items());
    root_->Host()->FocusJoinBox(item);
}

TTermItem& TTermColl::AddItem(std::string_view itemText) {
    auto item = std::make_unique<TTermItem>(*this);
    item->SetText(itemText);
    items_.push_back(std::move(item));
    afterAdd(*items_.back());
    return *items_.back();
}

TTermItem& TTermColl::AddBlock(std::string_view joinOp) {
    // The root has depth 0, so blocks nest at depths 1 through 13, and calling AddBlock on a block
    // of depth 13 throws.
    if (depth_ >= kMaxBlockDepth) throw Error(W("Достигнут максимальный уровень вложенности"));
    auto item = std::make_unique<TTermItem>(*this);
    // This term only stores the join operator; Evaluate goes to the block first, so it is never
    // evaluated.
    item->term_ = std::make_unique<TIntegerTerm>(item.get());
    item->term_->JoinOp = std::string(joinOp);
    item->block_ = std::make_unique<TTermColl>(*root_, item.get());
    items_.push_back(std::move(item));
    afterAdd(*items_.back());
    return *items_.back();
}

void TTermColl::DeleteItem(std::size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TTermColl::Clear() { items_.clear(); }

std::string TTermColl::GetText() const {
    std::string out;
    AppendText(out);
    return out;
}

void TTermColl::AppendText(std::string& out) const {
    // Items are joined by 0x08; a condition item also ends with its own 0x08.
    for (size_t i = 0; i < items_.size(); ++i) {
        // Between two conditions this gives two 0x08 in a row, an empty item that Parse skips as
        // blank; after a block it is the only terminator.
        if (i > 0) out += kItemEnd;
        items_[i]->AppendText(out);
    }
}

void TTermColl::Parse(std::string_view text) {
    const auto length = static_cast<std::int64_t>(text.size());
    // The loop runs while ParsePos is before the last byte, so a one-byte text is never read.
    while (length > ParsePos) {
        std::int32_t c = FindFrom(text, kItemEnd, ParsePos);
        std::int32_t b = FindFrom(text, kBlockStart, ParsePos);
        std::int32_t a = FindFrom(text, kBlockEnd, ParsePos);
        // Whichever control byte comes first decides: 0x08 ends an item, 0x09 opens a block, 0x0B
        // closes the current one. kNotFound makes a missing byte lose every comparison, and when
        // none is left the trailing bytes are ignored.
        if (c < b && c < a) {
            // The length drops the 0x08: with ParsePos 1 and c 5 it takes bytes 1 to 4.
            std::string_view itemText = text.substr(ParsePos - 1, c - ParsePos);
            ParsePos = c + 1;
            if (!IsBlankText(itemText)) AddItem(itemText);
        } else if (b < c && b < a) {
            std::string_view header = text.substr(ParsePos - 1, b - ParsePos);
            // Only field 1 of the header, the join, is used; its letter field is not checked.
            TTermItem& item = AddBlock(TermField(header, 1));
            item.Block()->ParsePos = b + 1;
            item.Block()->Parse(text);
            // The child leaves ParsePos after its 0x0B, so the parent resumes there.
            ParsePos = item.Block()->ParsePos;
        } else {
            // At the root, a 0x0B also ends reading, leaving any later bytes unread.
            if (a < c && a < b) ParsePos = a + 1;
            return;
        }
    }
}

bool TTermColl::Evaluate() {
    // Items fold left to right without precedence: A or B and C is (A or B) and C, so with A true
    // B is skipped and C decides.
    if (items_.empty()) return true;
    bool result = items_[0]->Evaluate();
    for (size_t i = 1; i < items_.size(); ++i) {
        if (IsAnd(items_[i]->JoinOp())) {
            if (result) result = items_[i]->Evaluate();
        } else if (!result) {
            result = items_[i]->Evaluate();
        }
    }
    return result;
}

// ---- TTerms ----------------------------------------------------------------------

TTerms::TTerms(IRowSource* dataSet, ITermsHost* host) : dataSet_(dataSet), host_(host) {
    if (dataSet_) {
        std::vector<RowColumn> columns = dataSet_->Columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            // Each subject keeps its column index because the sort reorders them; values are taken
            // only when the source has a current row.
            TSubj subject{columns[i].name, TypeLetterOf(columns[i].kind), RowValue{}, i};
            if (!dataSet_->Eof()) subject.Value = dataSet_->Value(i);
            subjects_.push_back(std::move(subject));
        }
        // stable_sort keeps source order among names equal ignoring case, so FindSubject's
        // lower_bound finds the first of them.
        std::stable_sort(subjects_.begin(), subjects_.end(), [](const TSubj& x, const TSubj& y) {
            return CompareTextMode(x.Name, y.Name, 0) < 0;
        });
    }
    items_ = std::make_unique<TTermColl>(*this, nullptr);
    if (host_) host_->LayoutRoot(*items_);
}

TTerms::~TTerms() {
    // The tree's controls go before the subjects they may refer to.
    items_.reset();
}

void TTerms::SetText(std::string_view text) {
    items_->Clear();
    // A previous read left ParsePos at its end, so it restarts at 1.
    items_->ParsePos = 1;
    if (!host_) {
        items_->Parse(text);
        return;
    }
    host_->BeginUpdate();
    LayoutEnabled = false;
    // Finish runs both on return and when Parse throws, so the host always leaves update mode and
    // LayoutEnabled is turned back on.
    struct Finish {
        TTerms& t;
        ~Finish() {
            try {
                t.host_->LayoutRoot(*t.items_);
                t.host_->EndUpdate();
            } catch (...) {
                // A failing relayout must not hide the error of the text itself.
            }
            t.LayoutEnabled = true;
        }
    } finish{*this};
    items_->Parse(text);
}

std::string TTerms::GetText() const { return items_->GetText(); }

bool TTerms::Evaluate() { return items_->Evaluate(); }

const TSubj* TTerms::FindSubject(std::string_view name) const {
    auto it = std::lower_bound(subjects_.begin(), subjects_.end(), name, [](const TSubj& s, std::string_view n) {
        return CompareTextMode(s.Name, n, 0) < 0;
    });
    if (it != subjects_.end() && CompareTextMode(it->Name, name, 0) == 0) return &*it;
    return nullptr;
}

RowValue TTerms::FieldValue(std::string_view name) const { return FieldValueRef(name); }

const RowValue& TTerms::FieldValueRef(std::string_view name) const {
    // Static, so the returned reference stays valid; an unknown column reads as the integer 0, not
    // as NULL.
    static const RowValue kNoSuchColumn{std::int64_t{0}};
    const TSubj* subject = FindSubject(name);
    return subject ? subject->Value : kNoSuchColumn;
}

void TTerms::takeValues() {
    bool eof = dataSet_->Eof();
    // At the end of the source every subject becomes NULL.
    for (TSubj& subject : subjects_) subject.Value = eof ? RowValue{} : dataSet_->Value(subject.Column);
}

void TTerms::FirstRow() {
    if (!dataSet_) return;
    dataSet_->First();
    takeValues();
}

void TTerms::NextRow() {
    if (!dataSet_ || dataSet_->Eof()) return;
    dataSet_->Next();
    // Past the last row the values of that row stay, as a dataset keeps its last record.
    if (!dataSet_->Eof()) takeValues();
}

}  // namespace qb
