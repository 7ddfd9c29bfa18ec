// CallCentreController: caller location-share links. Creating a request and texting its link,
// cancelling it, loading the open booking's newest request, and checking it on each poll tick.
#include "modules/call_centre/call_centre_controller.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/local_time.h"
#include "core/state/notifications.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"
#include "services/location_share_service.h"
#include "services/url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace {

const QString kRequests = QStringLiteral("location_share_requests");

ValueMap oneKeyMap(const QString& key, Value value)
{
    ValueMap m;
    m.append(key, std::move(value));
    return m;
}

// Newest first by createdAt; a missing or unreadable date counts as 1 January 2000.
QDateTime createdOf(const ValueMap& doc)
{
    const QDateTime t = LocalTime::instantOf(doc.get(QStringLiteral("createdAt")));
    return t.isValid() ? t : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

} // namespace

Task<void> CallCentreController::requestLocationShare()
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) {
        showNotice(QStringLiteral("Save the booking first"),
                   QStringLiteral("Create the booking before requesting the caller's location."), NoticeKind::Failure);
        co_return;
    }
    if (!LocationShareService::isConfigured()) {
        showNotice(QStringLiteral("Location sharing not configured"),
                   QStringLiteral("Set SHARE_BASE_URL and LOCATION_SHARE_SECRET in .env. You can still place the pin "
                                  "manually on the map."),
                   NoticeKind::Warning);
        co_return;
    }
    const CallBookingModel b = *open;
    const quint64 serial = _openSerial;
    isRequestingShare.set(true);
    try {
        const QString token = co_await freshToken(auth);
        const auto admin = auth ? auth->currentAdmin() : nullptr;
        const QString operatorName = admin ? admin->name : QString();
        const QString ref = b.displayReference();
        const std::optional<ShareLinkResult> link = LocationShareService::generateLink(b.id, ref);
        if (!link) throw AppException(QStringLiteral("Could not generate share link."));

        LocationShareRequestModel r;
        r.bookingId = b.id;
        r.bookingReference = ref;
        r.token = link->token;
        r.shareUrl = link->url;
        r.status = QStringLiteral("pending");
        r.createdAt = Clock::now();
        r.expiresAt = link->expiresAt;
        r.createdByOperator = operatorName;
        r.id = co_await FirestoreRest::createDocument(kRequests, r.toMap(), token);
        // The request belongs to the booking it was made for: not shown once another is open.
        if (_stillOpen(serial)) {
            _shareLoad.invalidate();
            activeShareRequest.set(r);
        }

        co_await recordEvent(b.id, ref, QStringLiteral("Share-location link sent to caller"),
                             QStringLiteral("location_share_requested"));
        co_await loadEventsForCurrentDraft();
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(link->url);
        co_await _openSmsComposer(QStringLiteral("MIRAVONTE: To help us find you faster, please share your location at "
                                                 "this link (valid 15 min): ")
                                      + link->url,
                                  b.callerPhone);
        showNotice(QStringLiteral("Link ready"),
                   QStringLiteral("Share link copied. Send it to the caller via SMS or any channel."), NoticeKind::Info);
    } catch (...) {
        _reportFor(serial, QStringLiteral("Could not create share link: ") + errorText(std::current_exception()));
    }
    isRequestingShare.set(false);
}

Task<void> CallCentreController::_openSmsComposer(QString body, QString phone)
{
    QString digits;
    for (const QChar ch : phone)
        if (ch >= u'0' && ch <= u'9') digits.append(ch);
    // Letters, digits and - _ . ! ~ * ' ( ) stay; everything else (UTF-8) becomes %XX.
    const QByteArray encoded = QUrl::toPercentEncoding(body, QByteArrayLiteral("!*'()"));
    const QUrl link = QUrl::fromEncoded(QByteArrayLiteral("sms:") + digits.toLatin1() + QByteArrayLiteral("?body=") + encoded);
    try {
        if (urlOpener) urlOpener(link);
        else UrlLauncher::launch(link);
    } catch (...) {
        // The link is on the clipboard as well; nothing to report.
    }
    co_return;
}

