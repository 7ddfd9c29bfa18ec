/*
 * Fills observable lists of labs, hospital options and lab bookings from the document database,
 * and writes changes back. Each of the three loads takes a serial from its own guard, awaits a
 * token and a query, and publishes only while that serial is still the latest. Lab and booking
 * edits follow one path: token, write, then a reload, so the lists show what the database returned
 * and not a local edit. Filtering works in memory on the loaded lists. The report upload spans two
 * services: the file store first, then one database commit.
 */
#include "modules/labs/labs_controller.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/local_time.h"
#include "core/state/registry.h"
#include "models/hospital_model.h"
#include "models/record_utils.h"
#include "modules/auth/auth_controller.h"
#include "services/counter_service.h"
#include "services/firestore_rest.h"
#include "services/storage_rest.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace {

const QString kLabs = QStringLiteral("labs");
const QString kBookings = QStringLiteral("bookings");
const QString kReports = QStringLiteral("reports");

// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap activeOnly(bool on) { return ValueMap{{QStringLiteral("isActive"), on}}; }
ValueMap statusOnly(const QString& status) { return ValueMap{{QStringLiteral("status"), status}}; }
ValueMap labBookingsFilter() { return ValueMap{{QStringLiteral("bookingType"), QStringLiteral("lab")}}; }

// The cancellation time goes in as local ISO text, unlike uploadedAt in reportRecord, which is a
// UTC date-time value. Code that reads both has to treat them differently.
ValueMap cancelMap(const QString& reason)
{
    return ValueMap{{QStringLiteral("status"), QStringLiteral("cancelled")},
                    {QStringLiteral("cancelReason"), reason},
                    {QStringLiteral("cancelledAt"), LocalTime::localIsoText(Clock::now())}};
}

ValueMap reportAttached(const QString& url)
{
    return ValueMap{{QStringLiteral("reportUrl"), url}, {QStringLiteral("status"), QStringLiteral("report_ready")}};
}

// A null booking is allowed: the id passed in and the url are still recorded, while the patient
// and lab fields become empty strings. The same happens to a lab field that is unset on a known
// booking.
ValueMap reportRecord(const QString& bookingId, const LabBookingModel* booking, const QString& url)
{
    return ValueMap{{QStringLiteral("bookingId"), bookingId},
                    {QStringLiteral("patientId"), booking ? booking->patientId : QString()},
                    {QStringLiteral("patientName"), booking ? booking->patientName : QString()},
                    {QStringLiteral("labId"), booking ? booking->labId.value_or(QString()) : QString()},
                    {QStringLiteral("labCustomUID"), booking ? booking->labCustomUID.value_or(QString()) : QString()},
                    {QStringLiteral("fileUrl"), url},
                    {QStringLiteral("type"), QStringLiteral("lab_report")},
                    {QStringLiteral("uploadedAt"), Clock::now().toUTC()}};
}

// A new document id of the document database's form: 20 letters and digits.
QString newDocumentId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    // bounded(62) yields 0 to 61, which covers the 26 + 26 + 10 characters and stops before the
    // terminating zero of the array. The two numbers must change together.
    for (int i = 0; i < 20; ++i) id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return id;
}

// A missing creation time sorts as 1 January 2000, local midnight.
QDateTime sortTimeOf(const LabBookingModel& b)
{
    static const QDateTime floor(QDate(2000, 1, 1), QTime(0, 0));
    return b.createdAt.isValid() ? b.createdAt : floor;
}

QString optionName(const ValueMap& option)
{
    const Value& v = option.get(QStringLiteral("name"));
    return v.isNull() ? QString() : v.text();
}

} // namespace

LabsController::LabsController() : auth(Registry::instance().find<AuthController>()) {}

void LabsController::onInit()
{
    scope.launch(loadLabs());
    scope.launch(loadBookings());
    scope.launch(loadHospitalOptions());
}

Task<QString> LabsController::freshToken()
{
    // Without an auth controller the token is empty and the request still goes ahead, so a refusal
    // surfaces as the failure of that request. Otherwise the refresh has to finish before token()
    // is read.
    if (!auth) co_return QString();
    co_await auth->ensureFreshToken();
    co_return auth->token();
}

