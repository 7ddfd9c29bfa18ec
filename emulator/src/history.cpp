// Demo history: a seeded, deterministic platform of fourteen months before a given moment.

#include <emulator/history.h>

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace emu {

namespace {

using Json = nlohmann::json;

// The doctor loop indexes this table modulo a literal 40 and the surname table modulo a literal
// 25, so those numbers must follow if entries are added or removed. Patients go through Rng::pick,
// which takes the size from the array itself.
const char* const kFirstNames[] = {"Aditya", "Ananya", "Arjun", "Bhavana", "Chetan", "Deepa", "Farhan", "Gauri",
                                   "Harish", "Ishita", "Jayant", "Kavya", "Lokesh", "Madhuri", "Naveen", "Nisha",
                                   "Omkar", "Pallavi", "Prakash", "Radhika", "Rohit", "Sahana", "Sameer", "Shalini",
                                   "Tarun", "Uma", "Varun", "Vidya", "Yash", "Zoya", "Kiran", "Meghana", "Nikhil",
                                   "Pooja", "Ravi", "Sunita", "Vinod", "Anil", "Geeta", "Manoj"};
const char* const kLastNames[] = {"Acharya", "Bhat", "Chatterjee", "D'Souza", "Fernandes", "Ghosh", "Hegde", "Iyengar",
                                  "Jain", "Kamath", "Khan", "Menon", "Mukherjee", "Nair", "Pai", "Patel", "Rao",
                                  "Reddy", "Saxena", "Shetty", "Singh", "Srinivasan", "Thomas", "Verma", "Yadav"};
const char* const kSpecialties[] = {"Cardiology", "Paediatrics", "Dermatology", "Orthopaedics", "General Medicine",
                                    "Gynaecology", "ENT", "Neurology", "Ophthalmology", "Psychiatry"};

// One row ties district, state, hospital, area and coordinates together, so a record that takes
// its fields from a single row is consistent. People hold a row's index rather than a copy.
struct City {
    const char *district, *state, *hospital, *area;
    double lat, lng;
};
// Indexed with a literal 5 (i % 5 and below(5)); reordering the rows moves doctors, patients and
// vehicles to other cities.
const City kCities[] = {
    {"Bengaluru Urban", "Karnataka", "Sahyadri Multispeciality Hospital", "Jayanagar", 12.9716, 77.5946},
    {"Pune", "Maharashtra", "Deccan Ruby Hospital", "Kothrud", 18.5204, 73.8567},
    {"Ernakulam", "Kerala", "Amrita Institute", "Edappally", 9.9816, 76.2999},
    {"Mysuru", "Karnataka", "Cauvery Care Hospital", "Vijayanagar", 12.2958, 76.6394},
    {"Mumbai Suburban", "Maharashtra", "Lakeview Hospital", "Andheri", 19.1136, 72.8697},
};
const char* const kEmergencies[] = {"Accident", "Chest pain", "Breathing difficulty", "Fracture", "Stroke symptoms",
                                    "High fever", "Pregnancy"};
// The texts must parse with slotTime's "hh:mm AP" format. Position matters too: lab bookings draw
// from the first six entries, 09:00 to 11:30, and other code wraps at a literal 16.
const char* const kSlots[] = {"09:00 AM", "09:30 AM", "10:00 AM", "10:30 AM", "11:00 AM", "11:30 AM", "12:00 PM",
                              "02:00 PM", "02:30 PM", "03:00 PM", "03:30 PM", "04:00 PM", "04:30 PM", "05:00 PM",
                              "05:30 PM", "06:00 PM"};
// The repeated entry is a weight: two of four equal picks give in_clinic half of the appointments.
const char* const kAppointmentTypes[] = {"in_clinic", "in_clinic", "video_consultation", "follow_up"};
const char* const kCancelReasons[] = {"Doctor unavailable", "Patient request", "Rescheduled elsewhere"};
struct Lab {
    const char *id, *uid;
};
const Lab kLabs[] = {{"lab_thyro_blr", "LB1"}, {"lab_metro_pune", "LB2"}, {"lab_coast_kochi", "LB3"}};
struct Airport {
    const char *name, *code, *city, *state;
};
const Airport kAirports[] = {{"Kempegowda International Airport", "BLR", "Bengaluru", "Karnataka"},
                             {"Chhatrapati Shivaji Maharaj International Airport", "BOM", "Mumbai", "Maharashtra"},
                             {"Indira Gandhi International Airport", "DEL", "New Delhi", "Delhi"},
                             {"Cochin International Airport", "COK", "Kochi", "Kerala"},
                             {"Chennai International Airport", "MAA", "Chennai", "Tamil Nadu"}};

// India keeps one offset all year.
const QTimeZone kIndia(19800);

// The single source of randomness. The standard fixes the engine's sequence for a seed but not how
// the distributions map it to values, so identical output also needs the same standard library.
class Rng {
public:
    explicit Rng(quint32 seed) : engine_(seed) {}
    // Gives 0 to n - 1 inclusive. n must be at least 1, since an empty range is undefined for the
    // distribution.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
    bool chance(double p) { return unit() < p; }
    // Taking the array by reference keeps its length in the type, so a table can grow without
    // touching its callers.
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    std::mt19937 engine_;
};

std::string s(const QString& text) { return text.toStdString(); }
// Converts to UTC and tags the value with "$ts", at whole-second precision. Local midnight in
// India therefore comes out as 18:30 of the previous UTC day.
Json ts(const QDateTime& t) { return Json{{"$ts", s(t.toUTC().toString(Qt::ISODate))}}; }
// Local date-time text without zone, as the console writes it.
std::string localText(const QDateTime& t) { return s(t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))); }
// Pads but does not cut: 7 at width 3 gives "007", while a number longer than the width keeps all
// its digits.
QString padded(qint64 n, int width) { return QString::number(n).rightJustified(width, u'0'); }
// The sum lies between 100000000 and 999999998, so the result has ten digits, the first of them 9.
std::string phone(Rng& rng) { return "9" + s(padded(100000000 + rng.below(899999999), 9)); }

