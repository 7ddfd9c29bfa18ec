#pragma once

// The parts of CallCentreController, one per subject. Each works on the controller's state and
// runs in its scope; they reach each other only through the controller's operations. Included
// only by the call centre's own sources.

#include "modules/call_centre/call_centre_controller.h"

// Records shared by the parts.
namespace CallCentreStore {
extern const QString kBookings, kAmbulances, kEvents, kAttempts, kAdmins, kShareRequests;
// Undated records sort as if made at local midnight of 1 January 2000.
QDateTime undatedTime();
// Maps are built outside the coroutines: brace lists may not live across a suspension.
ValueMap oneKey(const QString& key, Value value);
// A stored text field; "" when it is missing or null.
QString storedText(const ValueMap& doc, const QString& key);
} // namespace CallCentreStore

// The queue and the fleet: their loads and the views over them.
class CallCentreQueue {
public:
    explicit CallCentreQueue(CallCentreController& c) : c_(c) {}
    Task<void> loadBookings();
    Task<void> loadVehicles();
    QList<CallBookingModel> filteredBookings() const;
    QList<DispatchVehicleModel> eligibleVehicles() const;
    QList<DispatchVehicleModel> eligibleVehiclesWithinRadius(double radiusKm) const;

private:
    CallCentreController& c_;
    SequenceGuard bookingsLoad_, vehiclesLoad_;
};

// The open booking: starting, changing, discarding, validating, saving and opening it; its
// events and attempts; the caller panel's checks.
class CallCentreDrafts {
public:
    explicit CallCentreDrafts(CallCentreController& c) : c_(c) {}
    void startNewDraft();
    void updateDraft(const std::function<CallBookingModel(const CallBookingModel&)>& transform);
    void cancelDraft();
    std::optional<QString> validateDraft(bool isDraft) const;
    Task<std::optional<CallBookingModel>> saveBooking(bool confirm);
    void openBookingForEdit(const CallBookingModel& booking);
    Task<void> loadEventsForCurrentDraft();
    Task<void> loadAttemptsForCurrentDraft();
    void checkDuplicate(const QString& phone);
    void setPickupLandmark(const QString& text);

private:
    CallCentreController& c_;
    SequenceGuard eventsLoad_, attemptsLoad_;
};

// Who serves the open booking, and closing it: auto-dispatch, manual assignment, cancel,
// complete, escalation.
class CallCentreDispatch {
public:
    explicit CallCentreDispatch(CallCentreController& c) : c_(c) {}
    Task<bool> autoDispatch();
    Task<bool> assignVehicle(DispatchVehicleModel vehicle);
    // Cancel ("cancelled", with the reason) or complete ("completed") the open booking.
    Task<bool> closeBooking(QString status, std::optional<QString> reason);
    Task<void> escalateToSupervisor(QString note);

private:
    // Re-reads the stored booking before a closing action; the refusal text, or none.
    Task<std::optional<QString>> closedRefusal(QString bookingId, QString token);
    // Offers the booking to the vehicle in one commit, only while the vehicle is still free as
    // read just before; false when it is not (taken meanwhile).
    Task<bool> offerVehicle(QString bookingId, DispatchVehicleModel v, QDateTime now, QString token);

    CallCentreController& c_;
};

// The open booking's status poll: what the driver and the fleet did since the last tick.
class CallCentrePolling {
public:
    explicit CallCentrePolling(CallCentreController& c) : c_(c) {}
    void start();
    void stop();
    Task<void> tick();
    Task<void> refreshAfterStatusChange();
    Task<void> resolveOpenAttempt(QString bookingId, QString outcome,
                                  std::optional<QString> rejectionReason = std::nullopt);

private:
    CallCentreController& c_;
};

// The map panel's work: the debounced place search, pins with their reverse look-up, the
// manual pickup address.
class CallCentreMap {
public:
    explicit CallCentreMap(CallCentreController& c) : c_(c) {}
    void onSearchChanged(const QString& text);
    Task<void> runSearch(QString text);
    Task<void> pickSearchResult(GeocodeResult result);
    Task<void> setPinFromCoords(LatLng point, std::optional<QString> addressHint);
    void setPickupAddressManually(const QString& text);
    void cancelSearch(); // the pending search, when the controller closes

private:
    CallCentreController& c_;
    std::unique_ptr<Debounce> searchDebounce_; // the pending place search; made at first use
    SequenceGuard searchLoad_;
    int resolving_ = 0; // reverse look-ups running
};

// Caller location-share links: creating a request and texting its link, cancelling it, loading
// the open booking's newest request, and checking it on each poll tick.
class CallCentreShare {
public:
    explicit CallCentreShare(CallCentreController& c) : c_(c) {}
    Task<void> requestLocationShare();
    Task<void> openSmsComposer(QString body, QString phone);
    Task<void> cancelShareRequest();
    Task<void> loadActiveShareRequest();
    Task<void> pollShareRequest();

private:
    CallCentreController& c_;
    SequenceGuard shareLoad_; // a newer request or cancel outdates a running share load
};
