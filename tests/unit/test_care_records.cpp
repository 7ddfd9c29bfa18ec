// Appointment and doctor records: reading stored values, display texts, the appointment
// updates, the login-index entries, the next doctor identifier and the doctor form's numbers.

#include "core/errors.h"
#include "models/admin_booking_model.h"
#include "models/doctor_model.h"
#include "modules/doctors/doctor_form.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Checks how appointment and doctor records are built from loosely typed stored maps, and which
// texts, update maps and login-index entries come out of them. The tests share no state and mostly
// run tables of cases, naming the failing row through a trace or message. Lists of written keys
// are compared whole, so adding, dropping or reordering a field shows up here. For the doctor form
// the order of calls matters: the typed texts are first checked and turned into numbers, and the
// maps are then built from the texts and those numbers.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()); }

} // namespace

TEST(AdminBookingModel, DefaultsOfAnEmptyDocument)
{
    const AdminBookingModel b = AdminBookingModel::fromMap({}, QStringLiteral("bk1"));
    EXPECT_EQ(b.id, "bk1");
    EXPECT_EQ(b.patientName, "Unknown");
    // Taken from the default name "Unknown", not from a separate default.
    EXPECT_EQ(b.initials(), "U");
    EXPECT_EQ(b.status, "pending");
    EXPECT_EQ(b.timeSlot, std::nullopt);
    EXPECT_FALSE(b.hasDate());
    EXPECT_EQ(b.dateText(), "—");
    EXPECT_EQ(b.timeText(), "");
    EXPECT_EQ(b.feeText(), "₹0");
    EXPECT_FALSE(b.hasNote());
    // The default status "pending" flows on into the actions, so a document without a status can
    // still be confirmed or cancelled.
    EXPECT_EQ(bookingActionsFor(b.status), (QList<BookingAction>{BookingAction::Confirm, BookingAction::Cancel}));
}

