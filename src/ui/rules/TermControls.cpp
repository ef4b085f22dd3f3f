/*
 * Builds the widgets that edit one rule condition or one block of conditions, places them at fixed
 * pixel positions on white panels, and writes each edit into the matching term. A block control
 * makes a framed panel with its own join box and an inner items panel. Each item control of that
 * block puts its row on that items panel: join, field, operator and two value boxes, filled from
 * the term and written back on every activation or text change. Every box is tagged with its
 * control's address and filtered by the designer, so the designer can map a widget back to its
 * control. Each apply step calls the designer's Modified, including those run while a row is first
 * built.
 */
#include "ui/rules/TermControls.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <vector>

#include "rules/OperatorTables.h"
#include "rules/Terms.h"
#include "shell/Func.h"
#include "ui/base/QtText.h"
#include "ui/rules/FrTermsDesigner.h"

namespace qb::ui {

namespace {

// A row's boxes: join 60, field 120, operator 120 and two values of 180 pixels, each
// box 6 pixels after the one before it (8 before and between the value boxes). The two
// lists grow when the captions in the user's font are wider than they allow.
constexpr int kJoinLeft = 2, kJoinWidth = 60;
constexpr int kMinListWidth = 120;
constexpr int kValueWidth = 180;
constexpr int kBoxGap = 6, kValueGap = 8;
// Number of entries an open drop-down shows before it scrolls.
constexpr int kDroppedRows = 10;

// Pixel positions and widths of one row's boxes; they depend only on the font and on the root's
// fields and operators, so every row of a tree gets the same ones.
struct RowGeometry {
    int fieldLeft, fieldWidth, opLeft, opWidth, value1Left, value2Left;
};

// The widest caption's width in pixels; 0 for an empty list.
int widestCaption(const QFontMetrics& metrics, const std::vector<std::string>& captions) {
    int widest = 0;
    for (const std::string& c : captions) widest = std::max(widest, metrics.horizontalAdvance(ToQ(c)));
    return widest;
}

// The width of a drop-down list that shows a text this wide beside its frame and arrow.
int listWidthFor(const QComboBox* sample, int textWidth) {
    // The style adds its frame, arrow and margins to the text size, so the result is wider than
    // textWidth.
    QStyleOptionComboBox option;
    option.initFrom(sample);
    const QSize text(textWidth, sample->fontMetrics().height());
    return sample->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, sample).width();
}

RowGeometry rowGeometry(const QComboBox* sample, const TTerms& root) {
    // Field captions are measured in bold because the field box shows them in bold.
    QFont bold = sample->font();
    bold.setBold(true);
    std::vector<std::string> fields;
    for (const TSubj& subject : root.Subjects()) fields.push_back(FieldCaption(subject.Name));
    std::vector<std::string> ops;
    // The operators of all four type letters are measured together, so the operator box keeps one
    // width whatever the field's type.
    for (char letter : {'s', 'i', 'c', 'd'})
        for (const TAItem& op : OperatorsForType(letter)) ops.push_back(op.Caption);
    RowGeometry g{};
    // Without widening: field at 2+60+6 = 68, operator at 68+120+6 = 194, first value at 194+120+8
    // = 322, second value at 322+180+8 = 510.
    g.fieldLeft = kJoinLeft + kJoinWidth + kBoxGap;
    // A list never gets narrower than kMinListWidth; only wider captions move the later boxes to
    // the right.
    g.fieldWidth = std::max(kMinListWidth, listWidthFor(sample, widestCaption(QFontMetrics(bold), fields)));
    g.opLeft = g.fieldLeft + g.fieldWidth + kBoxGap;
    g.opWidth = std::max(kMinListWidth, listWidthFor(sample, widestCaption(sample->fontMetrics(), ops)));
    g.value1Left = g.opLeft + g.opWidth + kValueGap;
    g.value2Left = g.value1Left + kValueWidth + kValueGap;
    return g;
}

// Name of the dynamic property in which each box keeps its control's address.
const char* const kTagProperty = "qbTermControl";

// An auto-filled white background, so the panel does not show its parent's colour.
QWidget* whitePanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::white);
    panel->setPalette(p);
    return panel;
}

