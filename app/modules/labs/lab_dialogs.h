#pragma once

#include "models/lab_model.h"
#include "modules/labs/lab_catalogue.h"
#include "widgets/directory_form.h"

#include <optional>
#include <vector>

class LabsController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// "Add lab" (no record) or "Edit <name>". Children (prefix "lab"): the directory fields,
// "labHomeCollection", "labHospital" (the picker; "labHospitalLoading" while the options load),
// test rows "testName_<i>", "testPrice_<i>", "testRemove_<i>", "testError_<i>", and "labAddTest".
class LabFormDialog : public DirectoryFormDialog {
    Q_OBJECT
public:
    LabFormDialog(LabsController* controller, std::optional<LabModel> lab, QWidget* parent = nullptr);

    int testRowCount() const { return int(tests_.size()); }
    // The picker's label for a stored hospital id that matches no option.
    static QString notFoundLabel(const LabModel& lab);

protected:
    void submit() override;

private:
    struct TestRow {
        QWidget* box;
        QLineEdit* name;
        QLineEdit* price;
        QToolButton* remove;
        QLabel* error;
    };
    void addTestRow(const CatalogueRow& row);
    void removeTestRow(QWidget* box);
    void renumberRows();
    void rebuildHospitalPicker();
    std::optional<QString> chosenHospitalName() const;

    LabsController* controller_;
    std::optional<LabModel> lab_;
    std::optional<QString> hospitalId_;
    QCheckBox* homeCollection_;
    QStackedWidget* picker_;
    QComboBox* hospital_;
    QVBoxLayout* testsBox_;
    std::vector<TestRow> tests_;
};
