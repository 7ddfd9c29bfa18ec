// The four flows that make sign-in accounts and then write their records, when the write's
// reply is lost, when it is refused and the accounts cannot be deleted, and when nothing can be
// read back: the accounts stay exactly when the records may be stored, and the failure names
// the accounts that are left. Then doctors' identifiers and login-index entries with two consoles
// at once and with a phone that already signs in another doctor.

#include "ambulance_support.h"

#include "modules/admin_users/admin_users_controller.h"
#include "modules/ambulances/ambulances_controller.h"
#include "modules/doctors/doctors_controller.h"
#include "modules/receptionists/receptionists_controller.h"

namespace {

const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");

class NewAccounts : public AmbulanceTest {
protected:
    void SetUp() override
    {
        AmbulanceTest::SetUp();
        signIn("admin@miravonte.in");
    }
};

struct Flow {
    const char* name;
    QString writePath;  // where the records are written
    int writesBefore;   // writes to that path before the records' own (an identifier counter)
    QString readPath;   // where the read-back of the records starts failing
    QString collection; // the record named by the first account's id
    std::function<Task<void>(int n, QStringList emails)> run;
    int accounts;
};

Task<void> createDoctor(DoctorsController* c, int n, QStringList emails)
{
    ValueMap doctor{{"customUID", QStringLiteral("DR%1").arg(900 + n)},
                    {"name", QStringLiteral("Dr. Test %1").arg(n)},
                    {"phone", ""},
                    {"availableSlots", ValueList{}},
                    {"breakTimes", ValueList{}}};
    co_await c->createDoctorWithReceptionist(emails[0], doctor, "secret1", emails[1], "Front Desk", "secret2", "");
}

TEST_F(NewAccounts, AccountsStayExactlyWhenTheRecordsMayBeStored)
{
    DoctorsController doctors;
    ReceptionistsController receptionists;
    AmbulancesController ambulances;
    AdminUsersController admins;
    const Flow kFlows[] = {
        {"doctor with receptionist", ":commit", 0, "/doctors/", "doctors",
         [&](int n, QStringList emails) { return createDoctor(&doctors, n, emails); }, 2},
        {"receptionist", ":commit", 0, "/admins/", "admins",
         [&](int, QStringList emails) {
             return receptionists.createReceptionist(emails[0], std::nullopt, "Front Desk", "secret2", "");
         }, 1},
        {"driver", ":commit", 1, "/drivers/", "drivers",
         [&](int, QStringList emails) {
             return ambulances.createDriver({emails[0], std::nullopt, std::nullopt, "Ravi Kumar", "secret3", "98450 11223"});
         }, 1},
        {"staff account", "/admins/", 0, "/admins/", "admins",
         [&](int, QStringList emails) {
             return admins.createAdmin("Nisha Rao", emails[0], "", "secret4", "manager", AdminPermissions{});
         }, 1},
    };
    using Fault = emu::Emulator::Fault;
    enum class Outcome { ReplyLost, RefusedAndUndoFails, Unknown };
    struct Case {
        Outcome outcome;
        bool stored;        // the records are there afterwards
        bool accountsKept;  // the sign-in accounts are there afterwards
        QString failure;    // "" for success; else a text the failure holds, before the e-mails
    };
    const Case cases[] = {
        {Outcome::ReplyLost, true, true, {}},
        {Outcome::RefusedAndUndoFails, false, true,
         "These sign-in accounts could not be removed again and must be removed: "},
        {Outcome::Unknown, false, true, "If nothing was saved, these sign-in accounts are left and must be removed: "},
    };
    int n = 0;
    for (const Flow& flow : kFlows) {
        for (const Case& c : cases) {
            ++n;
            QStringList emails;
            for (int i = 0; i < flow.accounts; ++i) emails << QStringLiteral("new%1.%2@miravonte.in").arg(n).arg(i);
            const QString where = QStringLiteral("%1, case %2").arg(flow.name).arg(int(c.outcome));
            Fault write = c.outcome == Outcome::ReplyLost ? Fault::appliedThenDropped(1)
                          : c.outcome == Outcome::RefusedAndUndoFails ? Fault(403, 0, {}, 1)
                                                                      : Fault(0, 0, {}, 1);
            write.after = flow.writesBefore;
            emulator().setFault(kDocs + flow.writePath, write);
            if (c.outcome == Outcome::RefusedAndUndoFails) emulator().setFault("/v1/accounts:delete", Fault(503));
            if (c.outcome == Outcome::Unknown) emulator().setFault(kDocs + flow.readPath, Fault(0));

            QString text = QStringLiteral("<no failure>");
            try {
                waitFor(flow.run(n, emails));
            } catch (const AppException& e) {
                text = e.text();
            }
            emulator().clearFaults();

            if (c.failure.isEmpty()) {
                EXPECT_EQ(text, "<no failure>") << where.toStdString();
            } else {
                EXPECT_TRUE(text.contains(c.failure + emails.join(", ") + '.')) << where.toStdString() << ": "
                                                                                 << text.toStdString();
            }
            const auto first = emulator().account(emails[0]);
            for (const QString& e : emails)
                EXPECT_EQ(emulator().account(e).has_value(), c.accountsKept) << where.toStdString() << " " << e.toStdString();
            EXPECT_EQ(first && emulator().document(flow.collection, first->localId).has_value(), c.stored)
                << where.toStdString();
        }
    }
}

Task<void> createDoctorInto(DoctorsController* c, QString email, QString phone, QString* failure)
{
    ValueMap doctor{{"customUID", "DR0006"}, {"name", "Dr. Asha Rao"}, {"phone", phone},
                    {"availableSlots", ValueList{}}, {"breakTimes", ValueList{}}};
    try {
        co_await c->createDoctorWithReceptionist(email, doctor, "secret1", "desk." + email, "Front Desk", "secret2", "");
    } catch (const AppException& e) {
        *failure = e.text();
    }
}

QString indexOwner(emu::Emulator& e, const QString& key)
{
    const auto entry = e.document("doctors_login_index", key);
    return entry ? entry->value("doctorUid").toObject().value("stringValue").toString() : QString();
}

// Two consoles create a doctor with the same new identifier at once; their writes arrive late,
// after both checked that the identifier was free.
TEST_F(NewAccounts, TwoConsolesCreatingTheSameDoctorIdStoreOneDoctor)
{
    DoctorsController first, second;
    emulator().setFault(kDocs + ":commit", emu::Emulator::Fault(200, 150, {}, -1, true));
    QString failure1, failure2;
    bool done1 = false, done2 = false;
    auto t1 = createDoctorInto(&first, "asha.one@miravonte.in", "", &failure1);
    auto t2 = createDoctorInto(&second, "asha.two@miravonte.in", "", &failure2);
    t1.start([&] { done1 = true; });
    t2.start([&] { done2 = true; });
    ASSERT_TRUE(waitUntil([&] { return done1 && done2; }));
    emulator().clearFaults();

    ASSERT_TRUE(failure1.isEmpty() != failure2.isEmpty()) << failure1.toStdString() << " / " << failure2.toStdString();
    const QString loser = failure1.isEmpty() ? "asha.two@miravonte.in" : "asha.one@miravonte.in";
    const QString winner = failure1.isEmpty() ? "asha.one@miravonte.in" : "asha.two@miravonte.in";
    EXPECT_TRUE((failure1 + failure2).contains("The doctor ID DR0006 has just been taken by another doctor."))
        << (failure1 + failure2).toStdString();
    EXPECT_FALSE(emulator().account(loser));
    EXPECT_FALSE(emulator().account("desk." + loser));
    EXPECT_EQ(query("doctors", ValueMap{{"customUID", "DR0006"}}).size(), 1u);
    EXPECT_EQ(indexOwner(emulator(), "DR0006"), emulator().account(winner)->localId);
}

// A phone that signs in one doctor never moves to another: creation, an edit and the backfill
// are refused, naming the doctor it signs in.
TEST_F(NewAccounts, ALoginPhoneNeverMovesToAnotherDoctor)
{
    const QString rajesh = "Dr. Rajesh Iyer (DR0001)";
    const QString taken = "The phone number 9845012345 already signs in " + rajesh + '.';
    DoctorsController c;

    QString failure;
    waitFor(createDoctorInto(&c, "asha.rao@miravonte.in", "+91 98450 12345", &failure));
    EXPECT_EQ(failure, taken + " Nothing was created.");
    EXPECT_FALSE(emulator().account("asha.rao@miravonte.in")) << "refused before any account is made";

    EXPECT_EQ(failureOf<AppException>(c.updateDoctor("doc_meera_deshpande", ValueMap{{"phone", "98450-12345"}})),
              taken + " Nothing was saved.");
    EXPECT_EQ(stored("doctors", "doc_meera_deshpande")->get("phone").toString(), "9822034567");

    emulator().putDocument("doctors", "doc_copy", {{"name", QJsonObject{{"stringValue", "Dr. Copy"}}},
                                                  {"customUID", QJsonObject{{"stringValue", "DR0042"}}},
                                                  {"phone", QJsonObject{{"stringValue", "9845012345"}}}});
    const auto result = waitFor(c.backfillLoginIndex());
    EXPECT_EQ(result.refused, QStringList{"Dr. Copy (DR0042): " + taken});
    EXPECT_FALSE(emulator().document("doctors_login_index", "DR0042")) << "nothing of a refused doctor is written";

    EXPECT_EQ(indexOwner(emulator(), "phone_9845012345"), "doc_rajesh_iyer");
    EXPECT_EQ(indexOwner(emulator(), "DR0001"), "doc_rajesh_iyer");
}

} // namespace