QComboBox* comboBox(QWidget* parent, int left, int width, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, kBoxTop, width, kBoxHeight);
    box->setMaxVisibleItems(kDroppedRows);
    return box;
}

QLineEdit* valueEdit(QWidget* parent, int left, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, kBoxTop, kValueWidth, kBoxHeight);
    QFont bold = edit->font();
    bold.setBold(true);
    edit->setFont(bold);
    edit->setFrame(false);
    // Flat, with a line on the right and bottom edges only.
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-right: 1px solid #a0a0a0; "
                                       "border-bottom: 1px solid #a0a0a0; background: white; }"));
    return edit;
}

// The hint is a tooltip with the box's current text, so a value longer than its box can be read in
// full.
void showHint(QWidget* box, const QString& text) { box->setToolTip(text); }

}  // namespace

// ---- TTermControl ------------------------------------------------------------------

TTermControl::~TTermControl() {
    // The panel takes the boxes with it. A panel already gone went with its host.
    delete panel_.data();
}

TTermControl* TTermControl::OfWidget(const QWidget* widget) {
    const QVariant v = widget ? widget->property(kTagProperty) : QVariant();
    // Reads back the address stored by tag; a null widget, or one without the property, gives
    // nullptr.
    return v.isValid() ? static_cast<TTermControl*>(v.value<void*>()) : nullptr;
}

void TTermControl::tag(QWidget* box) {
    box->setProperty(kTagProperty, QVariant::fromValue(static_cast<void*>(this)));
    // The designer's event filter then receives this box's events and can find the control through
    // OfWidget.
    box->installEventFilter(&designer_);
}

QComboBox* TTermControl::makeJoinBox(QWidget* parent) {
    joinBox_ = comboBox(parent, kJoinLeft, kJoinWidth, "JoinBox");
    joinBox_->setAccessibleName(U("Связка"));
    for (const TAItem& op : LogicOps()) joinBox_->addItem(ToQ(op.Caption));
    tag(joinBox_);
    return joinBox_;
}

// The position of joinOp in the LogicOps table, or 0 when it is not found, so an unknown join
// shows the first entry.
int TTermControl::joinIndex(const std::string& joinOp) {
    const auto ops = LogicOps();
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].Op == joinOp) return static_cast<int>(i);
    return 0;
}

void TTermControl::modified() { designer_.Modified(); }

// ---- TItemControl ------------------------------------------------------------------

