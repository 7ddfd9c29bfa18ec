#include "modules/doctors/doctors_controller.h"

#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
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
        const bool ok = co_await _writeLoginIndex(storedText(doc, "customUID"), storedText(doc, "email"),
                                                  storedText(doc, "phone"), doc.get(QStringLiteral("id")).text());
        if (ok) ++result.indexed;
    }
    co_await loadDoctors();
    co_return result;
}

Task<void> DoctorsController::createDoctorWithReceptionist(QString, ValueMap, QString, QString, QString, QString, QString)
{
    throw AppException(QStringLiteral("not yet"));
    co_return;
}