Task<void> LabsController::loadLabs()
{
    // The serial is taken before the first suspension, so call order decides which load counts. If
    // load A starts, then load B, and A finishes last, A finds itself outdated and leaves the
    // list, the error and the loading flag to B.
    const quint64 serial = labLoads_.next();
    isLoading.set(true);
    labsError.set(QString());
    try {
        const QString token = co_await freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kLabs, token);
        QList<LabModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(LabModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        std::stable_sort(list.begin(), list.end(), nameLess<LabModel>);
        // The list is published before isLoading is cleared below. In the other order a listener
        // would briefly see a finished load with the old or empty list.
        if (labLoads_.isLatest(serial)) labs.set(std::move(list));
    } catch (...) {
        // The labs already loaded stay in place on failure; only the error texts change. The
        // exception ends here, which is why a caller awaiting a reload after a write does not see
        // it fail.
        if (labLoads_.isLatest(serial)) {
            const QString text = QStringLiteral("Could not load labs. Try refreshing.");
            labsError.set(text);
            errorText.set(text);
        }
    }
    // Placed after the try block so that success and failure both reach it. An outdated load must
    // not clear the flag, because the newer one is still running.
    if (labLoads_.isLatest(serial)) isLoading.set(false);
}

Task<void> LabsController::loadHospitalOptions()
{
    const quint64 serial = optionLoads_.next();
    isLoadingHospitals.set(true);
    try {
        const QString token = co_await freshToken();
        std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(QStringLiteral("hospitals"), token);
        // QString's < compares code units, so upper case sorts before lower case: "Zenith" comes
        // before "apollo". Options without a name compare as empty and come first.
        std::stable_sort(docs.begin(), docs.end(),
                         [](const ValueMap& a, const ValueMap& b) { return optionName(a) < optionName(b); });
        if (optionLoads_.isLatest(serial)) hospitalOptions.set(QList<ValueMap>(docs.begin(), docs.end()));
    } catch (...) {
        // The picker then offers what it had (at first only "not linked").
    }
    if (optionLoads_.isLatest(serial)) isLoadingHospitals.set(false);
}

Task<void> LabsController::loadBookings()
{
    const quint64 serial = bookingLoads_.next();
    isLoadingBookings.set(true);
    bookingsError.set(QString());
    try {
        const QString token = co_await freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kBookings, token, labBookingsFilter());
        QList<LabBookingModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs)
            list.append(LabBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        // The comparison is reversed to put the newest first. Bookings without a valid creation
        // time get the year 2000 value and so fall behind those created later than that, and equal
        // times keep the order of the query.
        std::stable_sort(list.begin(), list.end(), [](const LabBookingModel& a, const LabBookingModel& b) {
            return sortTimeOf(a) > sortTimeOf(b);
        });
        if (bookingLoads_.isLatest(serial)) labBookings.set(std::move(list));
    } catch (...) {
        if (bookingLoads_.isLatest(serial)) {
            const QString text = QStringLiteral("Could not load lab bookings. Try refreshing.");
            bookingsError.set(text);
            errorText.set(text);
        }
    }
    if (bookingLoads_.isLatest(serial)) isLoadingBookings.set(false);
}

QList<LabModel> LabsController::filteredLabs() const
{
    // Trimming comes first, so a search of blanks alone counts as no search and returns the full
    // list.
    const QString query = searchText().trimmed().toLower();
    if (query.isEmpty()) return labs();
    QList<LabModel> out;
    for (const LabModel& l : labs())
        if (matchesNameIdDistrict(l, query)) out.append(l);
    return out;
}

QList<LabBookingModel> LabsController::filteredBookings() const
{
    const QString status = statusFilter();
    const QString query = bookingSearchText().trimmed().toLower();
    QList<LabBookingModel> out;
    for (const LabBookingModel& b : labBookings()) {
        // A booking must pass both tests: the status, compared exactly unless the filter is "all",
        // and the text, which may occur in the patient name, the contact number or the id. The
        // contact number is optional and is tested for presence before it is read.
        if (status != QLatin1String("all") && b.status != status) continue;
        if (!query.isEmpty() && !b.patientName.contains(query, Qt::CaseInsensitive)
            && !(b.contactNumber && b.contactNumber->contains(query, Qt::CaseInsensitive))
            && !b.id.contains(query, Qt::CaseInsensitive))
            continue;
        out.append(b);
    }
    return out;
}

Task<void> LabsController::createLab(LabModel lab)
{
    // A failed token refresh or write leaves by exception before the reload starts. A failed
    // reload does not throw, so the caller is not told that a completed write went wrong.
    const QString token = co_await freshToken();
    co_await FirestoreRest::createDocument(kLabs, lab.toMap(), token);
    co_await loadLabs();
}

Task<void> LabsController::updateLab(QString id, ValueMap data)
{
    const QString token = co_await freshToken();
    co_await FirestoreRest::updateDocument(kLabs, id, std::move(data), token);
    co_await loadLabs();
}

Task<void> LabsController::setActive(QString id, bool isActive)
{
    co_await updateLab(std::move(id), activeOnly(isActive));
}

Task<QString> LabsController::generateNextCustomUID()
{
    const QString token = co_await freshToken();
    co_return co_await CounterService::generateCustomUID(token, QStringLiteral("lab"));
}