TItemControl::TItemControl(TfrTermsDesigner& designer, TTermItem& item) : TTermControl(designer), item_(item) {
    // The row goes on the items panel of the block control that owns this item, so that block's
    // control must already exist.
    auto* block = static_cast<TCollControl*>(item.Collection().Control());
    QWidget* row = whitePanel(block->ItemsPanel());
    row->setObjectName(QStringLiteral("RowPanel"));
    row->resize(block->ItemsPanel()->width(), kRowHeight);
    panel_ = row;

    makeJoinBox(row);
    // The geometry is measured with the join box's font and style, so the join box is made first.
    const RowGeometry g = rowGeometry(joinBox_, item.Collection().Root());
    fieldBox_ = comboBox(row, g.fieldLeft, g.fieldWidth, "FieldBox");
    fieldBox_->setAccessibleName(U("Поле"));
    QFont bold = fieldBox_->font();
    bold.setBold(true);
    fieldBox_->setFont(bold);
    opBox_ = comboBox(row, g.opLeft, g.opWidth, "OpBox");
    opBox_->setAccessibleName(U("Условие"));
    valueEdit1_ = valueEdit(row, g.value1Left, "ValueEdit1");
    valueEdit1_->setAccessibleName(U("Значение"));
    valueEdit2_ = valueEdit(row, g.value2Left, "ValueEdit2");
    valueEdit2_->setAccessibleName(U("Второе значение"));
    for (QWidget* box : {static_cast<QWidget*>(fieldBox_), static_cast<QWidget*>(opBox_),
                         static_cast<QWidget*>(valueEdit1_), static_cast<QWidget*>(valueEdit2_)})
        tag(box);

    const TTerms& root = item.Collection().Root();
    for (const TSubj& subject : root.Subjects())
        fieldBox_->addItem(ToQ(FieldCaption(subject.Name)), ToQ(subject.Name));

    TTerm& term = *item.Term();
    // An empty join selects the first logic operator, and applyJoin then writes it into the term,
    // so a fresh term gets an explicit join.
    joinBox_->setCurrentIndex(term.JoinOp.empty() ? 0 : joinIndex(term.JoinOp));
    applyJoin();
    int field = 0;
    // The stored field name is compared by CompareTextMode with each subject name; an empty name
    // or no match selects the first field.
    if (!term.FieldName.empty()) {
        for (int i = 0; i < fieldBox_->count(); ++i)
            if (CompareTextMode(FromQ(fieldBox_->itemData(i).toString()), term.FieldName, 0) == 0) {
                field = i;
                break;
            }
    }
    fieldBox_->setCurrentIndex(field);
    // The values are shown before applyField, which copies them from the boxes into a replacement
    // term when the field's type changes it.
    valueEdit1_->setText(ToQ(term.Value1));
    valueEdit2_->setText(ToQ(term.Value2));
    showHint(valueEdit1_, valueEdit1_->text());
    showHint(valueEdit2_, valueEdit2_->text());
    applyField();
    loading_ = false;

    // The row is the context object, so these connections end when the row panel is deleted.
    QObject::connect(joinBox_, &QComboBox::activated, row, [this] { applyJoin(); });
    QObject::connect(fieldBox_, &QComboBox::activated, row, [this] { applyField(); });
    QObject::connect(opBox_, &QComboBox::activated, row, [this] { applyOperator(); });
    // textChanged fires for typing and also for setText, such as the cron editor's result.
    QObject::connect(valueEdit1_, &QLineEdit::textChanged, row, [this] { valueChanged(1); });
    QObject::connect(valueEdit2_, &QLineEdit::textChanged, row, [this] { valueChanged(2); });
    row->show();
}

void TItemControl::applyJoin() {
    const auto ops = LogicOps();
    const int i = joinBox_->currentIndex();
    if (i >= 0 && i < static_cast<int>(ops.size())) item_.Term()->JoinOp = ops[i].Op;
    showHint(joinBox_, joinBox_->currentText());
    modified();
}

// A field of another type replaces the condition by one of that type, which takes over
// what the value boxes show, so that the row saves what it shows.
void TItemControl::applyField() {
    // Read before SetType can replace the term, so an operator found in the new type's table stays
    // selected.
    const std::string oldOperator = item_.Term()->Operator;
    const int i = fieldBox_->currentIndex();
    const TSubj* subject =
        i < 0 ? nullptr : item_.Collection().Root().FindSubject(FromQ(fieldBox_->itemData(i).toString()));
    // An unknown field gets the letter 'x'. When its table is empty, the term is left as it is and
    // the operator box ends up empty.
    const char letter = subject ? subject->TypeLetter : 'x';
    const auto table = OperatorsForType(letter);
    if (!table.empty()) {
        TTerm* before = item_.Term();
        item_.SetType(letter);
        // A changed pointer means SetType put a new term in place, so the boxes' texts are written
        // into it, keeping the row's saved values equal to what it shows.
        if (item_.Term() != before) {
            item_.Term()->Value1 = FromQ(valueEdit1_->text());
            item_.Term()->Value2 = FromQ(valueEdit2_->text());
        }
        item_.Term()->FieldName = subject->Name;
    }
    // Writes the join into the term again, which matters when the term was just replaced.
    applyJoin();
    opBox_->clear();
    int selected = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        opBox_->addItem(ToQ(table[k].Caption));
        // An operator code found in the new table stays selected; otherwise the first entry is
        // selected.
        if (table[k].Op == oldOperator) selected = static_cast<int>(k);
    }
    // Index -1 leaves applyOperator without an operator, so the second value box is hidden.
    opBox_->setCurrentIndex(table.empty() ? -1 : selected);
    applyOperator();
    showHint(fieldBox_, fieldBox_->currentText());
    modified();
}

