#pragma once

#include "models/admin_model.h"
#include "widgets/form_dialog.h"
#include "widgets/list_page.h"
#include "widgets/record_list_model.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class ProgressRing;
class ReceptionistsController;


// The receptionists a list shows, in order.
class ReceptionistListModel : public RecordListModel<AdminModel> {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, EmailRole, LinkedNameRole, ActiveRole, InitialsRole };
    using RecordListModel::RecordListModel;
    void setReceptionists(QList<AdminModel> list) { setRecords(std::move(list)); }
    const AdminModel& receptionist(int row) const { return record(row); }
    QVariant data(const QModelIndex& index, int role) const override;
};

// The drop-down of doctors to link to: "— Not linked —", then every doctor option; doctors
// linked to another receptionist read "... — already linked" in grey. A progress text stands
// in while the first load runs; a failed load shows its text with "Retry".
class DoctorLinkPicker : public QWidget {
    Q_OBJECT
public:
    DoctorLinkPicker(ReceptionistsController* controller, std::optional<QString> choice, QString currentReceptionistId,
                     const QString& name, QWidget* parent = nullptr);
    std::optional<QString> choice() const { return choice_; }
    QComboBox* combo() const { return combo_; }

private:
    void rebuild();
    ReceptionistsController* controller_;
    std::optional<QString> choice_;
    QString receptionistId_;
    QComboBox* combo_;
    ProgressRing* loading_;
    QLabel* error_;
    QPushButton* retry_;
    bool filling_ = false;
};

// "Add receptionist": an account with its identity login and, optionally, its doctor.
class CreateReceptionistDialog : public FormDialog {
    Q_OBJECT
public:
    explicit CreateReceptionistDialog(ReceptionistsController* controller, QWidget* parent = nullptr);

protected:
    void submit() override;
    void render() override;

private:
    ReceptionistsController* controller_;
    AccountFields account_;
    DoctorLinkPicker* picker_;
};

// "Edit <name>": name, phone and the linked doctor.
class EditReceptionistDialog : public FormDialog {
    Q_OBJECT
public:
    EditReceptionistDialog(ReceptionistsController* controller, AdminModel receptionist, QWidget* parent = nullptr);

protected:
    void submit() override;

private:
    ReceptionistsController* controller_;
    AdminModel receptionist_;
    QLineEdit *nameCtrl_, *phoneCtrl_;
    DoctorLinkPicker* picker_;
};

// The receptionists page (route "/receptionists"). Children: "addReceptionistButton" and the
// list page's parts named "receptionist..." ("receptionistSearch", "receptionistCount", ...).
class ReceptionistsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReceptionistsScreen(QWidget* parent = nullptr);
    ReceptionistsController* controller() const { return controller_; }
    ListPage* listPage() const { return page_; }
    ReceptionistListModel* model() const { return model_; }

private:
    void showList();
    void showState();
    void onAction(const QModelIndex& index, const QString& action);

    ReceptionistsController* controller_;
    ListPage* page_;
    ReceptionistListModel* model_;
};
