// CallCentreController's map part: place search, pin placement with the reverse look-up, and the
// manual pickup address.
#include "modules/call_centre/call_centre_parts.h"

namespace {
constexpr double kSearchResultZoom = 14;
}

// Each change cancels the waiting search, so one starts only after typing pauses. The minimum
// length is measured without surrounding spaces.
void CallCentreMap::onSearchChanged(const QString& text)
{
    if (!searchDebounce_) searchDebounce_ = std::make_unique<Debounce>(c_.searchDebounceMs, &c_);
    searchDebounce_->cancel();
    if (text.trimmed().size() >= GeocodingService::kMinQueryLength) {
        // The debounce object is built once, so the interval is passed again in case the setting
        // has changed.
        searchDebounce_->setInterval(c_.searchDebounceMs);
        searchDebounce_->call([this, text] { c_.run(runSearch(text)); });
        return;
    }
    // A search still running was for text the box no longer holds.
    searchLoad_.invalidate();
    // An invalidated search no longer clears this flag itself, so it is cleared here.
    c_.isSearching.set(false);
    c_.searchResults.set({});
}

Task<void> CallCentreMap::runSearch(QString text)
{
    const quint64 ticket = searchLoad_.next();
    const quint64 serial = c_._openSerial;
    c_.isSearching.set(true);
    const QList<GeocodeResult> results = co_await GeocodingService::search(text);
    // Only the latest search applies, and only to the booking it was typed for.
    if (searchLoad_.isLatest(ticket)) {
        // A change of booking drops only the results; the flag below must still go down.
        if (serial == c_._openSerial) c_.searchResults.set(results);
        c_.isSearching.set(false);
    }
}

Task<void> CallCentreMap::pickSearchResult(GeocodeResult result)
{
    const LatLng point{result.lat, result.lon};
    c_.mapZoom.set(kSearchResultZoom);
    c_.mapCenter.set(point);
    // Passing the name as a hint skips the reverse look-up.
    co_await setPinFromCoords(point, result.displayName);
    c_.searchResults.set({});
}

Task<void> CallCentreMap::setPinFromCoords(LatLng point, std::optional<QString> addressHint)
{
    // Read once, before any wait, so switching the mode during the look-up cannot send the address
    // to the other end of the trip.
    const bool pickup = c_.placingMode() == QLatin1String("pickup");
    if (pickup)
        c_.pickupPin.set(point);
    else
        c_.destinationPin.set(point);
    c_.updateDraft([&](const CallBookingModel& b) {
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
        c_.updateDraft([&](const CallBookingModel& b) {
            CallBookingModel::Changes c;
            if (pickup)
                c.pickupAddress = address;
            else
                c.destinationAddress = address;
            return b.copyWith(c);
        });
    };
    if (addressHint) {
        setAddress(*addressHint);
        co_return;
    }

    const quint64 serial = c_._openSerial;
    // Look-ups can overlap. With two running the count goes 2, 1, 0, and the flag drops only when
    // the last one ends.
    ++resolving_;
    c_.isResolvingAddress.set(true);
    const std::optional<GeocodeResult> found = co_await GeocodingService::reverse(point.latitude, point.longitude);
    // The address belongs to this pin of this booking: dropped when either has changed since.
    const std::optional<LatLng> pinNow = pickup ? c_.pickupPin() : c_.destinationPin();
    if (found && !found->displayName.isEmpty() && serial == c_._openSerial && pinNow == point)
        setAddress(found->displayName);
    if (--resolving_ == 0) c_.isResolvingAddress.set(false);
}

// Changes the text and its source but not the coordinates, so confirming still requires a pickup
// position.
void CallCentreMap::setPickupAddressManually(const QString& text)
{
    c_.updateDraft([&](const CallBookingModel& b) {
        CallBookingModel::Changes c;
        c.locationSource = QStringLiteral("manual_entry");
        c.pickupAddress = text;
        return b.copyWith(c);
    });
}

void CallCentreMap::cancelSearch()
{
    // Stops only a search still waiting for its delay; one already running is left to finish.
    if (searchDebounce_) searchDebounce_->cancel();
}
