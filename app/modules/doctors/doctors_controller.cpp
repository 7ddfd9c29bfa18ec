#include "modules/doctors/doctors_controller.h"

#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"

#include <cstdio>

namespace {
const QString kDoctors = QStringLiteral("doctors");
const QString kLoginIndex = QStringLiteral("doctors_login_index");

ValueMap oneKey(const QString& key, Value value) { return ValueMap{{key, std::move(value)}}; }

QString storedText(const ValueMap& doc, const char* key)
{
    const Value& v = doc.get(QLatin1String(key));
    return v.isNull() ? QString() : v.text();
}

void printWarning(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

const QString DoctorsController::kLoadFailed = QStringLiteral("Could not load doctors.");

DoctorsController::DoctorsController() : auth(Registry::instance().find<AuthController>()) {}

void DoctorsController::onInit() { scope.launch(loadDoctors()); }

Task<QString> DoctorsController::freshToken()
{
    if (!auth) throw AppException(QStringLiteral("Not signed in."));
    co_await auth->ensureFreshToken();
    co_return auth->token();
}

Task<void> DoctorsController::loadDoctors()
{
    const quint64 serial = loads_.next();
    isLoading.set(true);
    errorText.set(QString());
    try {
        const QString token = co_await freshToken();
        const std::vector<ValueMap> docs =
            co_await FirestoreRest::queryCollection(kDoctors, token, {}, std::nullopt, QStringLiteral("customUID"));
        if (loads_.isLatest(serial)) {
            QList<DoctorModel> list;
            list.reserve(qsizetype(docs.size()));
            int unreadable = 0;
            for (const ValueMap& doc : docs) {
                try {
                    list.append(DoctorModel::fromMap(doc, doc.get(QStringLiteral("id")).text()));
                } catch (const AppException&) {
                    ++unreadable;
                }
            }
            doctors.set(std::move(list));
            if (unreadable > 0)
                showNotice(QStringLiteral("Error"),
                           QStringLiteral("%1 doctor record(s) could not be read and are not shown.").arg(unreadable),
                           NoticeKind::Failure);
        }
    } catch (...) {
        if (loads_.isLatest(serial)) errorText.set(kLoadFailed + QLatin1Char(' ') + ::errorText(std::current_exception()));
    }
    if (loads_.isLatest(serial)) isLoading.set(false);
}

QList<DoctorModel> DoctorsController::filteredDoctors() const
{
    if (searchText().trimmed().isEmpty()) return doctors();
    const QString query = searchText().toLower();
    QList<DoctorModel> out;
    for (const DoctorModel& d : doctors())
        if (d.name.toLower().contains(query) || d.customUID.toLower().contains(query)
            || d.specialty.toLower().contains(query))
            out.append(d);
    return out;
}

Task<void> DoctorsController::setActive(QString id, bool value)
{
    co_await updateDoctor(std::move(id), oneKey(QStringLiteral("isActive"), value));
}

Task<void> DoctorsController::updateDoctor(QString id, ValueMap data)
{
    const QString token = co_await freshToken();
    co_await FirestoreRest::updateDocument(kDoctors, id, data, token);
    if (data.contains(QStringLiteral("phone")) || data.contains(QStringLiteral("customUID"))
        || data.contains(QStringLiteral("email"))) {
        std::optional<ValueMap> stored;
        try {
            stored = co_await FirestoreRest::getDocument(kDoctors, id, token);
        } catch (...) {
            printWarning(QStringLiteral("Warning: Failed to refresh login index for doctor ") + id + QStringLiteral(": ")
                         + ::errorText(std::current_exception()));
        }
        if (stored)
            co_await _writeLoginIndex(storedText(*stored, "customUID"), storedText(*stored, "email"),
                                      storedText(*stored, "phone"), id);
    }
    co_await loadDoctors();
}

Task<bool> DoctorsController::_writeLoginIndex(QString customUID, QString email, QString phone, QString doctorUid)
{
    try {
        const QString token = auth ? auth->token() : QString();
        const std::vector<LoginIndexEntry> entries = DoctorIndex::entries(customUID, email, phone, doctorUid);
        for (const LoginIndexEntry& entry : entries)
            co_await FirestoreRest::createDocumentWithId(kLoginIndex, entry.first, entry.second, token);
    } catch (...) {
        printWarning(QStringLiteral("Warning: Failed to create login index for doctor: ")
                     + ::errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

Task<QString> DoctorsController::generateNextCustomUID()
{
    const QString token = co_await freshToken();
    const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kDoctors, token);
    QStringList ids;
    for (const ValueMap& doc : docs) ids.append(storedText(doc, "customUID"));
    co_return DoctorIndex::nextCustomUID(ids);
}

Task<DoctorsController::BackfillResult> DoctorsController::backfillLoginIndex()
{
    const QString token = co_await freshToken();
    const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kDoctors, token);
    BackfillResult result;
    result.total = int(docs.size());
    for (const ValueMap& doc : docs) {
        const QString id = doc.get(QStringLiteral("id")).text();
        if (DoctorIndex::entries(storedText(doc, "customUID"), storedText(doc, "email"), storedText(doc, "phone"), id)
                .empty()) {
            ++result.unindexable;
            continue;
        }
        const bool ok = co_await _writeLoginIndex(storedText(doc, "customUID"), storedText(doc, "email"),
                                                  storedText(doc, "phone"), id);
        if (ok) ++result.indexed;
    }
    co_await loadDoctors();
    co_return result;
}

namespace {

// An identity account made by the creation: its id and its own token (to delete it again).
struct MadeAccount {
    QString localId, idToken;
};

MadeAccount madeAccount(const ValueMap& reply)
{
    const Value& id = reply.get(QStringLiteral("localId"));
    const Value& token = reply.get(QStringLiteral("idToken"));
    MadeAccount made{id.isString() ? id.toString() : QString(), token.isString() ? token.toString() : QString()};
    return made;
}

ValueMap receptionistAccount(const QString& name, const QString& email, const QString& phone, const QString& doctorId,
                             const QString& doctorName)
{
    return ValueMap{{QStringLiteral("name"), name},
                    {QStringLiteral("email"), email},
                    {QStringLiteral("phone"), phone},
                    {QStringLiteral("role"), QStringLiteral("receptionist")},
                    {QStringLiteral("isActive"), true},
                    {QStringLiteral("linkedDoctorId"), doctorId},
                    {QStringLiteral("linkedDoctorName"), doctorName},
                    {QStringLiteral("permissions"), ValueMap{{QStringLiteral("viewBookings"), true},
                                                             {QStringLiteral("manageBookings"), true},
                                                             {QStringLiteral("rescheduleBookings"), true}}}};
}

// The doctor (linked to its receptionist), its login-index entries and the receptionist's
// staff account (linked to the doctor): the writes of one commit.
std::vector<FirestoreWrite> creationWrites(const ValueMap& doctorData, const QString& doctorEmail, const QString& doctorId,
                                           const QString& receptionistId, const QString& receptionistName,
                                           const QString& receptionistEmail, const QString& receptionistPhone)
{
    ValueMap doctor = doctorData;
    doctor.set(QStringLiteral("email"), doctorEmail);
    doctor.set(QStringLiteral("isActive"), true);
    doctor.set(QStringLiteral("linkedReceptionistId"), receptionistId);
    doctor.set(QStringLiteral("linkedReceptionistName"), receptionistName);
    std::vector<FirestoreWrite> writes;
    writes.push_back(FirestoreWrite::create(kDoctors, doctorId, doctor));
    const QString uid = storedText(doctorData, "customUID");
    for (const LoginIndexEntry& e : DoctorIndex::entries(uid, doctorEmail, storedText(doctorData, "phone"), doctorId))
        writes.push_back(FirestoreWrite::set(kLoginIndex, e.first, e.second));
    writes.push_back(FirestoreWrite::create(
        QStringLiteral("admins"), receptionistId,
        receptionistAccount(receptionistName, receptionistEmail, receptionistPhone, doctorId,
                            storedText(doctorData, "name"))));
    return writes;
}

} // namespace

Task<void> DoctorsController::ensureCustomUIDFree(QString customUID, QString token)
{
    ValueMap filter;
    filter.set(QStringLiteral("customUID"), customUID);
    const std::vector<ValueMap> taken = co_await FirestoreRest::queryCollection(kDoctors, token, filter, 1);
    if (!taken.empty())
        throw AppException(QStringLiteral("The doctor ID %1 has just been taken by another doctor. Nothing was created;"
                                          " go back and open the form again for a new ID.")
                               .arg(customUID));
}

Task<void> DoctorsController::createDoctorWithReceptionist(QString doctorEmail, ValueMap doctorData,
                                                           QString doctorPassword, QString receptionistEmail,
                                                           QString receptionistName, QString receptionistPassword,
                                                           QString receptionistPhone)
{
    // Everything is checked before the first account is made.
    const QString customUID = storedText(doctorData, "customUID");
    if (customUID.isEmpty()) throw AppException(QStringLiteral("The doctor ID has not arrived yet."));
    if (storedText(doctorData, "name").trimmed().isEmpty() || doctorEmail.isEmpty() || receptionistName.isEmpty()
        || receptionistEmail.isEmpty())
        throw AppException(QStringLiteral("Name and email of the doctor and of the receptionist are required."));
    if (doctorPassword.size() < 6 || receptionistPassword.size() < 6)
        throw AppException(QStringLiteral("Password must be at least 6 characters."));
    if (doctorEmail.compare(receptionistEmail, Qt::CaseInsensitive) == 0)
        throw AppException(QStringLiteral("The doctor and the receptionist need different login emails."));

    co_await ensureCustomUIDFree(customUID, co_await freshToken());

    std::vector<MadeAccount> made;
    std::exception_ptr failure;
    try {
        const MadeAccount doctor = madeAccount(co_await FirebaseAuthRest::createUser(doctorEmail, doctorPassword));
        made.push_back(doctor);
        if (doctor.localId.isEmpty()) throw AuthRestException(QStringLiteral("Account creation failed"));
        const MadeAccount receptionist =
            madeAccount(co_await FirebaseAuthRest::createUser(receptionistEmail, receptionistPassword));
        made.push_back(receptionist);
        if (receptionist.localId.isEmpty()) throw AuthRestException(QStringLiteral("Account creation failed"));
        // Checked again just before the writes: another creation may have taken it meanwhile.
        const QString token = co_await freshToken();
        co_await ensureCustomUIDFree(customUID, token);
        co_await FirestoreRest::commit(creationWrites(doctorData, doctorEmail, doctor.localId, receptionist.localId,
                                                      receptionistName, receptionistEmail, receptionistPhone),
                                       token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Undo the accounts, so that the same e-mails work on a retry.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (it->idToken.isEmpty()) continue;
            try {
                co_await FirebaseAuthRest::deleteAccount(it->idToken);
            } catch (...) {
                printWarning(QStringLiteral("Warning: Failed to delete the identity account of an unfinished doctor"
                                            " creation: ")
                             + ::errorText(std::current_exception()));
            }
        }
        std::rethrow_exception(failure);
    }
    co_await loadDoctors();
}
