#pragma once

#include "models/air_ambulance_query_model.h"
#include "widgets/form_dialog.h"
#include "widgets/list_page.h"
#include "widgets/record_list_model.h"

#include <QWidget>

class AirAmbulanceController;
class QPlainTextEdit;
class StatusChipRow;

// The enquiries a list shows, in order.
class AirAmbulanceListModel : public RecordListModel<AirAmbulanceQueryModel> {
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    void setQueries(QList<AirAmbulanceQueryModel> queries) { setRecords(std::move(queries)); }
    const AirAmbulanceQueryModel& query(int row) const { return record(row); }
    QVariant data(const QModelIndex& index, int role) const override;
};

// "/air-ambulance": the enquiries with their search, status chips and row actions.
class AirAmbulanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit AirAmbulanceScreen(QWidget* parent = nullptr);
    ListPage* page() const { return page_; }
    AirAmbulanceListModel* model() const { return model_; }

private:
    void showQueries();
    void showState();
    void onAction(const QModelIndex& index, const QString& action);

    AirAmbulanceController* controller_;
    ListPage* page_;
    StatusChipRow* chips_;
    AirAmbulanceListModel* model_;
};

// "Notes — <name>": free text kept on the enquiry. A failed save stays open with its text.
class AirAmbulanceNotesDialog : public FormDialog {
    Q_OBJECT
public:
    AirAmbulanceNotesDialog(AirAmbulanceController* controller, AirAmbulanceQueryModel query, QWidget* parent = nullptr);

protected:
    void submit() override;

private:
    AirAmbulanceController* controller_;
    AirAmbulanceQueryModel query_;
    QPlainTextEdit* notes_;
};

// "Decline this query?": closes first, then writes; a failure is told in a notice.
class AirAmbulanceDeclineDialog : public FormDialog {
    Q_OBJECT
public:
    AirAmbulanceDeclineDialog(AirAmbulanceController* controller, AirAmbulanceQueryModel query, QWidget* parent = nullptr);

protected:
    void submit() override;

private:
    AirAmbulanceController* controller_;
    AirAmbulanceQueryModel query_;
};
