/*
 * Loads, filters, edits and creates doctors in Firestore and maintains a login index, whose
 * entries name the doctor that an identifier or phone number belongs to. _planLoginIndex is the
 * common gate: it reads the present entries and returns either the writes or a refusal, and writes
 * nothing itself. Updates and creations consult it before they store a doctor, while
 * _writeLoginIndex plans and commits for updates and for the backfill. Updating, backfilling and
 * creating end by reloading the list that the observers see.
 */
#include "modules/doctors/doctors_controller.h"

#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "services/new_account.h"

#include <cstdio>

namespace {
const QString kDoctors = QStringLiteral("doctors");
const QString kLoginIndex = QStringLiteral("doctors_login_index");

ValueMap oneKey(const QString& key, Value value) { return ValueMap{{key, std::move(value)}}; }

QString storedText(const ValueMap& doc, const char* key)
{
    const Value& v = doc.get(QLatin1String(key));
    // A null value gives an empty string, so callers need just one isEmpty() test for an absent
    // value and a blank one.
    return v.isNull() ? QString() : v.text();
}

// "Dr. Name (DR0001)", or what of it is stored.
QString doctorLabel(const ValueMap& doctor)
{
    const QString name = storedText(doctor, "name").trimmed();
    const QString uid = storedText(doctor, "customUID").trimmed();
    // A record without a name or identifier still yields words that fit the refusal messages, as
    // in "already signs in another doctor".
    if (name.isEmpty()) return uid.isEmpty() ? QStringLiteral("another doctor") : uid;
    return uid.isEmpty() ? name : name + QStringLiteral(" (") + uid + u')';
}

void printWarning(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    // Without the flush a warning could sit in the buffer when stdout is a pipe or a file.
    std::fflush(stdout);
}
} // namespace

const QString DoctorsController::kLoadFailed = QStringLiteral("Could not load doctors.");

DoctorsController::DoctorsController() : auth(Registry::instance().find<AuthController>()) {}

void DoctorsController::onInit() { scope.launch(loadDoctors()); }

Task<QString> DoctorsController::freshToken()
{
    // `auth` comes from the registry and is treated as possibly null. Throwing here gives each
    // operation that starts with freshToken() the same error.
    if (!auth) throw AppException(QStringLiteral("Not signed in."));
    co_await auth->ensureFreshToken();
    // Read after the refresh has finished, so the caller gets the token that the refresh left in
    // place.
    co_return auth->token();
}

Task<void> DoctorsController::loadDoctors()
{
    // Loads can overlap, because the start, a save, a backfill and a creation each begin one. Just
    // the newest may change the shared state. If load 7 is still waiting when load 8 begins, the
    // late reply of 7 fails isLatest and touches neither the list, the error nor the loading flag.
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
                // The inner try keeps one malformed record from losing the whole list. Such
                // records are counted and reported together in a single notice once the readable
                // ones have been published.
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
        // Failures, including a missing sign-in, end here as text for the page and do not leave
        // the coroutine. A save that awaits this reload is therefore not reported as failed when
        // just the reload fails. The leading :: selects the free function, since the plain name
        // means the member that is being set.
        if (loads_.isLatest(serial)) errorText.set(kLoadFailed + QLatin1Char(' ') + ::errorText(std::current_exception()));
    }
    if (loads_.isLatest(serial)) isLoading.set(false);
}

QList<DoctorModel> DoctorsController::filteredDoctors() const
{
    if (searchText().trimmed().isEmpty()) return doctors();
    // Both sides are put in lower case and compared as substrings, so "car" finds the specialty
    // "Cardiology".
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
    // This key is neither a phone, an identifier nor an e-mail, so updateDoctor skips both of its
    // login-index steps and goes straight to the write and the reload.
    co_await updateDoctor(std::move(id), oneKey(QStringLiteral("isActive"), value));
}

