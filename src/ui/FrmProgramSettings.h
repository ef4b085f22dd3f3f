#pragma once
// The program settings dialog ("Настройки программы"). Every show reads options.ini
// afresh; "ОК" writes every option back, "Отмена" writes nothing. The running program
// keeps its start-up values: the changes take effect at the next start.

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace qb {
class TProgramSettings;
}

namespace qb::ui {

class TfrmProgramSettings : public QDialog {
    Q_OBJECT
public:
    // optionsPath empty: options.ini beside the executable.
    explicit TfrmProgramSettings(std::string optionsPath = {}, QWidget* parent = nullptr);

    // The interval the edit holds, or 3 when its text is not a number.
    int IntervalFromEdit() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPage(QWidget* page);
    void loadControls();
    void btnOkClick();
    void openfileClick();

    std::string optionsPath_;
    QTreeWidget* tvPages = nullptr;
    QStackedWidget* pcPages = nullptr;
    QCheckBox* cbGeneralAlwaysShowIcon = nullptr;
    QCheckBox* cbGeneralMinimizeToTray = nullptr;
    QCheckBox* cbGeneralMinimizeOnClose = nullptr;
    QCheckBox* cbFewCopyesOfProgram = nullptr;
    QCheckBox* AutoCheckMails = nullptr;
    QLineEdit* edtTime = nullptr;
    QComboBox* cbbTime = nullptr;
    QCheckBox* AutoConvert = nullptr;
    QLineEdit* ConverterPath = nullptr;
    QPushButton* openfile = nullptr;
    QLineEdit* tarvixparams = nullptr;
    QCheckBox* animate = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace qb::ui