void TItemControl::applyOperator() {
    // The table follows the term's current type, which applyField has already matched to the field
    // box.
    const auto table = OperatorsForType(item_.Term()->TypeLetter());
    const int i = opBox_->currentIndex();
    const TAItem* op = (i >= 0 && i < static_cast<int>(table.size())) ? &table[i] : nullptr;
    if (op) item_.Term()->Operator = op->Op;
    // The second value box is shown only for an operator that takes two arguments.
    valueEdit2_->setVisible(op && op->ArgCount == 2);
    showHint(opBox_, opBox_->currentText());
    modified();
}

void TItemControl::valueChanged(int which) {
    QLineEdit* edit = which == 1 ? valueEdit1_ : valueEdit2_;
    (which == 1 ? item_.Term()->Value1 : item_.Term()->Value2) = FromQ(edit->text());
    showHint(edit, edit->text());
    if (!loading_) modified();
}

bool TItemControl::isCronValue() const {
    // Only a date-type term with the cron operator has its value edited through the cron dialog.
    return item_.Term()->TypeLetter() == 'd' && item_.Term()->Operator == "cron";
}

void TItemControl::EditCronValue() {
    // Without the designer's EditCron callback nothing happens, and the focus stays where it was.
    if (!isCronValue() || !designer_.EditCron) return;
    std::string text = item_.Term()->Value1;
    if (designer_.EditCron(&designer_, text)) {
        // setText fires valueChanged, which stores the edit's text first; the assignment after it
        // overwrites that with the dialog's text.
        valueEdit1_->setText(ToQ(text));
        // The edit shows a multi-line text on one line; the condition keeps it as designed.
        item_.Term()->Value1 = text;
    }
    // Focus goes to the operator box, the same box focusCondition picks for cron rows, and not
    // back to the value box.
    opBox_->setFocus(Qt::OtherFocusReason);
}

// ---- TCollControl ------------------------------------------------------------------

TCollControl::TCollControl(TfrTermsDesigner& designer, TTermColl& block, QWidget* host)
    : TTermControl(designer), block_(block) {
    // The outer frame draws the 2-pixel grey border, and the inner panel sits 2 pixels inside it.
    auto* outer = new QFrame(host);
    outer->setObjectName(QStringLiteral("BlockPanel"));
    outer->setFrameStyle(QFrame::Box | QFrame::Plain);
    outer->setLineWidth(2);
    outer->setStyleSheet(QStringLiteral("QFrame#BlockPanel { border: 2px solid #c8c8c8; }"));
    panel_ = outer;
    QWidget* inner = whitePanel(outer);
    inner->setObjectName(QStringLiteral("InnerPanel"));
    inner->setGeometry(2, 2, 0, 0);
    makeJoinBox(inner);
    itemsPanel_ = whitePanel(inner);
    itemsPanel_->setObjectName(QStringLiteral("ItemsPanel"));
    // The items panel is offset by the block indent and the header height, which leaves room above
    // the rows for the block's join box.
    itemsPanel_->move(kBlockIndent, kBlockHeader);

    // Only a nested block has an owning item whose join this box shows and writes.
    if (!block.IsRoot()) {
        joinBox_->setCurrentIndex(joinIndex(block.OwnerItem()->JoinOp()));
        applyJoin();
    }
    QObject::connect(joinBox_, &QComboBox::activated, outer, [this] { applyJoin(); });
    outer->show();
}

// The root block's join box has no effect.
void TCollControl::applyJoin() {
    // The tooltip is refreshed before the root check, so the root's box shows its caption too.
    showHint(joinBox_, joinBox_->currentText());
    if (block_.IsRoot()) return;
    const auto ops = LogicOps();
    const int i = joinBox_->currentIndex();
    // The join is stored on the owning item's term, not on any term inside the block.
    if (i >= 0 && i < static_cast<int>(ops.size())) block_.OwnerItem()->Term()->JoinOp = ops[i].Op;
    modified();
}

}  // namespace qb::ui