// The date is the booking's local day, whatever form it was stored in.
TEST(AdminBookingModel, DateIsShownAsItsLocalDay)
{
    // In a zone ahead of UTC this instant lies on the day before: at +5:30 it is 18:30 UTC on 6
    // December. The text is right only if the value is turned back into local time first.
    const QDateTime localMidnight = QDate(2026, 12, 7).startOfDay();
    struct Case {
        Value stored;
        QString text;
    };
    // Unreadable text, a plain number and a null all end as "no date" and show the dash; 20261207
    // is not taken apart into year, month and day.
    const Case cases[] = {
        {localMidnight.toUTC(), "7 Dec 2026"},                 // a reschedule's write, read back as UTC
        {Value(QStringLiteral("2026-12-07")), "7 Dec 2026"},   // date-only text: local midnight
        {Value(QStringLiteral("2026-12-07T23:30:00")), "7 Dec 2026"}, // local text without a zone
        {Value(QStringLiteral("7th of December")), "—"},
        {Value(20261207), "—"},
        {Value(), "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.text().toStdString());
        EXPECT_EQ(AdminBookingModel::fromMap({{"date", c.stored}}, "x").dateText(), c.text);
    }
    // Compared as an instant rather than as text, because the local day depends on the machine's
    // zone: at +14:00, 10:00 UTC is already 8 December.
    const AdminBookingModel zoned = AdminBookingModel::fromMap({{"date", "2026-12-07T10:00:00Z"}}, "x");
    EXPECT_EQ(zoned.date, utc(2026, 12, 7, 10));
}

TEST(AdminBookingModel, DisplayTexts)
{
    struct Case {
        ValueMap map;
        QString initials, fee, type;
    };
    // A fee counts only when it is stored as a number, so the text "800" and the boolean both show
    // ₹0, and 1250.5 rounds up to ₹1251. A name stored as 42 is read as text and gives the initial
    // "4". A blank name is not replaced by "Unknown" and gives "?".
    const Case cases[] = {
        {{{"patientName", "Aarav Sharma"}, {"consultationFee", 500}, {"appointmentType", "video_consultation"}},
         "AS", "₹500", "video consultation"},
        {{{"patientName", "  lakshmi   narayan iyer "}, {"consultationFee", 500.0}, {"appointmentType", "in_clinic"}},
         "LN", "₹500", "in clinic"},
        {{{"patientName", "   "}, {"consultationFee", "800"}}, "?", "₹0", ""},
        {{{"patientName", "Kabir"}, {"consultationFee", 1250.5}}, "K", "₹1251", ""},
        {{{"patientName", 42}, {"consultationFee", true}}, "4", "₹0", ""},
    };
    for (const Case& c : cases) {
        const AdminBookingModel b = AdminBookingModel::fromMap(c.map, "x");
        SCOPED_TRACE(b.patientName.toStdString());
        EXPECT_EQ(b.initials(), c.initials);
        EXPECT_EQ(b.feeText(), c.fee);
        EXPECT_EQ(b.typeText(), c.type);
    }
}

TEST(AdminBookingModel, ActionsByStatus)
{
    using A = BookingAction;
    EXPECT_EQ(bookingActionsFor("pending"), (QList<A>{A::Confirm, A::Cancel}));
    EXPECT_EQ(bookingActionsFor("confirmed"), (QList<A>{A::Reschedule, A::Cancel}));
    // Finished states offer no action, and neither does a status that differs only in case.
    for (const char* s : {"completed", "cancelled", "no_show", "Pending", ""})
        EXPECT_TRUE(bookingActionsFor(s).isEmpty()) << s;
}

// A search matches the patient's name, the doctor's where asked, or the id, case-blind; the
// status chip must match exactly.
TEST(BookingFilter, WhatASearchMatches)
{
    ValueMap doc;
    doc.set(QStringLiteral("patientName"), QStringLiteral("Ravi KUMAR"));
    doc.set(QStringLiteral("doctorName"), QStringLiteral("Dr. Élise Varga"));
    doc.set(QStringLiteral("status"), QStringLiteral("pending"));
    const AdminBookingModel b = AdminBookingModel::fromMap(doc, QStringLiteral("BK_apt_0042"));
    // The search is trimmed and matched as one piece of text: "vi ku" spans the gap between the
    // two names, but "ravik" does not match because the blank counts. Case is folded for accented
    // letters as well, yet accents are kept, so "dr. e" does not find "Dr. É". The doctor's name
    // takes part only when the flag is set.
    const struct {
        const char* status;
        const char* search;
        bool searchDoctor, accepted;
    } cases[] = {
        {"all", "", false, true},         {"all", "kumar", false, true},    {"all", "  vi ku ", false, true},
        {"all", "RAVI", false, true},     {"all", "ravik", false, false},   {"all", "bk_apt_004", false, true},
        {"all", "élise", true, true},     {"all", "ÉLISE", true, true},     {"all", "élise", false, false},
        {"all", "varga", true, true},     {"all", "dr. e", true, false},    {"all", "kumarx", true, false},
        {"pending", "ravi", false, true}, {"confirmed", "", false, false},  {"Pending", "", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookingFilter(QString::fromUtf8(c.status), QString::fromUtf8(c.search), c.searchDoctor, std::nullopt,
                                std::nullopt)
                      .accepts(b),
                  c.accepted)
            << c.status << " / " << c.search << " / " << c.searchDoctor;
}

TEST(AppointmentUpdate, MapsInSentOrder)
{
    EXPECT_EQ(AppointmentUpdate::confirm().keys(), QStringList({"status"}));
    const ValueMap cancel = AppointmentUpdate::cancel("Emergency", QDateTime(QDate(2026, 12, 7), QTime(18, 5, 12)));
    EXPECT_EQ(cancel.keys(), QStringList({"status", "cancelReason", "cancelledAt"}));
    EXPECT_EQ(cancel.get("status").toString(), "cancelled");
    // Local text without a zone; the milliseconds are written even when they are zero.
    EXPECT_EQ(cancel.get("cancelledAt").toString(), "2026-12-07T18:05:12.000");
    // Without a reason the cancellation time is left out as well, and only the status is sent.
    EXPECT_EQ(AppointmentUpdate::cancel("", QDateTime::currentDateTime()).keys(), QStringList({"status"}));

    const ValueMap moved = AppointmentUpdate::reschedule(QDate(2026, 12, 9), "9:00 AM");
    EXPECT_EQ(moved.keys(), QStringList({"date", "timeSlot", "status"}));
    // The date goes out as the instant at which the local day starts; the time of day travels
    // separately in timeSlot.
    EXPECT_EQ(moved.get("date").toInstant(), QDate(2026, 12, 9).startOfDay());
    // Turns the instant into UTC before reading it back, to prove that the local day survives that
    // change of form.
    EXPECT_EQ(AdminBookingModel::fromMap({{"date", moved.get("date").toInstant().toUTC()}}, "x").localDate(),
              QDate(2026, 12, 9));
    EXPECT_EQ(moved.get("status").toString(), "confirmed");
}

TEST(CancelReason, TypedTextWinsOverTheChip)
{
    EXPECT_EQ(chosenCancelReason("  Fever ", "Emergency"), "Fever");
    // Text made only of blanks counts as not typed, so the chip applies.
    EXPECT_EQ(chosenCancelReason("   ", "Emergency"), "Emergency");
    EXPECT_EQ(chosenCancelReason("", ""), "");
}

TEST(DoctorModel, ReadsStoredValues)
{
    const DoctorModel empty = DoctorModel::fromMap({}, "d1");
    EXPECT_EQ(empty.country, "India");
    EXPECT_TRUE(empty.isActive);
    EXPECT_FALSE(empty.isOnLeave);
    EXPECT_EQ(empty.portalFeeOverride, std::nullopt);
    EXPECT_EQ(empty.linkedReceptionistName, std::nullopt);

    struct Case {
        Value stored;
        std::int64_t experience;
    };
    // Whole numbers are accepted as an integer, a real or numeric text. 7.5 becomes 0 rather than
    // being cut to 7, and "12 years" becomes 0 rather than 12.
    for (const Case& c : {Case{12, 12}, Case{7.0, 7}, Case{7.5, 0}, Case{"12", 12}, Case{"12 years", 0}, Case{Value(), 0}})
        EXPECT_EQ(DoctorModel::fromMap({{"experience", c.stored}}, "d").experience, c.experience) << c.stored.text().toStdString();

    // The two amounts follow different rules: the fee is parsed from text, giving 450.5, while the
    // override accepts only a stored number, so "50" is dropped.
    const DoctorModel d = DoctorModel::fromMap({{"consultationFee", "450.5"}, {"portalFeeOverride", "50"},
                                                {"isActive", "false"}, {"isOnLeave", "true"}, {"country", Value()},
                                                {"linkedReceptionistName", ""}, {"customUID", 7}},
                                               "d");
    EXPECT_EQ(d.consultationFee, 450.5);
    EXPECT_EQ(d.portalFeeOverride, std::nullopt);
    // The text "false" is not a boolean, so the default true remains; only a real false switches
    // the doctor off, as checked further down.
    EXPECT_TRUE(d.isActive);
    EXPECT_FALSE(d.isOnLeave);
    EXPECT_EQ(d.country, "India");
    // An empty name stays present, unlike the missing key above, which gives nullopt.
    EXPECT_EQ(d.linkedReceptionistName, QString());
    EXPECT_EQ(d.customUID, "7");
    EXPECT_FALSE(DoctorModel::fromMap({{"isActive", false}}, "d").isActive);
    EXPECT_EQ(DoctorModel::fromMap({{"portalFeeOverride", 39}}, "d").portalFeeOverride, 39.0);
}

TEST(DoctorModel, SlotThatIsNotTextFailsTheRecord)
{
    EXPECT_EQ(DoctorModel::fromMap({{"availableSlots", ValueList{"9:00 AM", "9:30 AM"}}}, "d").availableSlots,
              QStringList({"9:00 AM", "9:30 AM"}));
    // A value that is not a list at all reads as an empty list. Only a list with a wrong element,
    // as on the next line, makes the whole record fail.
    EXPECT_TRUE(DoctorModel::fromMap({{"breakTimes", "1 PM"}}, "d").breakTimes.isEmpty());
    EXPECT_THROW(DoctorModel::fromMap({{"availableSlots", ValueList{"9:00 AM", 930}}}, "d"), FormatException);
}

TEST(DoctorIndex, EntriesByIdentifierAndPhone)
{
    struct Case {
        QString uid, phone;
        QStringList ids;
        QString storedPhone; // of the identifier entry
    };
    // Identifiers are trimmed and put in capitals. A phone entry needs ten digits once punctuation
    // is removed and a leading 91 is dropped from twelve. With 0 in front of eleven digits, or 92
    // in front of twelve, there is no phone entry, and the identifier entry keeps the digits in
    // full.
    const Case cases[] = {
        {"DR0007", "9845012345", {"DR0007", "phone_9845012345"}, "9845012345"},
        {" dr0007 ", "+91 98450-12345", {"DR0007", "phone_9845012345"}, "9845012345"},
        {"DR0007", "919845012345", {"DR0007", "phone_9845012345"}, "9845012345"},
        {"DR0007", "09845012345", {"DR0007"}, "09845012345"},
        {"DR0007", "929845012345", {"DR0007"}, "929845012345"},
        {"DR0007", "", {"DR0007"}, ""},
        {"", "98450 12345", {"phone_9845012345"}, ""},
        {"", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.uid + "|" + c.phone).toStdString());
        const auto entries = DoctorIndex::entries(c.uid, " doc@x.in ", c.phone, "uid1");
        QStringList ids;
        for (const auto& e : entries) ids.append(e.first);
        // The order is checked too: the identifier entry comes before the phone entry.
        EXPECT_EQ(ids, c.ids);
        for (const auto& [id, data] : entries) {
            EXPECT_EQ(data.get("email").toString(), "doc@x.in");
            EXPECT_EQ(data.get("doctorUid").toString(), "uid1");
            // Each kind of entry stores the other key: the phone entry holds the identifier and
            // the identifier entry holds the phone. The key is written even when its value is
            // empty.
            if (id.startsWith("phone_")) {
                EXPECT_EQ(data.keys(), QStringList({"email", "customUID", "doctorUid"}));
                EXPECT_EQ(data.get("customUID").toString(), c.uid.trimmed().toUpper());
            } else {
                EXPECT_EQ(data.keys(), QStringList({"email", "phone", "doctorUid"}));
                EXPECT_EQ(data.get("phone").toString(), c.storedPhone);
            }
        }
    }
}

TEST(DoctorIndex, NextIdentifierIsTheHighestNumberPlusOne)
{
    struct Case {
        QStringList stored;
        QString next;
    };
    // Only DR followed by nothing but digits counts, after trimming and ignoring case, so
    // "DR12A34" is skipped. Gaps are not filled: 42 and 7 give 43. Numbers are padded to at least
    // four digits and may grow beyond that. The twenty-digit case is larger than a 64-bit integer
    // can hold, so the increment must not rely on one.
    const Case cases[] = {
        {{}, "DR0001"},
        {{"DR0042", "DR0007"}, "DR0043"},
        {{"ABC", ""}, "DR0001"},
        {{"DR12A34", "DR0002"}, "DR0003"},
        {{"DR9999", "DR0100"}, "DR10000"},
        {{"DR9999", "DR10000"}, "DR10001"},       // text order would pick DR9999
        {{" dr0005 ", "DR0004"}, "DR0006"},
        {{"DR00000000000000000000012"}, "DR0013"},
        {{"DR99999999999999999999"}, "DR100000000000000000000"},
        {{"PT000009", "LB12"}, "DR0001"},
    };
    for (const Case& c : cases) EXPECT_EQ(DoctorIndex::nextCustomUID(c.stored), c.next) << c.stored.join(",").toStdString();
}

TEST(DoctorForm, NumberFieldsAreStrict)
{
    struct Case {
        QString experience, fee, portal;
        std::optional<QString> error;
        std::int64_t years;
        double feeValue;
        std::optional<double> portalValue;
    };
    const QString feeError = "Consultation fee must be a number of 0 or more, without commas.";
    const QString portalError = "Portal fee override must be a number of 0 or more, or left blank.";
    // A blank experience or fee means 0, but a blank override means none, which differs from a
    // typed "0". The upper limit is inclusive: 10000000 passes and 10000000.5 does not. Twenty
    // nines do not fit into 64 bits and are reported as not being a whole number.
    const Case cases[] = {
        {"", "", "", std::nullopt, 0, 0, std::nullopt},
        {" 12 ", "500", "49.5", std::nullopt, 12, 500, 49.5},
        {"3", " 1250.75 ", "0", std::nullopt, 3, 1250.75, 0.0},
        {"3", "1,500", "", feeError, 0, 0, std::nullopt},
        {"3", "abc", "", feeError, 0, 0, std::nullopt},
        {"3", "-5", "", feeError, 0, 0, std::nullopt},
        {"3", "500", "fifty", portalError, 0, 0, std::nullopt},
        {"3", "500", "-1", portalError, 0, 0, std::nullopt},
        {"99999999999999999999", "500", "", "Years of experience must be a whole number.", 0, 0, std::nullopt},
        {"3", "99999999999999999999999", "", "Consultation fee must be at most 10,000,000.", 0, 0, std::nullopt},
        {"3", "10000000.5", "", "Consultation fee must be at most 10,000,000.", 0, 0, std::nullopt},
        {"3", "10000000", "", std::nullopt, 3, 10000000, std::nullopt},
        {"3", "500", "99999999999999999999999", "Portal fee override must be at most 10,000,000.", 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.experience + "|" + c.fee + "|" + c.portal).toStdString());
        DoctorProfileInput in;
        in.experience = c.experience;
        in.fee = c.fee;
        in.portalFee = c.portal;
        DoctorProfileNumbers n;
        const auto error = checkProfileNumbers(in, n);
        EXPECT_EQ(error, c.error);
        // After an error the numbers are not looked at, so the zeros in those rows are only
        // fillers.
        if (error) continue;
        EXPECT_EQ(n.experience, c.years);
        EXPECT_EQ(n.fee, c.feeValue);
        EXPECT_EQ(n.portalFee, c.portalValue);
    }
}

