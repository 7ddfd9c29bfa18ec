/*
 * Loads the bookings and the doctor choices, filters the loaded list and passes changes on to a
 * BookingWriter that reloads through loadBookings. Type and doctor narrow the query itself, while
 * status, search text and dates are applied to the records in memory. Loads may overlap, so each
 * takes a serial from loads_ and only the latest may publish its outcome.
 */
#include "modules/bookings/bookings_controller.h"

#include "core/state/registry.h"
#include "core/worker.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

namespace {
const QString kBookings = QStringLiteral("bookings");

// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap queryFilters(const QString& type, const QString& doctor)
{
    ValueMap m{{QStringLiteral("bookingType"), type}};
    // "all" stands for no doctor filter, so the field is left out of the query.
    if (doctor != QLatin1String("all")) m.set(QStringLiteral("doctorId"), doctor);
    return m;
}
} // namespace

const QString BookingsController::kLoadFailed = QStringLiteral("Could not load bookings. Try refreshing.");

BookingsController::BookingsController()
    : auth(Registry::instance().find<AuthController>()), writer_(auth, [this] { return loadBookings(); })
{
}

void BookingsController::onInit()
{
    // Launched separately, so the bookings do not wait for the doctor list.
    scope.launch(_loadDoctors());
    scope.launch(loadBookings());
}

Task<void> BookingsController::loadBookings()
{
    const quint64 serial = loads_.start(isLoading, errorText);
    try {
        const QString token = co_await freshToken(auth);
        // The filters are read after the wait for the token, so a change made during that wait is
        // already in this query.
        auto query = FirestoreRest::queryReply(kBookings, token, queryFilters(typeFilter(), doctorFilter()),
                                               AdminBookingModel::storedFields(), QStringLiteral("date"), true);
        QByteArray reply = co_await query;
        // The reply is read straight into the records, on a worker.
        auto records = offThread([reply = std::move(reply)] {
            QList<AdminBookingModel> list;
            FirestoreRest::forEachResult(
                reply, AdminBookingModel::storedFields(), [&list](std::size_t n) { list.reserve(qsizetype(n)); },
                [&list](const ValueMap& doc) {
                    list.append(AdminBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).text()));
                });
            // Sorted on the worker as well, which keeps that work off the calling thread.
            sortByInstant(list);
            return list;
        });
        QList<AdminBookingModel> list = co_await records;
        if (loads_.isLatest(serial)) {
            // Holding the old list across set keeps its records alive, so they are not destroyed
            // on this thread.
            QList<AdminBookingModel> old = bookings(); // the replaced records go on a worker
            bookings.set(std::move(list));
            freeOffThread(std::move(old));
        } else {
            freeOffThread(std::move(list));
        }
    } catch (...) {
        // If load 2 starts while load 1 is waiting, a failure of load 1 is not shown and isLoading
        // is left for load 2 to clear.
        if (loads_.isLatest(serial)) errorText.set(kLoadFailed);
    }
    if (loads_.isLatest(serial)) isLoading.set(false);
}

Task<void> BookingsController::_loadDoctors()
{
    try {
        const QString token = co_await freshToken(auth);
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(QStringLiteral("doctors"), token);
        QList<DoctorOption> options;
        for (const ValueMap& doc : docs) {
            const Value& name = doc.get(QStringLiteral("name"));
            // A doctor without a name stays in the options with an empty one.
            options.append({doc.get(QStringLiteral("id")).text(), name.isNull() ? QString() : name.text()});
        }
        doctorOptions.set(std::move(options));
    } catch (...) {
        // The picker then offers "All doctors" only.
    }
}

QList<AdminBookingModel> BookingsController::filteredBookings() const
{
    return filterBookings(bookings(), statusFilter(), searchText(), true, fromDate(), toDate());
}

QString BookingsController::totalCount() const
{
    // Counts what passes the filters, not all loaded records, and runs the filter anew on each
    // call.
    return QString::number(filteredBookings().size()) + QStringLiteral(" bookings");
}

void BookingsController::clearDateFilter()
{
    fromDate.set(std::nullopt);
    toDate.set(std::nullopt);
}

Task<void> BookingsController::updateStatus(QString id, QString status, std::optional<QString> reason)
{
    // Finishes after the reload; loadBookings catches its own failures, so a failed reload shows
    // in errorText and not as a failed update.
    return writer_.updateStatus(std::move(id), std::move(status), std::move(reason));
}

Task<void> BookingsController::reschedule(QString id, QDate day, QString timeSlot)
{
    return writer_.reschedule(std::move(id), day, std::move(timeSlot));
}
