// CallCentreController: place search, pin placement with the reverse look-up, the manual
// pickup address, and the caller panel's checks.
#include "modules/call_centre/call_centre_controller.h"

namespace {
constexpr double kSearchResultZoom = 14;
}

void CallCentreController::onSearchChanged(const QString& text)
{
    if (!searchDebounce) searchDebounce = std::make_unique<Debounce>(searchDebounceMs, this);
    searchDebounce->cancel();
    if (text.trimmed().size() >= GeocodingService::kMinQueryLength) {
        searchDebounce->setInterval(searchDebounceMs);
        searchDebounce->call([this, text] { run(_runSearch(text)); });
        return;
    }
    // A search still running was for text the box no longer holds.
    _searchLoad.invalidate();
    isSearching.set(false);
    searchResults.set({});
}

Task<void> CallCentreController::_runSearch(QString text)
{
    const quint64 ticket = _searchLoad.next();
    const quint64 serial = _openSerial;
    isSearching.set(true);
    const QList<GeocodeResult> results = co_await GeocodingService::search(text);
    // Only the latest search applies, and only to the booking it was typed for.
    if (_searchLoad.isLatest(ticket)) {
        if (serial == _openSerial) searchResults.set(results);
        isSearching.set(false);
    }
}

Task<void> CallCentreController::pickSearchResult(GeocodeResult result)
{
    const LatLng point{result.lat, result.lon};
    mapZoom.set(kSearchResultZoom);
    mapCenter.set(point);
    co_await _setPinFromCoords(point, result.displayName);
    searchResults.set({});
}

void CallCentreController::onMapTap(LatLng point)
{
    run(_setPinFromCoords(point));
}

Task<void> CallCentreController::_setPinFromCoords(LatLng point, std::optional<QString> addressHint)
{
    const bool pickup = placingMode() == QLatin1String("pickup");
    if (pickup) pickupPin.set(point);
    else destinationPin.set(point);
    updateDraft([&](const CallBookingModel& b) {
        CallBookingModel::Changes c;
        if (pickup) {
            c.pickupLat = point.latitude;
            c.pickupLng = point.longitude;
            c.locationSource = QStringLiteral("map_pin");
        } else {
            c.destinationLat = point.latitude;
            c.destinationLng = point.longitude;
        }
        return b.copyWith(c);
    });
    const auto setAddress = [&](const QString& address) {
        updateDraft([&](const CallBookingModel& b) {
            CallBookingModel::Changes c;
            if (pickup) c.pickupAddress = address;
            else c.destinationAddress = address;
            return b.copyWith(c);
        });
    };
    if (addressHint) {
        setAddress(*addressHint);
        co_return;
    }

    const quint64 serial = _openSerial;
    ++_resolving;
    isResolvingAddress.set(true);
    const std::optional<GeocodeResult> found = co_await GeocodingService::reverse(point.latitude, point.longitude);
    // The address belongs to this pin of this booking: dropped when either has changed since.
    const std::optional<LatLng> pinNow = pickup ? pickupPin() : destinationPin();
    if (found && !found->displayName.isEmpty() && serial == _openSerial && pinNow == point) setAddress(found->displayName);
    if (--_resolving == 0) isResolvingAddress.set(false);
}

void CallCentreController::setPickupAddressManually(const QString& text)
{
    updateDraft([&](const CallBookingModel& b) {
        CallBookingModel::Changes c;
        c.locationSource = QStringLiteral("manual_entry");
        c.pickupAddress = text;
        return b.copyWith(c);
    });
}

void CallCentreController::checkDuplicate(const QString& phone)
{
    const QString fingerprint = _normalizePhone(phone);
    if (fingerprint.size() < 6) {
        duplicateBooking.set(std::nullopt);
        return;
    }
    for (const CallBookingModel& b : callBookings()) {
        if (b.isActive() && b.phoneFingerprint && *b.phoneFingerprint == fingerprint) {
            duplicateBooking.set(b);
            return;
        }
    }
    duplicateBooking.set(std::nullopt);
}

void CallCentreController::dismissDuplicateWarning()
{
    duplicateBooking.set(std::nullopt);
}

void CallCentreController::setPickupLandmark(const QString& text)
{
    updateDraft([&](const CallBookingModel& b) {
        CallBookingModel::Changes c;
        c.pickupLandmark = text;
        return b.copyWith(c);
    });
}
