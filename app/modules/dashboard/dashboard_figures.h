#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The home dashboard's figures, computed from the stored maps of doctors and of appointment
// and ambulance bookings. Plain functions: the controller loads, these count.

// One of the newest appointments.
struct RecentBooking {
    QString patientName; // "Unknown" when absent
    QString doctorName;
    QString status;
    QDateTime date;      // the stored timestamp; invalid when `date` is not one
    bool operator==(const RecentBooking&) const = default;
};

// Today's appointments of one doctor.
struct DashboardStat {
    QString doctorName; // of the doctor's first booking met; "Unknown" when absent
    int total = 0;
    int confirmed = 0;
    int pending = 0;
    double revenue = 0.0;
    bool operator==(const DashboardStat&) const = default;
};

struct DoctorCounts {
    int total = 0;
    int active = 0; // `isActive` is the boolean true
};

struct BookingFigures {
    int todayTotal = 0;
    int todayConfirmed = 0;
    int todayPending = 0;
    int todayCompleted = 0;
    int todayCancelled = 0;
    double todayRevenue = 0.0;
    double monthRevenue = 0.0;
    int monthBookings = 0;
    int ambulanceToday = 0;
    QList<RecentBooking> recentBookings;
    QList<DashboardStat> doctorBreakdown;
};

namespace DashboardFigures {

inline constexpr int kRecentCount = 10;

// The stored fields these figures read of doctors, appointments and ambulance bookings (the
// queries need bring no others).
const QStringList& doctorFields();
const QStringList& appointmentFields();
const QStringList& ambulanceFields();

DoctorCounts countDoctors(const std::vector<ValueMap>& doctors);

// Days and months are local and half-open: today is [local midnight, next local midnight),
// this month [the 1st, the 1st of next month), both taken from `now`'s local date.
// Revenue is the `consultationFee` of completed appointments whose `doctorFeePaid` is true; a
// fee that is not a number counts 0. Recent bookings are the ten newest by `createdAt` (else
// `date`), in reply order among equals and after every dated one when they have neither.
BookingFigures computeBookings(const std::vector<ValueMap>& appointments, const std::vector<ValueMap>& ambulanceBookings,
                               const QDateTime& now);

} // namespace DashboardFigures
