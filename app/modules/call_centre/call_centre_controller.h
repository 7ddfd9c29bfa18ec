#pragma once

#include "core/async.h"
#include "core/lat_lng.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/booking_event_model.h"
#include "models/call_booking_model.h"
#include "models/dispatch_attempt_model.h"
#include "models/dispatch_vehicle_model.h"
#include "models/location_share_request_model.h"
#include "services/geocoding_service.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AuthController;
class CallCentreDispatch;
class CallCentreDrafts;
class CallCentreMap;
class CallCentrePolling;
class CallCentreQueue;
class CallCentreShare;

// The call centre's one controller: the state every call-centre panel reads (the queue of call
// bookings, the fleet with positions, the booking open in the workspace with its pins, attempts
// and events, the dispatch settings) and the operations on it. The work is done by its parts,
// one per subject (call_centre_parts.h), each in its own source file:
//   queue     call_centre_queue.cpp     loads of the queue and the fleet; their views
//   drafts    call_centre_drafts.cpp    the open booking: start, change, discard, save, open;
//                                       its events and attempts; the caller panel's checks
//   dispatch  call_centre_dispatch.cpp  auto-dispatch, assignment, cancel, complete, escalation
//   polling   call_centre_polling.cpp   the open booking's status poll
//   map       call_centre_map.cpp       place search, pins, the manual pickup address
//   share     call_centre_share.cpp     caller location-share links
// Here: the lifecycle, the open booking's identity the parts check replies against, and the
// histories (events and attempts) every part writes.
class CallCentreController : public Controller {
    Q_OBJECT
public:
    CallCentreController();
    ~CallCentreController() override;

    AuthController* auth = nullptr; // the session, looked up at construction

    Observable<QList<CallBookingModel>> callBookings; // newest createdAt first
    Observable<bool> isLoadingBookings{false};
    Observable<QList<DispatchVehicleModel>> vehicles;
    Observable<bool> isLoadingVehicles{false};
    Observable<QString> errorMessage; // the workspace banner; empty = none
    Observable<std::optional<CallBookingModel>> currentDraft;
    Observable<bool> isSavingDraft{false};
    Observable<bool> isCreating{false};
    Observable<QString> queueSearch;
    Observable<QString> queueStatusFilter{QStringLiteral("active")};
    Observable<QString> categoryFilter{QStringLiteral("all")};
    Observable<LatLng> mapCenter{LatLng{20.5937, 78.9629}};
    Observable<double> mapZoom{5};
    Observable<std::optional<LatLng>> pickupPin;
    Observable<std::optional<LatLng>> destinationPin;
    Observable<QString> placingMode{QStringLiteral("pickup")};
    Observable<std::optional<CallBookingModel>> duplicateBooking;
    const QStringList serviceTypes = CallBookingModel::serviceTypes();
    const QStringList ambulanceCategories = CallBookingModel::ambulanceCategories();
    Observable<double> searchRadiusKm{15};
    const QList<double> radiusLadderKm{25, 50, 100};
    const int defaultOfferTimeoutSeconds = 90;
    Observable<bool> isDispatching{false};
    Observable<bool> isClosingTrip{false};
    Observable<QList<DispatchAttemptModel>> dispatchAttempts; // newest first
    Observable<std::optional<CallBookingModel>> noVehicleBooking;
    PeriodicTimer* pollTimer = nullptr; // skips a tick while the previous one still runs
    Observable<std::optional<ValueMap>> lastDriverResponse;
    Observable<QList<BookingEventModel>> bookingEvents; // oldest first
    Observable<std::optional<QDateTime>> lastPolledAt;
    Observable<bool> isRequestingShare{false};
    Observable<std::optional<LocationShareRequestModel>> activeShareRequest;

    // A failed fleet or attempts load (the lists keep what they held); cleared by the next
    // successful load. Lets the panels offer Retry instead of showing an empty list as "none".
    Observable<bool> vehiclesLoadFailed{false};
    Observable<bool> attemptsLoadFailed{false};

    // Poll period; tests shorten it.
    int pollIntervalMs = 15000;

    void onInit() override;
    void onClose() override;

