#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/ambulance_booking_model.h"
#include "models/ambulance_model.h"
#include "models/driver_model.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class AuthController;
struct FirestoreWrite;

// The ambulances screen: the fleet and the drivers with their operations. A driver and a
// vehicle are linked on both records at once; the writes of one link change go in one commit.
class AmbulancesController : public Controller {
    Q_OBJECT
public:
    AmbulancesController();
    ~AmbulancesController() override;

    AuthController* auth = nullptr; // the session, looked up at construction

    Observable<QList<AmbulanceModel>> fleet; // customUID order
    Observable<bool> isLoadingFleet{true};
    Observable<QString> fleetSearch;
    Observable<QList<AmbulanceBookingModel>> ambulanceBookings; // newest first
    Observable<bool> isLoadingBookings{true};
    Observable<QString> requestSearch;
    Observable<QString> statusFilter{QStringLiteral("all")};
    Observable<QList<DriverModel>> driverList; // name order
    Observable<bool> isLoadingDrivers{true};
    Observable<QString> driverSearch;
    Observable<QString> errorText; // the text of the last failed load
    // The last load of the list failed (its list keeps what it held); cleared by a successful
    // load, so a tab can offer Retry instead of showing "none".
    Observable<bool> fleetLoadFailed{false};
    Observable<bool> driversLoadFailed{false};
    Observable<bool> bookingsLoadFailed{false};

    void onInit() override;

    Task<void> loadFleet();
    Task<void> loadDrivers();
    Task<void> loadBookings();
    QList<AmbulanceModel> filteredFleet() const;
    QList<DriverModel> activeDrivers() const;
    QList<DriverModel> filteredDrivers() const;
    QList<AmbulanceBookingModel> filteredBookings() const;
    // The vehicles of the loaded fleet whose isAvailable is true, in fleet order.
    QList<AmbulanceModel> availableAmbulances() const;

    // The patients' ambulance requests. The request and its vehicle change in one commit;
    // failures reach the caller. Assigning a vehicle that is no longer in the loaded fleet
    // fails with a message and writes nothing.
    Task<void> assignAmbulance(QString bookingId, QString ambulanceId);
    Task<void> completeTrip(AmbulanceBookingModel booking);
    Task<void> cancelBooking(AmbulanceBookingModel booking, QString reason);

    // Writes: failures reach the caller (the forms show them).
    Task<void> createAmbulance(AmbulanceModel vehicle);
    Task<void> updateAmbulance(QString id, ValueMap changes);
    Task<void> setVehicleStatus(QString id, QString status);
    Task<QString> generateNextCustomUID();
    Task<QString> generateNextDriverUID();

    struct NewDriver {
        QString email;
        std::optional<QString> licenseNumber;
        std::optional<QString> linkedAmbulanceId;
        QString name;
        QString password;
        QString phone;
    };
    // Sign-in account, driver document and vehicle link. When a step after the sign-up fails,
    // the new account is deleted again and the failure reaches the caller.
    Task<void> createDriver(NewDriver driver);
    Task<void> updateDriver(QString id, ValueMap changes);
    Task<void> setDriverActive(QString id, bool active);
    Task<void> setLinkedAmbulance(DriverModel driver, std::optional<QString> ambulanceId);

    // The vehicle side of a link, as writes for one commit (the fleet as last loaded decides).
    std::vector<FirestoreWrite> _assignDriverToVehicle(const QString& ambulanceId, const QString& driverId,
                                                       const QString& name, const QString& phone) const;
    std::vector<FirestoreWrite> _clearVehicleDriver(const QString& ambulanceId, const QString& driverId) const;

private:
    Task<void> _reloadBoth();
    Task<void> _reloadFleetAndBookings();
    SequenceGuard _fleetLoad, _driversLoad, _bookingsLoad;
};