Task<void> CallCentreController::cancelShareRequest()
{
    const auto active = activeShareRequest();
    if (!active) co_return;
    if (active->isPending()) {
        try {
            const QString token = co_await freshToken(auth);
            co_await FirestoreRest::updateDocument(kRequests, active->id,
                                                   oneKeyMap(QStringLiteral("status"), QStringLiteral("cancelled")), token);
        } catch (...) {
            // Forgotten locally all the same.
        }
    }
    // Only the request that was cancelled is dropped (another booking may be open by now).
    if (activeShareRequest() && activeShareRequest()->id == active->id) {
        _shareLoad.invalidate();
        activeShareRequest.set(std::nullopt);
    }
}

Task<void> CallCentreController::_loadActiveShareRequest()
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) {
        activeShareRequest.set(std::nullopt);
        co_return;
    }
    const quint64 serial = _openSerial;
    const quint64 load = _shareLoad.next();
    const QString bookingId = open->id;
    std::optional<LocationShareRequestModel> newest;
    try {
        const QString token = co_await freshToken(auth);
        std::vector<ValueMap> docs
            = co_await FirestoreRest::queryCollection(kRequests, token, oneKeyMap(QStringLiteral("bookingId"), bookingId));
        std::stable_sort(docs.begin(), docs.end(),
                         [](const ValueMap& a, const ValueMap& b) { return createdOf(a) > createdOf(b); });
        if (!docs.empty()) newest = LocationShareRequestModel::fromMap(docs.front(), docs.front().get(QStringLiteral("id")).text());
    } catch (...) {
        newest.reset();
    }
    if (_shareLoad.isLatest(load) && _stillOpen(serial) && currentDraft()->id == bookingId) activeShareRequest.set(newest);
}

Task<void> CallCentreController::_pollShareRequest()
{
    const auto active = activeShareRequest();
    if (!active || !active->isPending()) co_return;
    const LocationShareRequestModel local = *active;
    const quint64 serial = _openSerial;
    // A result applies only while its booking is open and the request is still the one shown.
    const auto stillWatched = [this, serial, id = local.id] {
        return _stillOpen(serial) && activeShareRequest() && activeShareRequest()->id == id;
    };
    try {
        const QString token = co_await freshToken(auth);
        const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(kRequests, local.id, token);
        if (!doc || !stillWatched()) co_return;
        const LocationShareRequestModel read = LocationShareRequestModel::fromMap(*doc, local.id);
        if (read.isFilled() && read.lat && read.lng) {
            activeShareRequest.set(read);
            const LatLng point{*read.lat, *read.lng};
            pickupPin.set(point);
            mapZoom.set(15);
            mapCenter.set(point);
            updateDraft([&](const CallBookingModel& d) {
                CallBookingModel::Changes c;
                c.pickupLat = point.latitude;
                c.pickupLng = point.longitude;
                c.locationSource = QStringLiteral("caller_shared");
                c.locationAccuracyMeters = read.accuracyMeters; // none keeps the booking's own
                return d.copyWith(c);
            });
            co_await recordEvent(local.bookingId, local.bookingReference,
                                 QStringLiteral("Caller shared location (") + read.accuracyLabel() + QStringLiteral(")"),
                                 QStringLiteral("location_shared_by_caller"));
            co_await loadEventsForCurrentDraft();
            showNotice(QStringLiteral("Caller location received"),
                       QStringLiteral("Pin placed from caller GPS. Confirm with caller before dispatch."), NoticeKind::Success);
        } else if (read.isFilled()) {
            activeShareRequest.set(read);
            co_await recordEvent(local.bookingId, local.bookingReference,
                                 QStringLiteral("Caller shared a landmark instead of GPS — confirm with caller."),
                                 QStringLiteral("location_share_landmark"));
            co_await loadEventsForCurrentDraft();
            showNotice(QStringLiteral("Caller shared a landmark"),
                       QStringLiteral("Use the map pin to confirm the pickup location."), NoticeKind::Warning);
        } else if (read.isExpired(Clock::now())) {
            LocationShareRequestModel expired = read;
            expired.status = QStringLiteral("expired");
            activeShareRequest.set(expired);
            co_await recordEvent(read.bookingId, read.bookingReference,
                                 QStringLiteral("Caller did not share location within 15 min"),
                                 QStringLiteral("location_share_expired"));
            co_await loadEventsForCurrentDraft();
        }
    } catch (...) {
        // The next tick tries again.
    }
}
