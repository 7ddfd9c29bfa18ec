#pragma once

#include "models/doctor_model.h"
#include "widgets/list_page.h"
#include "widgets/record_list_model.h"

#include <QWidget>

class DoctorsController;

// The doctors a list shows, in order.
class DoctorListModel : public RecordListModel<DoctorModel> {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        UidRole,
        SubtitleRole,    // "<specialty> • <hospital>"
        ReceptionistRole, // "Receptionist: <name>"; invalid without a linked receptionist
        ActiveRole,
        LetterRole,      // the avatar's letter
        PhotoRole,       // the picture's address; "" for none
    };
    using RecordListModel::RecordListModel;
    QVariant data(const QModelIndex& index, int role) const override; // display: the name
};

// The doctors of the platform: search, the rows with their on/off switch, "Add doctor" and the
// login-index backfill under "More actions".
class DoctorsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DoctorsScreen(QWidget* parent = nullptr);
    DoctorsController* controller() const { return controller_; }
    ListPage* listPage() const { return page_; }
    DoctorListModel* model() const { return model_; }

    // The backfill after its confirmation; shows the outcome as a notice.
    void runBackfill();
    // The avatar's letter: the name's first, upper-cased, or "D".
    static QString avatarLetter(const DoctorModel& doctor);

private:
    QWidget* buildActions();
    void showList();
    void onAction(const QModelIndex& index, const QString& action);

    DoctorsController* controller_;
    ListPage* page_;
    DoctorListModel* model_;
};