// Turns "02:30 PM" into 14:30. A text that does not fit the format gives an invalid QTime.
QTime slotTime(const char* slot)
{
    return QTime::fromString(QString::fromLatin1(slot), QStringLiteral("hh:mm AP"));
}

// A moment in [start, end) whose density grows threefold from start to end (a growing platform).
QDateTime growingMoment(Rng& rng, const QDateTime& start, const QDateTime& end)
{
    // Inverts the cumulative share u = (x + x²) / 2, whose density (1 + 2x) / 2 rises from 0.5 at
    // x = 0 to 1.5 at x = 1. For u = 0.5, x is about 0.618, so half of the moments fall in the
    // last 38 percent of the span.
    const double x = (-1.0 + std::sqrt(1.0 + 8.0 * rng.unit())) / 2.0;
    const qint64 span = start.secsTo(end);
    return start.addSecs(qint64(x * double(span)));
}

// Shared by doctors and patients. id is the document key, uid the short readable code, and city an
// index into kCities.
struct Person {
    std::string id, name, uid, phone;
    int city;
};

} // namespace

// The order of the sections matters: bookings copy ids and names from doctors and patients, and
// settlements sum the credits that appointments leave behind. One random stream feeds the whole
// run, so adding, removing or moving a draw changes the values generated after it, even for an
// unchanged seed.
QByteArray historySeedJson(const HistoryOptions& options)
{
    Rng rng(options.seed);
    // One fixed moment serves the whole run, so past and future are judged alike throughout. Its
    // local date decides what counts as today and which month is still open.
    const QDateTime now = options.now.toLocalTime();
    const QDate today = now.date();
    const QDateTime windowStart = now.addMonths(-14);
    // The floor of 1 keeps the patient list non-empty, which rng.below(patients.size()) relies on.
    // A scale of 0.0001 turns 2500 into 0.25, rounds to 0 and is lifted to 1. Doctors, vehicles,
    // air enquiries and today's thirty appointments are not scaled.
    const auto scaled = [&](int n) { return std::max(1, int(std::lround(n * options.scale))); };

    // Each object maps document id to document, so writing an id twice replaces the earlier entry.
    // Keys are kept sorted, which makes the output order independent of insertion order.
    Json doctorsJson = Json::object(), usersJson = Json::object(), bookingsJson = Json::object(),
         vehiclesJson = Json::object(), airJson = Json::object(), ledgerJson = Json::object(),
         batchesJson = Json::object();

    // Doctors.
    struct Doctor {
        // The position in the doctors vector also serves as the doctor's number in credits and
        // payout times.
        Person p;
        double fee;
        double portalFee;
    };
    std::vector<Doctor> doctors;
    // The count is repeated as rng.below(30) in addAppointment and as the 30 in the payout
    // fallback; change the three together.
    for (int i = 0; i < 30; ++i) {
        Doctor d;
        const QString first = QString::fromLatin1(kFirstNames[i % 40]);
        // Steps of 7 visit all 25 surnames before repeating, since 7 and 25 share no factor.
        // Doctors 0 and 25 share a surname but differ in first name, so the thirty full names are
        // distinct.
        const QString last = QString::fromLatin1(kLastNames[(i * 7) % 25]);
        d.p = {s(QStringLiteral("gen_doc_") + padded(i + 1, 3)), s(QStringLiteral("Dr. ") + first + u' ' + last),
               s(QStringLiteral("DR") + padded(1001 + i, 4)), phone(rng), i % 5};
        // Fees run from 500 to 1500 in steps of 50.
        d.fee = 500.0 + 50.0 * rng.below(21);
        // Doctors 5, 11, 17, 23 and 29 charge 39. The document stores an override for those five
        // and null for the others, while bookings use the effective amount.
        d.portalFee = i % 6 == 5 ? 39.0 : 49.0;
        doctors.push_back(d);
        const City& c = kCities[d.p.city];
        Json slotList = Json::array();
        // Takes every second slot starting at i, wrapping at 16, which gives six different ones.
        // Doctor 0 gets 09:00, 10:00, 11:00, 12:00, 02:30 and 03:30; from doctor 6 on the list
        // wraps and is no longer in time order.
        for (int k = 0; k < 6; ++k) slotList.push_back(kSlots[(i + k * 2) % 16]);
        // Amounts are tagged "$double" in the way ts tags moments. Apostrophes are dropped from
        // e-mail addresses. Creation dates lie 30 to 320 days before the window, so the doctors
        // predate the bookings.
        doctorsJson[d.p.id] = Json{
            {"customUID", d.p.uid}, {"name", d.p.name},
            {"email", s((first + u'.' + last).toLower().remove(u'\'')) + ".gen@doctors.example.in"},
            {"phone", d.p.phone}, {"specialty", kSpecialties[i % 10]}, {"qualifications", "MBBS, MD"},
            {"experience", 3 + rng.below(25)}, {"hospitalName", c.hospital}, {"district", c.district},
            {"state", c.state}, {"country", "India"}, {"consultationFee", Json{{"$double", d.fee}}},
            {"portalFeeOverride", d.portalFee == 49.0 ? Json(nullptr) : Json{{"$double", d.portalFee}}},
            {"availableSlots", slotList}, {"breakTimes", Json::array({"01:00 PM - 02:00 PM"})},
            {"isActive", i % 10 != 7}, {"isOnLeave", i == 12}, {"linkedReceptionistId", nullptr},
            {"linkedReceptionistName", nullptr}, {"searchName", s(QString::fromStdString(d.p.name).toLower())},
            {"createdAt", ts(windowStart.addDays(-30 - 10 * i))}};
    }

    // Patients: a tenth from before the window, the rest joining at a growing pace.
    std::vector<Person> patients;
    const int patientCount = scaled(2500);
    for (int i = 0; i < patientCount; ++i) {
        const QString first = QString::fromLatin1(rng.pick(kFirstNames));
        const QString last = QString::fromLatin1(rng.pick(kLastNames));
        // A braced list is evaluated left to right, so the phone is drawn before the city. That
        // order is part of what makes a seed repeatable.
        Person p{s(QStringLiteral("gen_pat_") + padded(i + 1, 6)), s(first + u' ' + last),
                 s(QStringLiteral("PT") + padded(100001 + i, 6)), phone(rng), rng.below(5)};
        patients.push_back(p);
        const City& c = kCities[p.city];
        // The index goes into the address because 40 by 25 names give just 1000 combinations,
        // fewer than the 2500 patients of a full-scale run.
        Json doc{{"customUID", p.uid}, {"name", p.name},
                 {"email", s((first + u'.' + last).toLower().remove(u'\'')) + QString::number(i).toStdString()
                               + "@example.in"},
                 {"phone", p.phone}, {"state", c.state}, {"district", c.district},
                 {"addressDetails", std::to_string(1 + rng.below(200)) + " Main Road, " + c.area},
                 {"isBlocked", rng.chance(0.01)}, {"role", "patient"},
                 {"searchName", s(QString::fromStdString(p.name).toLower())}};
        // Patients 250, 500 and so on get no createdAt field, ten at full scale, and their date
        // draws are skipped as well. Readers of this data have to cope with the missing field.
        if (i % 250 != 249) {
            const QDateTime created = rng.chance(0.1) ? windowStart.addDays(-1 - rng.below(300))
                                                      : growingMoment(rng, windowStart, now);
            doc["createdAt"] = ts(created);
        }
        usersJson[p.id] = doc;
    }

    // Appointments.
    struct Credit {
        // Links a consultation fee to its payout: the doctor's index, the first day of the month
        // in which it was credited, and the amount.
        int doctor;
        QDate month;
        double amount;
    };
    std::vector<Credit> credits;
    int ledgerSerial = 0;
    // Draws the doctor, patient, status and payment for one appointment; the caller fixes the
    // number, times and slot text. Besides the booking it may add a ledger entry and a credit, so
    // it must have run for all appointments before settlements are computed.
    const auto addAppointment = [&](int n, const QDateTime& created, const QDateTime& date, const char* slot) {
        const int di = rng.below(30);
        const Doctor& d = doctors[std::size_t(di)];
        const Person& p = patients[std::size_t(rng.below(int(patients.size())))];
        std::string status;
        // The thresholds are cumulative: a past visit is completed in 74 percent of cases,
        // cancelled in 12, confirmed in 7 and pending in 7. A future one cannot be completed.
        if (date < now) {
            const double r = rng.unit();
            status = r < 0.74 ? "completed" : r < 0.86 ? "cancelled" : r < 0.93 ? "confirmed" : "pending";
        } else {
            const double r = rng.unit();
            status = r < 0.55 ? "pending" : r < 0.95 ? "confirmed" : "cancelled";
        }
        const bool cancelled = status == "cancelled";
        const std::string payment = cancelled ? (rng.chance(0.6) ? "refunded" : "pending")
                                              : (rng.chance(0.9) ? "paid" : "pending");
        // The chance is drawn just for paid bookings, because && stops early; swapping the
        // operands would shift the random stream.
        const bool feeSelected = payment == "paid" && rng.chance(0.65);
        const bool completedPaid = status == "completed" && payment == "paid";
        const std::string id = s(QStringLiteral("gen_apt_") + padded(n, 6));
        // GST is 18 percent of the portal fee, rounded to two decimals: 49 × 18 = 882 gives 8.82,
        // and 39 gives 7.02.
        Json doc{{"bookingType", "appointment"}, {"doctorId", d.p.id}, {"doctorName", d.p.name},
                 {"patientId", p.id}, {"patientName", p.name}, {"status", status},
                 {"appointmentType", rng.pick(kAppointmentTypes)}, {"timeSlot", slot}, {"date", ts(date)},
                 {"consultationFee", Json{{"$double", d.fee}}}, {"paymentStatus", payment},
                 {"portalFee", Json{{"$double", d.portalFee}}},
                 {"gstAmount", Json{{"$double", std::round(d.portalFee * 18.0) / 100.0}}},
                 {"doctorFeeSelected", feeSelected}, {"doctorFeePaid", completedPaid}, {"createdAt", ts(created)}};
        if (cancelled) doc["cancelReason"] = rng.pick(kCancelReasons);
        if (feeSelected && completedPaid) {
            // The fee is credited one hour after the appointment starts, which can push a late
            // visit at a month's end into the next month's settlement.
            const QDateTime creditAt = date.addSecs(3600);
            const QDate month(creditAt.toLocalTime().date().year(), creditAt.toLocalTime().date().month(), 1);
            // Must agree with the month filter that builds owed below, so that a booking marked
            // settled has its credit in a payout. With today on 15 March, a February credit is
            // settled and one of 10 March is still held.
            const bool settled = creditAt < now && month < QDate(today.year(), today.month(), 1);
            doc["doctorFeeStatus"] = settled ? "settled" : "held_by_platform";
            // A visit that began less than an hour ago stays held and has no ledger entry yet.
            if (creditAt < now) {
                ledgerJson[s(QStringLiteral("gen_led_") + padded(++ledgerSerial, 6))] =
                    Json{{"doctorId", d.p.id}, {"doctorName", d.p.name}, {"type", "credit"},
                         {"amount", Json{{"$double", d.fee}}}, {"reason", "consultation_fee"},
                         {"createdAt", localText(creditAt)}, {"bookingId", id}};
                credits.push_back({di, month, d.fee});
            }
        } else if (feeSelected) {
            // Without a completed visit the selected fee produces neither a ledger entry nor a
            // credit.
            doc["doctorFeeStatus"] = cancelled ? "refunded" : "held_by_platform";
        }
        // Appointments, ambulance and lab bookings share this object; their id prefixes keep the
        // keys apart.
        bookingsJson[id] = doc;
    };

    // Today's appointments, all on the local today: three rescheduled to local midnight, three
    // in the small hours and three late in the evening (east and west of UTC, some of these fall
    // on another UTC day), the rest in clinic hours.
    int appointmentSerial = 0;
    for (int k = 0; k < 30; ++k) {
        const QDateTime created = now.addSecs(-3600 * (2 + rng.below(240)));
        QDateTime date;
        // The slot text stays a clinic slot even where the date below is set to an off-hours time:
        // k = 4 is labelled 11:00 AM but takes place at 02:40.
        const char* slot = kSlots[k % 16];
        static const QTime edgeHours[] = {QTime(0, 0), QTime(2, 40), QTime(5, 10),
                                          QTime(21, 50), QTime(22, 40), QTime(23, 30)};
        if (k < 3) date = QDateTime(today, QTime(0, 0));
        else if (k < 9) date = QDateTime(today, edgeHours[k - 3]);
        else date = QDateTime(today, slotTime(slot));
        addAppointment(++appointmentSerial, created, date, slot);
    }
    const int appointmentCount = scaled(8000);
    // The thirty of today count towards the total, so a full run adds 7970 here. If the scaled
    // count is 30 or less, the loop does not run.
    while (appointmentSerial < appointmentCount) {
        const QDateTime created = growingMoment(rng, windowStart, now);
        const char* slot = rng.pick(kSlots);
        // Clinic hours are Indian time, so the day is taken in that zone before adding 0 to 10
        // days.
        const QDate day = created.toTimeZone(kIndia).date().addDays(rng.below(11));
        QDateTime date(day, slotTime(slot), kIndia);
        // Keeps a visit from preceding its booking: created at 15:00 for a 10:00 slot on the same
        // day, it moves to the next morning. The check for today has to come after, because this
        // shift can itself land on today.
        if (date < created) date = date.addDays(1);
        if (date.toLocalTime().date() == today) date = date.addDays(1); // today has its own thirty
        addAppointment(++appointmentSerial, created, date, slot);
    }

    // Monthly settlements of every closed month, paid on the 3rd of the month after.
    std::map<std::pair<int, QDate>, double> owed;
    const QDate thisMonth(today.year(), today.month(), 1);
    for (const Credit& c : credits)
        if (c.month < thisMonth) owed[{c.doctor, c.month}] += c.amount;
    int batchSerial = 0;
    const QDateTime thisMonthStart(thisMonth, QTime(0, 0));
    for (const auto& [key, amount] : owed) {
        const Doctor& d = doctors[std::size_t(key.first)];
        // Adding a month and two days to the first gives the 3rd. The doctor's number is added as
        // minutes after 11:00, so doctor 29 is paid at 11:29 and payouts of one month differ in
        // time.
        QDateTime paidAt(key.second.addMonths(1).addDays(2), QTime(11, 0).addSecs(60 * key.first));
        // Last month's payouts before their usual day (the 1st to 3rd): paid between the month's
        // first moment and now, never later than now, a moment apart per doctor (the batch id).
        if (paidAt > now) {
            // Runs from 30 for doctor 0 down to 1 for doctor 29. With now at 00:00 on the 2nd,
            // doctor 0 is paid 30/31 of a day earlier, about 00:46 on the 1st, and doctor 29 about
            // 23:13. Subtracting the milliseconds as well keeps times apart when the elapsed part
            // rounds to the same value.
            const qint64 behind = 30 - key.first;
            paidAt = now.addMSecs(-(thisMonthStart.msecsTo(now) * behind / 31) - behind);
        }
        // The payout time doubles as the document id, so two equal times would overwrite one
        // batch. The ledger debit carries the same id to link the two records.
        const std::string batch = "batch_" + std::to_string(paidAt.toMSecsSinceEpoch());
        const double rounded = std::round(amount * 100.0) / 100.0;
        // The debit equals the sum of the doctor's credits for that month, so a closed month nets
        // to zero in the ledger.
        ledgerJson[s(QStringLiteral("gen_set_") + padded(++batchSerial, 5))] =
            Json{{"doctorId", d.p.id}, {"doctorName", d.p.name}, {"type", "debit"}, {"amount", Json{{"$double", rounded}}},
                 {"reason", "settlement_paid"}, {"createdAt", localText(paidAt)}, {"bookingId", "SETTLEMENT_BATCH"},
                 {"settlementBatchId", batch}, {"createdBy", "adm_super_01"}};
        batchesJson[batch] = Json{{"doctorId", d.p.id}, {"doctorName", d.p.name}, {"amount", Json{{"$double", rounded}}},
                                  {"status", "paid"}, {"paymentReference", "UTR" + std::to_string(880000 + batchSerial)},
                                  {"paidAt", localText(paidAt)}, {"markedBy", "adm_super_01"}};
    }

    // Vehicles (the demo seed has four more).
    static const char* const kVehicleStatuses[] = {"available", "available", "available", "available", "available",
                                                   "available", "on_trip",   "on_trip",   "on_trip",   "maintenance",
                                                   "maintenance", "offline"};
    struct Vehicle {
        std::string id, uid;
    };
    std::vector<Vehicle> vehicles;
    // The twelve vehicles take their status by position in the table above: six available, three
    // on a trip, two in maintenance and one offline. Table, loop and the rng.below(12) for
    // ambulance bookings must agree.
    for (int i = 0; i < 12; ++i) {
        const City& c = kCities[i % 5];
        const std::string status = kVehicleStatuses[i];
        Vehicle v{s(QStringLiteral("gen_veh_") + padded(i + 1, 2)), s(QStringLiteral("AM") + QString::number(101 + i))};
        vehicles.push_back(v);
        // Every third vehicle from the first is ALS at the higher fares. The offsets use i % 4 and
        // i % 3, so vehicles of the same city, five apart, do not sit on the same point.
        // isAvailable is derived from status to keep the two in step.
        vehiclesJson[v.id] = Json{
            {"customUID", v.uid}, {"vehicleNumber", "KA 0" + std::to_string(1 + i % 9) + " GX " + std::to_string(2001 + i)},
            {"driverId", nullptr}, {"driverName", ""}, {"driverPhone", ""}, {"driverOnline", false},
            {"location", std::string(c.area) + ", " + c.district}, {"status", status}, {"type", i % 3 ? "BLS" : "ALS"},
            {"isAvailable", status == "available"}, {"baseFare", Json{{"$double", i % 3 ? 900.0 : 1500.0}}},
            {"pricePerKm", Json{{"$double", i % 3 ? 25.0 : 35.0}}}, {"latitude", c.lat + 0.01 * (i % 4)},
            {"longitude", c.lng - 0.01 * (i % 3)}, {"lastGpsAt", ts(now.addSecs(-60 * (5 + i)))}};
    }

    // Ambulance and lab bookings.
    const int ambulanceCount = scaled(1200);
    for (int i = 0; i < ambulanceCount; ++i) {
        // The first four are placed at 00:05, 00:35, 01:05 and 01:35 of the local today, without a
        // random draw.
        const QDateTime created = i < 4 ? QDateTime(today, QTime(0, 0)).addSecs(i * 1800 + 300)
                                        : growingMoment(rng, windowStart, now);
        const Person& p = patients[std::size_t(rng.below(int(patients.size())))];
        const City& c = kCities[p.city];
        std::string status;
        // Bookings older than a day have mostly run their course; newer ones are still pending or
        // confirmed, half each.
        if (created.secsTo(now) > 86400) {
            const double r = rng.unit();
            status = r < 0.78 ? "completed" : r < 0.90 ? "cancelled" : r < 0.95 ? "confirmed" : "pending";
        } else {
            status = rng.chance(0.5) ? "pending" : "confirmed";
        }
        Json doc{{"bookingType", "ambulance"}, {"patientId", p.id}, {"patientName", p.name},
                 {"patientCustomUID", p.uid}, {"contactNumber", p.phone},
                 {"pickupLocation", std::to_string(1 + rng.below(90)) + " Cross Road, " + c.area},
                 {"location", c.area}, {"destinationDistrict", c.district}, {"destinationState", c.state},
                 {"emergencyType", rng.pick(kEmergencies)}, {"status", status},
                 {"paymentStatus", status == "completed" ? "paid" : "pending"}, {"createdAt", ts(created)}};
        // Pending and cancelled bookings carry no vehicle fields at all, rather than null ones.
        if (status == "completed" || status == "confirmed") {
            const Vehicle& v = vehicles[std::size_t(rng.below(12))];
            doc["ambulanceId"] = v.id;
            doc["ambulanceCustomUID"] = v.uid;
        }
        bookingsJson[s(QStringLiteral("gen_amb_") + padded(i + 1, 6))] = doc;
    }
    const int labCount = scaled(1000);
    for (int i = 0; i < labCount; ++i) {
        const QDateTime created = growingMoment(rng, windowStart, now);
        const Person& p = patients[std::size_t(rng.below(int(patients.size())))];
        const Lab& lab = rng.pick(kLabs);
        const char* slot = kSlots[rng.below(6)];
        // At least one day after the Indian creation date, so the sample date needs no correction
        // against the creation time.
        const QDateTime date(created.toTimeZone(kIndia).date().addDays(1 + rng.below(5)), slotTime(slot), kIndia);
        std::string status;
        // Drawn before the branch and read against different thresholds: 0.65 means report_ready
        // for a date more than three days past, but confirmed for a later one.
        const double r = rng.unit();
        if (date < now.addDays(-3))
            status = r < 0.60 ? "completed" : r < 0.70 ? "report_ready" : r < 0.82 ? "cancelled"
                   : r < 0.90 ? "sample_collected" : r < 0.95 ? "confirmed" : "pending";
        else
            status = r < 0.5 ? "pending" : r < 0.8 ? "confirmed" : "sample_collected";
        bookingsJson[s(QStringLiteral("gen_lab_") + padded(i + 1, 6))] =
            Json{{"bookingType", "lab"}, {"patientId", p.id}, {"patientName", p.name}, {"patientCustomUID", p.uid},
                 {"contactNumber", p.phone}, {"labId", lab.id}, {"labCustomUID", lab.uid}, {"status", status},
                 {"paymentStatus", status == "pending" ? "pending" : "paid"}, {"date", ts(date)}, {"timeSlot", slot},
                 {"createdAt", ts(created)}};
    }

    // Air-ambulance enquiries: the older ones worked through, the recent ones still open.
    for (int i = 0; i < 60; ++i) {
        const QDateTime created = growingMoment(rng, windowStart, now);
        const Person& p = patients[std::size_t(rng.below(int(patients.size())))];
        const Airport& a = rng.pick(kAirports);
        // The same draw is read by age: 0.5 is confirmed for an enquiry more than 30 days old and
        // contacted for a newer one.
        const double r = rng.unit();
        std::string status;
        if (created.daysTo(now) > 30)
            status = r < 0.35 ? "completed" : r < 0.55 ? "confirmed" : r < 0.85 ? "declined" : "quoted";
        else
            status = r < 0.4 ? "pending" : r < 0.7 ? "contacted" : r < 0.9 ? "quoted" : "declined";
        airJson[s(QStringLiteral("gen_air_") + padded(i + 1, 3))] =
            Json{{"patientId", p.id}, {"patientName", p.name}, {"phone", p.phone},
                 {"email", "air" + std::to_string(i + 1) + "@example.in"},
                 {"fromLocation", std::string(kCities[p.city].area) + ", " + kCities[p.city].district},
                 {"toAirport", Json{{"name", a.name}, {"code", a.code}, {"city", a.city}, {"state", a.state}}},
                 {"status", status}, {"createdAt", ts(created)}};
    }

    // The collections are moved in to avoid copying large trees, so the separate objects must not
    // be read after this point.
    const Json seed{{"collections",
                     Json{{"doctors", std::move(doctorsJson)}, {"users", std::move(usersJson)},
                          {"bookings", std::move(bookingsJson)}, {"ambulances", std::move(vehiclesJson)},
                          {"air_ambulance_queries", std::move(airJson)}, {"doctor_fee_ledger", std::move(ledgerJson)},
                          {"settlement_batches", std::move(batchesJson)}}}};
    const std::string text = seed.dump();
    // Copies the bytes with their explicit length, so the result outlives the local string.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace emu