    // Loads (queue: bookings and fleet; drafts: the open booking's events and attempts).
    Task<void> loadBookings();
    Task<void> loadVehicles();
    Task<void> loadEventsForCurrentDraft();
    Task<void> loadAttemptsForCurrentDraft();

    // The open booking (drafts; stopPolling: polling).
    void startNewDraft();
    void updateDraft(const std::function<CallBookingModel(const CallBookingModel&)>& transform);
    void cancelDraft();
    void stopPolling();
    std::optional<QString> validateDraft(bool isDraft) const;
    static QString _normalizePhone(const QString& phone);
    Task<std::optional<CallBookingModel>> saveBooking(bool confirm);
    void openBookingForEdit(const CallBookingModel& booking);

    // Histories (never fail towards the caller; written by every part).
    Task<void> recordEvent(QString bookingId, QString bookingReference, QString description, QString type,
                           std::optional<QString> note = std::nullopt);
    Task<void> _writeAttempt(QString bookingId, QString bookingReference, QString dispatchMode, QDateTime offeredAt,
                             QString outcome, std::optional<QDateTime> resolvedAt, DispatchVehicleModel vehicle);

    // Queue and fleet views (queue).
    QList<CallBookingModel> filteredBookings() const;
    QList<DispatchVehicleModel> eligibleVehicles() const;
    QList<DispatchVehicleModel> eligibleVehiclesWithinRadius(double radiusKm) const;

    // Dispatch (dispatch).
    Task<bool> autoDispatch();
    Task<bool> assignVehicle(DispatchVehicleModel vehicle);
    Task<bool> cancelBooking(QString reason);
    Task<bool> completeTrip();
    Task<void> escalateToSupervisor(QString note);

    // Status polling (polling).
    void startPollingForBooking();
    Task<void> _pollTick();
    static QString _statusDescription(const QString& status);
    Task<void> _refreshAfterStatusChange();
    Task<void> _resolveOpenAttempt(QString bookingId, QString outcome,
                                   std::optional<QString> rejectionReason = std::nullopt);

    // Map panel: place search and pin placement (map).
    Observable<QList<GeocodeResult>> searchResults;
    Observable<bool> isSearching{false};
    int searchDebounceMs = 450; // tests shorten it
    Observable<bool> isResolvingAddress{false};
    void onSearchChanged(const QString& text);
    Task<void> _runSearch(QString text);
    Task<void> pickSearchResult(GeocodeResult result);
    void onMapTap(LatLng point);
    Task<void> _setPinFromCoords(LatLng point, std::optional<QString> addressHint = std::nullopt);
    void setPickupAddressManually(const QString& text);

    // Caller location-share links (share).
    Task<void> requestLocationShare();
    Task<void> _openSmsComposer(QString body, QString phone);
    Task<void> cancelShareRequest();
    Task<void> _loadActiveShareRequest();
    Task<void> _pollShareRequest();
    std::function<void(const QUrl&)> urlOpener; // the system's URL opener when empty; tests watch it

    // Caller panel checks (drafts).
    void checkDuplicate(const QString& phone);
    void dismissDuplicateWarning();
    void setPickupLandmark(const QString& text);

private:
    friend class CallCentreDispatch;
    friend class CallCentreDrafts;
    friend class CallCentreMap;
    friend class CallCentrePolling;
    friend class CallCentreQueue;
    friend class CallCentreShare;

    // Identity of the open booking: bumped whenever a different booking (or none) is opened.
    // A reply is applied only while the open booking is the one it was for.
    bool _stillOpen(quint64 openSerial) const { return openSerial == _openSerial && currentDraft().has_value(); }
    void _setOpen(std::optional<CallBookingModel> booking);
    // Sets the banner only while the booking the operation started on is still open.
    void _reportFor(quint64 openSerial, const QString& text);

    quint64 _openSerial = 0;
    std::unique_ptr<CallCentreQueue> queue_;
    std::unique_ptr<CallCentreDrafts> drafts_;
    std::unique_ptr<CallCentreDispatch> dispatch_;
    std::unique_ptr<CallCentrePolling> polling_;
    std::unique_ptr<CallCentreMap> map_;
    std::unique_ptr<CallCentreShare> share_;
};
