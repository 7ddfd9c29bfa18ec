#pragma once

#include <QByteArray>
#include <QDateTime>

namespace emu {

// A platform with history: fourteen months before `now` of doctors, patients growing month on
// month, appointments, ambulance and lab bookings, vehicles, air-ambulance enquiries and the
// doctors' fee ledger with its monthly settlement debits. The same options give the same data.
// Generated ids start with "gen_" and custom ids are numbered apart from the demo seed's.
struct HistoryOptions {
    quint32 seed = 20261217;
    double scale = 1.0; // multiplies the patients and every kind of booking
    QDateTime now = QDateTime::currentDateTime();
};

// The history in the seed-file format of Emulator::loadSeedJson.
QByteArray historySeedJson(const HistoryOptions& options = {});

} // namespace emu