// The parameters are values because the coroutine is suspended several times, and a reference
// could outlive the caller's temporary.
Task<void> DoctorsController::updateDoctor(QString id, ValueMap data)
{
    const QString token = co_await freshToken();
    if (data.contains(QStringLiteral("phone")) || data.contains(QStringLiteral("customUID"))) {
        // A phone or ID that already signs in another doctor is refused before anything is written.
        if (const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kDoctors, id, token)) {
            // The change is laid over the stored record, so the plan covers the values as they
            // will be after the save. When only the phone changes, the stored identifier is
            // checked along with the new number.
            ValueMap after = *stored;
            for (const auto& [key, value] : data) after.set(key, value);
            // Only the refusal of this plan is used. Its writes are dropped, and _writeLoginIndex
            // makes a new plan once the doctor has been saved.
            const LoginIndexPlan plan = co_await _planLoginIndex(storedText(after, "customUID"), storedText(after, "email"),
                                                                 storedText(after, "phone"), id, token);
            if (!plan.refusal.isEmpty()) throw AppException(plan.refusal + QStringLiteral(" Nothing was saved."));
        }
    }
    co_await FirestoreRest::updateDocument(kDoctors, id, data, token);
    if (data.contains(QStringLiteral("phone")) || data.contains(QStringLiteral("customUID"))
        || data.contains(QStringLiteral("email"))) {
        // The doctor is already saved at this point, so a failure to read it back or to write the
        // index is printed as a warning and not thrown. If the read fails, `stored` stays empty
        // and the index step is skipped.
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

// Reports failure by returning false and does not throw. `refusal`, when given, is filled only if
// an entry belongs to another doctor; a failed request also returns false but leaves it empty. The
// backfill relies on that difference.
Task<bool> DoctorsController::_writeLoginIndex(QString customUID, QString email, QString phone, QString doctorUid,
                                               QString* refusal)
{
    try {
        // Takes the current token without refreshing it, because both callers have already awaited
        // freshToken().
        const QString token = auth ? auth->token() : QString();
        LoginIndexPlan plan = co_await _planLoginIndex(customUID, email, phone, doctorUid, token);
        if (!plan.refusal.isEmpty()) {
            if (refusal) *refusal = plan.refusal;
            // Thrown to reach the handler below, so that a refusal is logged in the same way as a
            // failed request.
            throw AppException(plan.refusal);
        }
        // A plan without writes counts as success, and no empty commit is sent.
        if (!plan.writes.empty()) co_await FirestoreRest::commit(std::move(plan.writes), token);
    } catch (...) {
        printWarning(QStringLiteral("Warning: Failed to create login index for doctor: ")
                     + ::errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

// The identifier is computed from those in use and is not reserved. Two forms open at the same
// time can receive the same one, which is why the creation checks it again, both before making
// accounts and just before its writes.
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
        // A record that yields no index entries has nothing to write and is counted apart from the
        // failures.
        if (DoctorIndex::entries(storedText(doc, "customUID"), storedText(doc, "email"), storedText(doc, "phone"), id)
                .empty()) {
            ++result.unindexable;
            continue;
        }
        QString refusal;
        // Records are handled one after another, so an entry written for an earlier doctor is seen
        // by a later one. If two doctors share a phone that has no entry yet, the first gets it
        // and the second is refused.
        const bool ok = co_await _writeLoginIndex(storedText(doc, "customUID"), storedText(doc, "email"),
                                                  storedText(doc, "phone"), id, &refusal);
        // The counts need not add up to the total. With 10 records, of which one has no entries,
        // one is refused and one meets a failed request, the result is 7 indexed, 1 unindexable
        // and 1 refused; the last shows only as the difference.
        if (ok) ++result.indexed;
        if (!refusal.isEmpty()) result.refused << doctorLabel(doc) + QStringLiteral(": ") + refusal;
    }
    co_await loadDoctors();
    co_return result;
}

namespace {

// An identity account made by the creation: its id and its own token (to delete it again).
struct MadeAccount {
    QString localId, idToken, email;
};

MadeAccount madeAccount(const ValueMap& reply, const QString& email)
{
    const Value& id = reply.get(QStringLiteral("localId"));
    const Value& token = reply.get(QStringLiteral("idToken"));
    // A missing or non-string id becomes an empty string, which the creation treats as a failed
    // account.
    MadeAccount made{id.isString() ? id.toString() : QString(), token.isString() ? token.toString() : QString(), email};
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
                                           const QString& receptionistEmail, const QString& receptionistPhone,
                                           std::vector<FirestoreWrite> indexWrites)
{
    ValueMap doctor = doctorData;
    // These four values are known only to the creation and are set on a copy of the form's map.
    doctor.set(QStringLiteral("email"), doctorEmail);
    doctor.set(QStringLiteral("isActive"), true);
    doctor.set(QStringLiteral("linkedReceptionistId"), receptionistId);
    doctor.set(QStringLiteral("linkedReceptionistName"), receptionistName);
    std::vector<FirestoreWrite> writes;
    // The documents use the ids of the new accounts as their own ids. Sending them in one
    // Firestore commit means that they are stored together or not at all, so no doctor is left
    // without its receptionist or its login entries.
    writes.push_back(FirestoreWrite::create(kDoctors, doctorId, doctor));
    for (FirestoreWrite& w : indexWrites) writes.push_back(std::move(w));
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
    // One match is enough to refuse, hence the limit of 1.
    const std::vector<ValueMap> taken = co_await FirestoreRest::queryCollection(kDoctors, token, filter, 1);
    if (!taken.empty())
        throw AppException(QStringLiteral("The doctor ID %1 has just been taken by another doctor. Nothing was created;"
                                          " go back and open the form again for a new ID.")
                               .arg(customUID));
}

// Each entry has one of three outcomes. An absent entry is created; one without an owner, owned by
// this doctor or left by a deleted doctor is overwritten; one owned by another existing doctor
// ends the plan with a refusal. Check `refusal` before using `writes`, because a refused plan can
// still hold the writes collected for earlier entries.
Task<DoctorsController::LoginIndexPlan> DoctorsController::_planLoginIndex(QString customUID, QString email,
                                                                             QString phone, QString doctorUid,
                                                                             QString token)
{
    LoginIndexPlan plan;
    const std::vector<LoginIndexEntry> entries = DoctorIndex::entries(customUID, email, phone, doctorUid);
    for (const LoginIndexEntry& entry : entries) {
        const std::optional<StoredDocument> stored = co_await FirestoreRest::readDocument(kLoginIndex, entry.first, token);
        if (!stored) {
            plan.writes.push_back(FirestoreWrite::create(kLoginIndex, entry.first, entry.second));
            continue;
        }
        // An entry never moves to another doctor; one that names a doctor who is gone may.
        const QString owner = storedText(stored->fields, "doctorUid");
        // The first check of a creation passes an empty doctorUid, as there is no account yet. Any
        // recorded owner then counts as another doctor.
        if (!owner.isEmpty() && owner != doctorUid) {
            const std::optional<ValueMap> other = co_await FirestoreRest::getDocument(kDoctors, owner, token);
            if (other) {
                const bool byPhone = entry.first.startsWith(QLatin1String("phone_"));
                // The prefix "phone_" is six characters long, so mid(6) leaves the bare number for
                // the message: "phone_98765" is shown as "98765". Identifier entries are shown as
                // they are.
                plan.refusal = (byPhone ? QStringLiteral("The phone number %1 already signs in %2.")
                                        : QStringLiteral("The doctor ID %1 already signs in %2."))
                                   .arg(byPhone ? entry.first.mid(6) : entry.first, doctorLabel(*other));
                co_return plan;
            }
        }
        // The overwrite is tied to the update time just read. If someone changes the entry between
        // this read and the commit, the commit fails and the newer entry is kept.
        plan.writes.push_back(FirestoreWrite::set(kLoginIndex, entry.first, entry.second).unchangedSince(stored->updateTime));
    }
    co_return plan;
}

Task<void> DoctorsController::ensureEmailFree(QString email, QString token)
{
    ValueMap filter;
    filter.set(QStringLiteral("email"), email);
    // A single record is enough, and it also supplies the name for the message.
    const std::vector<ValueMap> taken = co_await FirestoreRest::queryCollection(kDoctors, token, filter, 1);
    if (!taken.empty())
        throw AppException(QStringLiteral("The e-mail %1 already signs in %2. Nothing was created.").arg(email, doctorLabel(taken.front())));
}

// Runs in stages: test the input, check the store, make both accounts, check the store again, then
// commit the documents. Accounts and documents cannot share one transaction, so a failure after
// the first account has been made leads to the undo at the end. Failures in the first two stages
// are thrown directly, as there is nothing to undo yet.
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
    // Firebase refuses passwords shorter than six characters. Testing both here avoids making the
    // doctor's account only to have the receptionist's password rejected.
    if (doctorPassword.size() < 6 || receptionistPassword.size() < 6)
        throw AppException(QStringLiteral("Password must be at least 6 characters."));
    if (doctorEmail.compare(receptionistEmail, Qt::CaseInsensitive) == 0)
        throw AppException(QStringLiteral("The doctor and the receptionist need different login emails."));

    {
        const QString token = co_await freshToken();
        co_await ensureCustomUIDFree(customUID, token);
        co_await ensureEmailFree(doctorEmail, token);
        // Made without a doctor id and used only for its refusal; the writes come from the second
        // plan below.
        const LoginIndexPlan plan =
            co_await _planLoginIndex(customUID, doctorEmail, storedText(doctorData, "phone"), QString(), token);
        if (!plan.refusal.isEmpty()) throw AppException(plan.refusal + QStringLiteral(" Nothing was created."));
    }

    // Filled as the accounts are made, so it holds none, one or two of them when something fails.
    std::vector<MadeAccount> made;
    std::exception_ptr failure;
    bool preconditionFailed = false;
    try {
        const MadeAccount doctor = madeAccount(co_await FirebaseAuthRest::createUser(doctorEmail, doctorPassword), doctorEmail);
        // Recorded before the id is tested, so that a reply without an id is still passed to the
        // undo.
        made.push_back(doctor);
        if (doctor.localId.isEmpty()) throw AuthRestException(QStringLiteral("Account creation failed"));
        const MadeAccount receptionist =
            madeAccount(co_await FirebaseAuthRest::createUser(receptionistEmail, receptionistPassword), receptionistEmail);
        made.push_back(receptionist);
        if (receptionist.localId.isEmpty()) throw AuthRestException(QStringLiteral("Account creation failed"));
        // Checked again just before the writes: another creation may have taken it meanwhile.
        const QString token = co_await freshToken();
        co_await ensureCustomUIDFree(customUID, token);
        // Planned anew because the entries must carry the real doctor id, and because the update
        // times that guard the overwrites should be read as close to the commit as possible.
        LoginIndexPlan plan =
            co_await _planLoginIndex(customUID, doctorEmail, storedText(doctorData, "phone"), doctor.localId, token);
        if (!plan.refusal.isEmpty()) throw AppException(plan.refusal + QStringLiteral(" Nothing was created."));
        // The index entries are created only where none is (or changed only as read): a console
        // that stores the same ID or phone first makes this commit fail as a whole.
        try {
            co_await FirestoreRest::commit(creationWrites(doctorData, doctorEmail, doctor.localId, receptionist.localId,
                                                          receptionistName, receptionistEmail, receptionistPhone,
                                                          std::move(plan.writes)),
                                           token);
        } catch (const FirestoreRestException& e) {
            if (!e.preconditionFailed()) throw;
            // C++ does not allow co_await inside a catch handler. The handler therefore only sets
            // this flag, and the reads that find the cause follow after it. Other failures of the
            // commit are rethrown to the outer handler.
            preconditionFailed = true;
        }
        if (preconditionFailed) {
            // Say what was taken meanwhile.
            co_await ensureCustomUIDFree(customUID, token);
            // Planning again shows who holds the phone or identifier now. If no owner turns up,
            // the message falls back to the general wording.
            const LoginIndexPlan again =
                co_await _planLoginIndex(customUID, doctorEmail, storedText(doctorData, "phone"), doctor.localId, token);
            throw AppException((again.refusal.isEmpty()
                                    ? QStringLiteral("The doctor ID or phone number was just taken by another doctor.")
                                    : again.refusal)
                               + QStringLiteral(" Nothing was created."));
        }
    } catch (...) {
        // Kept for later because the undo has to be awaited, which is not possible inside this
        // handler.
        failure = std::current_exception();
    }
    // Undo the accounts, so that the same e-mails work on a retry.
    if (failure) {
        // Each account is passed with its own token, which is what allows it to be deleted again.
        // If the receptionist's account could not be made, the list holds just the doctor's.
        std::vector<NewAccount> accounts;
        for (const MadeAccount& m : made) accounts.push_back({m.email, m.idToken});
        co_await undoNewAccounts(std::move(accounts), failure);
    }
    co_await loadDoctors();
}
