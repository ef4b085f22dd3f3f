// Moving a rule between installations as a .mpf file, and the check of a rule on a folder.

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include "rules/RuleFile.h"
#include "rules/Terms.h"
#include "text/Cp1251.h"
#include "ui/base/QtText.h"
#include "ui/base/UiFunc.h"
#include "ui/rules/FrTermsDesigner.h"
#include "ui/rules/FrameFilters.h"
#include "ui/rules/FrmRuleCheck.h"
#include "ui/rules/TermControls.h"

namespace qb::ui {

namespace {

// The n-th condition (from 1) of a block in text order, or nullptr; counts as it goes.
TTermItem* nthCondition(TTermColl& block, int& n) {
    for (std::size_t i = 0; i < block.Count(); ++i) {
        TTermItem& item = block.Item(i);
        if (item.IsBlock()) {
            if (TTermItem* found = nthCondition(*item.Block(), n)) return found;
        } else if (--n == 0) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

QString TframeFilters::chooseRuleFile(bool save, const QString& suggested) {
    QFileDialog dialog(this, save ? U("Экспорт") : U("Импорт"));
    dialog.setObjectName(QStringLiteral("dlgRuleFile"));
    dialog.setNameFilter(U("Файлы фильтров (.mpf) (*.mpf)"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("mpf"));
        if (!suggested.isEmpty()) dialog.selectFile(suggested);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool TframeFilters::ExportRule(QTreeWidgetItem* row, const QString& fileName, std::string& errorText) {
    try {
        if (row == nullptr || !RowData(row).IsRule()) throw Error(W("Выберите правило для экспорта"));
        WriteRuleFile(fileName.toStdString(), rows_->ExportRule(RowData(row).ID));
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

// The stored rule is exported: changes not saved yet are not in the file.
void TframeFilters::exportFocused() {
    QTreeWidgetItem* row = treeFilter->currentItem();
    QString suggested;
    if (row != nullptr && RowData(row).IsRule()) {
        // The rule's name, without the characters a file name cannot hold.
        suggested = ToQ(RowData(row).Caption).trimmed();
        suggested.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        if (!suggested.isEmpty()) suggested += QStringLiteral(".mpf");
    }
    const QString fileName = chooseRuleFile(true, suggested);
    if (fileName.isEmpty()) return;
    std::string error;
    if (ExportRule(row, fileName, error))
        ShowMessageBox(W("Фильтр экспортирован!"), W("Информация"), kMbOk | kMbIconInformation);
    else
        ShowMessageBox(error, W("Ошибка"), kMbOk | kMbIconError);
}

void TframeFilters::ImportRule(std::int64_t boxId) {
    const QString fileName = chooseRuleFile(false);
    if (fileName.isEmpty()) return;
    QTreeWidgetItem* group = groupOf(treeFilter->currentItem());
    if (group == nullptr) return;
    const std::int32_t groupId = RowData(group).ID;
    const int sorting = group->childCount();
    std::int32_t replaceId = 0;
    try {
        const std::optional<TRuleFile> rule = ReadRuleFile(fileName.toStdString());
        if (!rule) return;  // not a rule file: nothing to say
        const std::vector<TFilterNode> nodes = treeNodes();
        if (const TFilterData* same = FindRuleByCaption(nodes, rule->Caption)) {
            const std::string question =
                W("Фильтр с именем \"") + rule->Caption + W("\" уже существует. Заменить?");
            if (ShowMessageBox(question, W("Вопрос"), kMbYesNo | kMbIconQuestion) != kIdYes) return;
            replaceId = same->ID;
        }
        rows_->StoreImportedRule(replaceId, groupId, *rule, boxId, sorting);
    } catch (const std::exception& e) {
        ShowMessageBox(W("Ошибка загрузки фильтра! ") + e.what(), W("Ошибка"), kMbOk | kMbIconError);
        return;
    }
    LoadRules();
    // A replaced rule that the editor shows is shown anew, as the file made it.
    if (replaceId != 0 && lastRow_ != nullptr && RowData(lastRow_).ID == replaceId) LoadRule(lastRow_);
    ShowMessageBox(W("Фильтр импортирован!"), W("Информация"), kMbOk | kMbIconInformation);
    modified();
}

void TframeFilters::CheckRule() {
    if (frTermsDesigner->Model() == nullptr || database_ == nullptr) return;
    TfrmRuleCheck check(this);
    check.Init(database_, userId_, SelectedBoxID(), checkFolder_, frTermsDesigner->Model()->GetText());
    check.Run();
    check.exec();
    checkFolder_ = check.FolderID();
    if (check.Result() && check.Result()->Fault && check.Result()->Fault->Condition > 0)
        focusCondition(check.Result()->Fault->Condition);
}

// The value box of the condition, or its operator box for an interval, whose value box
// would open the cron dialog.
void TframeFilters::focusCondition(int number) {
    if (frTermsDesigner->Model() == nullptr) return;
    TTermItem* item = nthCondition(frTermsDesigner->Model()->Items(), number);
    auto* row = item ? static_cast<TItemControl*>(item->Control()) : nullptr;
    if (row == nullptr) return;
    const bool cron = item->Term()->Operator == "cron";
    QWidget* box = cron ? static_cast<QWidget*>(row->OpBox()) : static_cast<QWidget*>(row->ValueEdit1());
    box->setFocus(Qt::OtherFocusReason);
}

}  // namespace qb::ui