std::optional<QString> LabsController::hospitalNameOf(const QString& hospitalId) const
{
    // An option that exists but has no name gives a set optional holding an empty string. That
    // differs from nullopt, which means that no option carries the id, for instance while the
    // options are still loading.
    for (const ValueMap& option : hospitalOptions())
        if (option.get(QStringLiteral("id")).toString() == hospitalId) return optionName(option);
    return std::nullopt;
}

Task<void> LabsController::writeBooking(QString bookingId, ValueMap data)
{
    const QString token = co_await freshToken();
    co_await FirestoreRest::updateDocument(kBookings, bookingId, std::move(data), token);
    co_await loadBookings();
}

Task<void> LabsController::setBookingStatus(QString bookingId, QString status)
{
    co_await writeBooking(std::move(bookingId), statusOnly(status));
}

Task<void> LabsController::cancelBooking(QString bookingId, QString reason)
{
    // Only the ends of the reason are trimmed; a blank one is not refused and is stored as an
    // empty string.
    co_await writeBooking(std::move(bookingId), cancelMap(reason.trimmed()));
}

void LabsController::checkReportFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Cannot open ") + QFileInfo(path).fileName() + QStringLiteral(": ")
                           + file.errorString());
    // A file of exactly 20 * 1024 * 1024 = 20971520 bytes passes, and one byte more is refused.
    if (file.size() > kMaxReportBytes)
        throw AppException(QStringLiteral("The report is larger than 20 MB; choose a smaller PDF file."));
    // Only the first five bytes are examined, not the rest of the document. An empty or shorter
    // file yields fewer bytes, fails the comparison and is refused here too.
    if (file.read(5) != QByteArrayLiteral("%PDF-"))
        throw AppException(QStringLiteral("The chosen file is not a PDF document."));
}

void LabsController::setUploading(const QString& bookingId, bool on)
{
    // Changes a copy and sets it as a whole, so the change goes through the observable and the ids
    // of other running uploads are kept.
    QSet<QString> ids = uploadingIds();
    if (on) ids.insert(bookingId);
    else ids.remove(bookingId);
    uploadingIds.set(std::move(ids));
}

Task<void> LabsController::uploadReport(QString bookingId, QString path)
{
    // No suspension lies between this test and setUploading below, so a second call on the same
    // thread cannot slip in between. Both refusals throw before the booking is marked, and
    // therefore need no clearing and cause no reload.
    if (uploadingIds().contains(bookingId))
        throw AppException(QStringLiteral("A report for this booking is being uploaded."));
    checkReportFile(path);
    setUploading(bookingId, true);
    // C++ does not allow co_await inside a catch handler. The failure is kept here so that the
    // clean-up and the reload can be awaited after the handler and the exception thrown again at
    // the end.
    std::exception_ptr failure;
    const QString objectName = QStringLiteral("lab_reports/") + bookingId + QStringLiteral(".pdf");
    bool uploaded = false;
    try {
        QString token = co_await freshToken();
        const QString url = co_await StorageRest::uploadFile(token, path, objectName);
        uploaded = true;
        // Looked up after the upload, since the list may have been reloaded meanwhile. It stays
        // null when the booking is not in the list. The pointer must not be used after the next
        // co_await, because another reload can replace the list.
        const LabBookingModel* booking = nullptr;
        for (const LabBookingModel& b : labBookings())
            if (b.id == bookingId) booking = &b;
        std::vector<FirestoreWrite> writes;
        writes.push_back(FirestoreWrite::update(kBookings, bookingId, reportAttached(url)));
        writes.push_back(FirestoreWrite::create(kReports, newDocumentId(), reportRecord(bookingId, booking, url)));
        // The token is asked for again because the upload may have taken long enough for the first
        // one to run out.
        token = co_await freshToken();
        co_await FirestoreRest::commit(std::move(writes), token);
    } catch (...) {
        failure = std::current_exception();
    }
    // When the outcome of the commit is unknown, it may have taken effect and the database may
    // refer to the file, so the file is left alone. A failure of the deletion itself is swallowed,
    // and the caller gets the original one.
    if (failure && uploaded && !isWriteOutcomeUnknown(failure)) {
        // Nothing points at the file: it goes again, as far as the file store lets it.
        try {
            co_await StorageRest::deleteFile(co_await freshToken(), objectName);
        } catch (...) {
        }
    }
    // Reached on success and failure alike, since the try block caught everything. The mark goes
    // before the reload, and the failure is rethrown last so that the list is refreshed in either
    // case.
    setUploading(bookingId, false);
    co_await loadBookings();
    if (failure) std::rethrow_exception(failure);
}
