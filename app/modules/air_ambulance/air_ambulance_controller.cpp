/*
 * Loads the air-ambulance enquiries, sorts them newest first and filters them for the page. Both
 * writes store a single key and then reload everything, so sorting and filtering start again from
 * stored data. Each load holds a ticket, and only the holder of the latest ticket may touch the
 * list, the error text or the progress flag.
 */
#include "modules/air_ambulance/air_ambulance_controller.h"

#include "core/local_time.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

#include <algorithm>

namespace {
const QString kQueries = QStringLiteral("air_ambulance_queries");

ValueMap oneKey(const QString& key, Value value) { return ValueMap{{key, std::move(value)}}; }

// Undated enquiries count as 1 January 2000, local midnight, so they come last.
QDateTime sortTime(const AirAmbulanceQueryModel& q)
{
    // Built once and used only as a sorting key; the enquiry itself stays undated.
    static const QDateTime undated(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    return q.createdAt.isValid() ? q.createdAt : undated;
}
} // namespace

AirAmbulanceController::AirAmbulanceController() : auth(Registry::instance().find<AuthController>()) {}

void AirAmbulanceController::onInit() { scope.launch(loadQueries()); }

Task<void> AirAmbulanceController::loadQueries()
{
    const quint64 ticket = loads_.start(isLoading, errorText);
    try {
        const QString token = co_await freshToken(auth);
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kQueries, token);
        QList<AirAmbulanceQueryModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(AirAmbulanceQueryModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        // The greater time comes first. Enquiries with equal times, including all undated ones,
        // keep the order in which the query returned them.
        std::stable_sort(list.begin(), list.end(),
            [](const AirAmbulanceQueryModel& a, const AirAmbulanceQueryModel& b) { return sortTime(a) > sortTime(b); });
        if (loads_.isLatest(ticket)) queries.set(std::move(list));
    } catch (...) {
        if (loads_.isLatest(ticket)) errorText.set(QStringLiteral("Could not load queries. Try refreshing."));
    }
    // An overtaken load must not clear the flag, or the progress would vanish while the newer load
    // is still running.
    if (loads_.isLatest(ticket)) isLoading.set(false);
}

QList<AirAmbulanceQueryModel> AirAmbulanceController::filteredQueries() const
{
    const QString filter = statusFilter();
    const QString query = searchQuery().trimmed().toLower();
    QList<AirAmbulanceQueryModel> out;
    for (const AirAmbulanceQueryModel& q : queries()) {
        // "all" turns the status test off; other values must equal the stored status exactly. An
        // enquiry has to pass this and the search: with "pending" and " GUWAHATI ", a pending
        // enquiry whose city is Guwahati is kept.
        if (filter != QLatin1String("all") && q.status != filter) continue;
        if (!query.isEmpty() && !q.displayName().toLower().contains(query) && !q.phone.toLower().contains(query)
            && !q.airportName.toLower().contains(query) && !q.airportCity.toLower().contains(query))
            continue;
        out.append(q);
    }
    return out;
}

Task<void> AirAmbulanceController::setStatus(QString id, QString status)
{
    const QString token = co_await freshToken(auth);
    co_await FirestoreRest::updateDocument(kQueries, id, oneKey(QStringLiteral("status"), status), token);
    co_await loadQueries();
}

Task<void> AirAmbulanceController::saveNotes(QString id, QString notes)
{
    const QString token = co_await freshToken(auth);
    // Trimmed, so notes of only spaces are stored as an empty string.
    co_await FirestoreRest::updateDocument(kQueries, id, oneKey(QStringLiteral("adminNotes"), notes.trimmed()), token);
    co_await loadQueries();
}

QString AirAmbulanceController::formatDate(const QDateTime& createdAt)
{
    return LocalTime::format(createdAt, QStringLiteral("d MMM, HH:mm"));
}