TEST(DoctorForm, MapsAndPrefilledAmounts)
{
    // Filled by position, so the values must follow the order in which the struct declares its
    // fields.
    DoctorProfileInput in{" Dr. Asha Rao ", " 98450 11122 ", "Dermatology", "MD", "7", " Rao Clinic ", "Mysuru",
                          "Karnataka", "India", "450", ""};
    DoctorProfileNumbers n;
    // A fatal check, because both maps below are built from the numbers filled in here.
    ASSERT_FALSE(checkProfileNumbers(in, n));
    const ValueMap created = newDoctorMap("DR0006", in, n);
    EXPECT_EQ(created.keys(), QStringList({"customUID", "name", "phone", "specialty", "qualifications", "experience",
                                           "hospitalName", "district", "state", "country", "consultationFee",
                                           "portalFeeOverride", "availableSlots", "breakTimes"}));
    EXPECT_EQ(created.get("name").toString(), "Dr. Asha Rao");
    EXPECT_TRUE(created.get("experience").isInt());
    // The fee stays a real even for the whole amount 450, while the experience is an integer.
    EXPECT_TRUE(created.get("consultationFee").isDouble());
    // A blank override is written as an explicit null, and its key is still in the list above.
    EXPECT_TRUE(created.get("portalFeeOverride").isNull());
    const ValueMap update = doctorProfileUpdate(in, n);
    // Unlike the map for a new doctor, the update leaves out the identifier, slots and breaks, so
    // it carries no values that could replace them, and it adds searchName.
    EXPECT_EQ(update.keys(), QStringList({"name", "phone", "specialty", "searchName", "qualifications", "experience",
                                          "hospitalName", "district", "state", "country", "consultationFee",
                                          "portalFeeOverride"}));
    // Made from the trimmed name, in lower case.
    EXPECT_EQ(update.get("searchName").toString(), "dr. asha rao");
    // A whole amount keeps one decimal, and 0.1 is shown in its short form, without the digits of
    // its binary approximation.
    EXPECT_EQ(amountText(500), "500.0");
    EXPECT_EQ(amountText(1250.5), "1250.5");
    EXPECT_EQ(amountText(0.1), "0.1");
}
