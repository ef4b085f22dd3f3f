#pragma once
// The condition tree of one sorting rule and its stored text (column FILTERTEXT).
//
// A tree is a root block (TTermColl) of items (TTermItem); an item is either a condition
// (a TTerm of one of four types) or a nested block. The tree is bound to a row source
// whose columns the conditions test; the sorting engine binds it to its message query,
// the designer to a query used only for its column list.
//
// Stored text, Windows-1251 bytes, no escaping of any kind:
//   condition item = letter 07 join 07 field 07 operator 07 value1 07 value2 08
//   block item     = "x" 07 join 09 block-text 0B
//   block-text     = the item texts joined by 08 (empty for an empty block)
// Reading is lenient: blank items are skipped, bytes after the last 08 or 0B and texts
// shorter than two bytes are ignored. It fails on an unknown type letter and on blocks
// nested deeper than kMaxBlockDepth.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/EvalCache.h"
#include "rules/RowSource.h"
#include "rules/Term.h"
#include "rules/TermsHost.h"

namespace qb {

class TTerms;
class TTermColl;

// Control bytes of the stored text.
inline constexpr char kFieldSeparator = '\x07';
inline constexpr char kItemEnd = '\x08';
inline constexpr char kBlockStart = '\x09';
inline constexpr char kBlockEnd = '\x0B';

// The designer can show this many levels of blocks below the root block, no more.
inline constexpr int kMaxBlockDepth = 13;

// Field `index` (from 0) of an item text or block header cut at every 0x07.
std::string TermField(std::string_view itemText, int index);

// One column of the row source.
struct TSubj {
    std::string Name;       // as the row source reports it
    char TypeLetter = 'x';  // s, i, c, d or x
    RowValue Value;         // in the current row; monostate for NULL
    std::size_t Column = 0; // index into the row source's columns
};

// One entry of a block: a condition, or a nested block whose join operator is kept in a
// TIntegerTerm that is never evaluated.
class TTermItem {
public:
    explicit TTermItem(TTermColl& collection);
    ~TTermItem();
    TTermItem(const TTermItem&) = delete;
    TTermItem& operator=(const TTermItem&) = delete;

    // Loads a condition from its item text (without the closing 0x08). Throws qb::Error
    // on an unknown type letter.
    void SetText(std::string_view itemText);
    // Keeps the term when it already has the class for the letter, else replaces it by
    // an empty term of that class. Throws qb::Error on an unknown letter.
    void SetType(char letter);
    std::string GetText() const;
    void AppendText(std::string& out) const;

    // The condition, or for a block item the holder of its join operator.
    TTerm* Term() const { return term_.get(); }
    // The nested block; nullptr for a condition item.
    TTermColl* Block() const { return block_.get(); }
    bool IsBlock() const { return block_ != nullptr; }
    IItemControl* Control() const { return control_.get(); }
    // The block that holds this item.
    TTermColl& Collection() const { return *collection_; }
    // The join operator of the item ("" when it has no term yet).
    const std::string& JoinOp() const;

    bool Evaluate();

private:
    friend class TTermColl;
    TTermColl* collection_;
    std::unique_ptr<TTerm> term_;
    std::unique_ptr<TTermColl> block_;
    std::unique_ptr<IItemControl> control_;  // declared last: goes first
};

// A block: items joined left to right by their join operators.
class TTermColl {
public:
    // The root block has no owner item.
    TTermColl(TTerms& root, TTermItem* ownerItem);
    ~TTermColl();
    TTermColl(const TTermColl&) = delete;
    TTermColl& operator=(const TTermColl&) = delete;

    // Appends a condition loaded from the item text. Throws qb::Error on an unknown
    // type letter (nothing is added then).
    TTermItem& AddItem(std::string_view itemText);
    // Appends an empty nested block. Throws qb::Error "Достигнут максимальный уровень
    // вложенности" when this block is already kMaxBlockDepth deep.
    TTermItem& AddBlock(std::string_view joinOp);
    void DeleteItem(std::size_t index);
    void Clear();

    std::size_t Count() const { return items_.size(); }
    TTermItem& Item(std::size_t index) const { return *items_.at(index); }

    // 0 for the root block, 1 for a block inside it, and so on.
    int Depth() const { return depth_; }
    bool IsRoot() const { return ownerItem_ == nullptr; }
    TTermItem* OwnerItem() const { return ownerItem_; }
    TTerms& Root() const { return *root_; }
    ICollControl* Control() const { return control_.get(); }

    std::string GetText() const;
    void AppendText(std::string& out) const;
    // Reads items from `text` starting at the 1-based byte position ParsePos and leaves
    // ParsePos after what it consumed (after the closing 0x0B of a nested block).
    void Parse(std::string_view text);
    std::int32_t ParsePos = 1;

    // True for an empty block; otherwise the items folded strictly left to right, each
    // evaluated only when it can change the result.
    bool Evaluate();

private:
    void afterAdd(TTermItem& item);

    TTerms* root_;
    TTermItem* ownerItem_;
    int depth_;
    std::vector<std::unique_ptr<TTermItem>> items_;
    std::unique_ptr<ICollControl> control_;
};

class TTerms {
public:
    // Takes the columns of the row source (not owned; may be nullptr for a tree without
    // columns) and, with a host, builds the designer's controls.
    explicit TTerms(IRowSource* dataSet, ITermsHost* host = nullptr);
    ~TTerms();
    TTerms(const TTerms&) = delete;
    TTerms& operator=(const TTerms&) = delete;

    // Empties the root block and reads the text into it. On an error the items read
    // before it stay and the error propagates.
    void SetText(std::string_view text);
    std::string GetText() const;

    bool Evaluate();

    // The value of the column in the current row (name compared ignoring case); the
    // integer 0 when there is no such column.
    RowValue FieldValue(std::string_view name) const;
    // The same without a copy; valid until the row changes.
    const RowValue& FieldValueRef(std::string_view name) const;
    // The subject of the column, or nullptr when there is no such column.
    const TSubj* FindSubject(std::string_view name) const;

    // Moves the row source to its first row and takes its values.
    void FirstRow();
    // Advances the row source unless it is at its end, and takes the new values.
    void NextRow();

    IRowSource* DataSet() const { return dataSet_; }
    // Sorted by name ignoring case.
    const std::vector<TSubj>& Subjects() const { return subjects_; }
    TTermColl& Items() { return *items_; }
    const TTermColl& Items() const { return *items_; }
    ITermsHost* Host() const { return host_; }
    bool HasDesigner() const { return host_ != nullptr; }
    TEvalCache& Cache() { return cache_; }

    // While true, adding one item re-lays out the designer and focuses the new row.
    bool LayoutEnabled = true;
    // False: string conditions lower-case the column text and the value first.
    bool KeepCase = true;

private:
    void takeValues();

    IRowSource* dataSet_;
    ITermsHost* host_;
    std::vector<TSubj> subjects_;
    TEvalCache cache_;
    std::unique_ptr<TTermColl> items_;
};

}  // namespace qb
