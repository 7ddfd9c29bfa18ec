#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "models/air_ambulance_query_model.h"

#include <QList>
#include <QString>

class AuthController;

// Air-ambulance enquiries: every stored enquiry, newest first, with the search and status chip
// the page filters by, and the two writes staff make (status, notes).
class AirAmbulanceController : public Controller {
    Q_OBJECT
public:
    AirAmbulanceController();

    AuthController* auth;
    Observable<QList<AirAmbulanceQueryModel>> queries;
    Observable<bool> isLoading{true};
    Observable<QString> errorText;
    Observable<QString> searchQuery;             // as typed
    Observable<QString> statusFilter{QStringLiteral("all")};

    void onInit() override;

    // Loads every enquiry; a failure shows in errorText and keeps the list. Only the latest of
    // overlapping loads is applied.
    Task<void> loadQueries();
    QList<AirAmbulanceQueryModel> filteredQueries() const;
    void setSearchQuery(const QString& text) { searchQuery.set(text); }
    void setStatusFilter(const QString& value) { statusFilter.set(value); }

    // Write one key and reload; a failure is thrown to the caller, the list is not reloaded.
    Task<void> setStatus(QString id, QString status);
    Task<void> saveNotes(QString id, QString notes);

    static QString formatDate(const QDateTime& createdAt); // "5 Mar, 14:37", local time

private:
    SequenceGuard loads_;
};
