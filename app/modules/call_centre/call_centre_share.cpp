// CallCentreController's share part: caller location-share links. Creating a request and texting
// its link, cancelling it, loading the open booking's newest request, and checking it on each
// poll tick.
#include "modules/call_centre/call_centre_parts.h"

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

using namespace CallCentreStore;

namespace {

// Newest first by createdAt; a missing or unreadable date counts as 1 January 2000.
QDateTime createdOf(const ValueMap& doc)
{
    // The fallback is a valid date, so the sort can compare every document. A request without a
    // readable createdAt ends up behind any dated after 2000, and becomes the newest only when no
    // such request exists.
    const QDateTime t = LocalTime::instantOf(doc.get(QStringLiteral("createdAt")));
    return t.isValid() ? t : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

} // namespace

// Runs on a snapshot of the open booking, because another one may be opened while a co_await is
// pending. The steps are: signed link, stored request, display, event, clipboard, SMS composer,
// notice. An exception skips the steps still to come, so a request that could not be stored is
// neither copied nor texted.
Task<void> CallCentreShare::requestLocationShare()
{
    // The request is tied to its booking by id, so a draft that has none yet cannot have one.
    const auto open = c_.currentDraft();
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
    // Taken before the first co_await, together with the copy in b. Read later, it would describe
    // whichever booking is open by then.
    const quint64 serial = c_._openSerial;
    // Raised only after the early returns, and lowered below the try block. The catch takes every
    // exception, so success and failure both reach the reset.
    c_.isRequestingShare.set(true);
    try {
        const QString token = co_await freshToken(c_.auth);
        const auto admin = c_.auth ? c_.auth->currentAdmin() : nullptr;
        const QString operatorName = admin ? admin->name : QString();
        const QString ref = b.displayReference();
        const std::optional<ShareLinkResult> link = LocationShareService::generateLink(b.id, ref);
        // A missing link is turned into an exception so that it ends in the same report as a
        // failed token or write.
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
        // The new document's id must be in r before r is published: cancelling and polling address
        // the stored request by that id.
        r.id = co_await FirestoreRest::createDocument(kShareRequests, r.toMap(), token);
        // The request belongs to the booking it was made for: not shown once another is open.
        if (c_._stillOpen(serial)) {
            // A load started earlier may have queried before this document existed. Invalidating
            // it keeps its older answer from replacing the new request.
            shareLoad_.invalidate();
            c_.activeShareRequest.set(r);
        }

        // The event is filed under the snapshot's id and reference, so it reaches the right
        // booking even after a switch.
        co_await c_.recordEvent(b.id, ref, QStringLiteral("Share-location link sent to caller"),
                                QStringLiteral("location_share_requested"));
        co_await c_.loadEventsForCurrentDraft();
        // Copied before the composer opens, since openSmsComposer swallows launch failures and
        // relies on the link being on the clipboard.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(link->url);
        co_await openSmsComposer(QStringLiteral("MIRAVONTE: To help us find you faster, please share your location at "
                                                "this link (valid 15 min): ")
                                     + link->url,
                                 b.callerPhone);
        showNotice(QStringLiteral("Link ready"),
                   QStringLiteral("Share link copied. Send it to the caller via SMS or any channel."),
                   NoticeKind::Info);
    } catch (...) {
        c_._reportFor(serial, QStringLiteral("Could not create share link: ") + errorText(std::current_exception()));
    }
    c_.isRequestingShare.set(false);
}

// Builds an sms: address and hands it to the opener. The strings are taken by value, so the
// coroutine's frame owns them. Only ASCII digits of the number survive: "+44 20-7946" becomes
// "44207946", without the plus.
Task<void> CallCentreShare::openSmsComposer(QString body, QString phone)
{
    QString digits;
    for (const QChar ch : phone)
        if (ch >= u'0' && ch <= u'9') digits.append(ch);
    // Letters, digits and - _ . ! ~ * ' ( ) stay; everything else (UTF-8) becomes %XX.
    const QByteArray encoded = QUrl::toPercentEncoding(body, QByteArrayLiteral("!*'()"));
    // The body is already percent-encoded, so the address is parsed from encoded bytes. An "&"
    // inside the shared link is %26 by now and cannot be taken for the start of another sms:
    // parameter.
    const QUrl link =
        QUrl::fromEncoded(QByteArrayLiteral("sms:") + digits.toLatin1() + QByteArrayLiteral("?body=") + encoded);
    try {
        if (c_.urlOpener)
            c_.urlOpener(link);
        else
            UrlLauncher::launch(link);
    } catch (...) {
        // The link is on the clipboard as well; nothing to report.
    }
    // Nothing is awaited in this body, so this statement is what makes the function a coroutine.
    co_return;
}

// Only a pending request has its stored status changed; one in any other state is just dropped
// from display. The copy in active keeps the id usable across the awaits, even if the observable
// is replaced meanwhile.
Task<void> CallCentreShare::cancelShareRequest()
{
    const auto active = c_.activeShareRequest();
    if (!active) co_return;
    if (active->isPending()) {
        try {
            const QString token = co_await freshToken(c_.auth);
            co_await FirestoreRest::updateDocument(
                kShareRequests, active->id, oneKey(QStringLiteral("status"), QStringLiteral("cancelled")), token);
        } catch (...) {
            // Forgotten locally all the same.
        }
    }
    // Only the request that was cancelled is dropped (another booking may be open by now).
    if (c_.activeShareRequest() && c_.activeShareRequest()->id == active->id) {
        // Without this, a load still under way could put the cancelled request back on screen.
        shareLoad_.invalidate();
        c_.activeShareRequest.set(std::nullopt);
    }
}

// Shows the newest request of the open booking, or none. Booking id, serial and load number are
// all fixed before the first co_await and checked again at the end. A failed query counts as
// having no request, and with no saved booking the display is cleared at once.
Task<void> CallCentreShare::loadActiveShareRequest()
{
    const auto open = c_.currentDraft();
    if (!open || open->id.isEmpty()) {
        c_.activeShareRequest.set(std::nullopt);
        co_return;
    }
    const quint64 serial = c_._openSerial;
    const quint64 load = shareLoad_.next();
    const QString bookingId = open->id;
    std::optional<LocationShareRequestModel> newest;
    try {
        const QString token = co_await freshToken(c_.auth);
        std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(
            kShareRequests, token, oneKey(QStringLiteral("bookingId"), bookingId));
        // The query filters by booking only, so the order is made here. Creation times of 10:05,
        // unreadable and 10:20 sort to 10:20, 10:05, unreadable, and the front one is used. Equal
        // dates keep the query's order.
        std::stable_sort(docs.begin(), docs.end(),
                         [](const ValueMap& a, const ValueMap& b) { return createdOf(a) > createdOf(b); });
        if (!docs.empty())
            newest = LocationShareRequestModel::fromMap(docs.front(), docs.front().get(QStringLiteral("id")).text());
    } catch (...) {
        newest.reset();
    }
    // The load number settles overlapping loads, so the older answer is dropped even if it arrives
    // last. The other two checks drop an answer whose booking is no longer open.
    if (shareLoad_.isLatest(load) && c_._stillOpen(serial) && c_.currentDraft()->id == bookingId)
        c_.activeShareRequest.set(newest);
}

// One poll step: re-reads the shown request while it is pending and applies what the caller did.
// Each branch publishes the new state before it awaits the event, so ticks that start afterwards
// find a request that is no longer pending and return at once.
Task<void> CallCentreShare::pollShareRequest()
{
    const auto active = c_.activeShareRequest();
    if (!active || !active->isPending()) co_return;
    const LocationShareRequestModel local = *active;
    const quint64 serial = c_._openSerial;
    // A result applies only while its booking is open and the request is still the one shown.
    const auto stillWatched = [this, serial, id = local.id] {
        // Presence is tested before the id is read, because a cancel during the await leaves the
        // observable empty.
        return c_._stillOpen(serial) && c_.activeShareRequest() && c_.activeShareRequest()->id == id;
    };
    try {
        const QString token = co_await freshToken(c_.auth);
        const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(kShareRequests, local.id, token);
        if (!doc || !stillWatched()) co_return;
        const LocationShareRequestModel read = LocationShareRequestModel::fromMap(*doc, local.id);
        // Filled is tested before expired, so an answer given in time still counts when it is read
        // late: filled after 14 minutes and read after 16, it takes this branch. A filled request
        // lacking either coordinate falls to the landmark branch.
        if (read.isFilled() && read.lat && read.lng) {
            c_.activeShareRequest.set(read);
            const LatLng point{*read.lat, *read.lng};
            c_.pickupPin.set(point);
            c_.mapZoom.set(15);
            c_.mapCenter.set(point);
            // Only the position, its source and its accuracy change; the other fields come from
            // the draft as it stands now, including edits made while the request was being read.
            c_.updateDraft([&](const CallBookingModel& d) {
                CallBookingModel::Changes c;
                c.pickupLat = point.latitude;
                c.pickupLng = point.longitude;
                c.locationSource = QStringLiteral("caller_shared");
                c.locationAccuracyMeters = read.accuracyMeters; // none keeps the booking's own
                return d.copyWith(c);
            });
            co_await c_.recordEvent(local.bookingId, local.bookingReference,
                                    QStringLiteral("Caller shared location (") + read.accuracyLabel()
                                        + QStringLiteral(")"),
                                    QStringLiteral("location_shared_by_caller"));
            co_await c_.loadEventsForCurrentDraft();
            showNotice(QStringLiteral("Caller location received"),
                       QStringLiteral("Pin placed from caller GPS. Confirm with caller before dispatch."),
                       NoticeKind::Success);
        } else if (read.isFilled()) {
            c_.activeShareRequest.set(read);
            co_await c_.recordEvent(local.bookingId, local.bookingReference,
                                    QStringLiteral("Caller shared a landmark instead of GPS — confirm with caller."),
                                    QStringLiteral("location_share_landmark"));
            co_await c_.loadEventsForCurrentDraft();
            showNotice(QStringLiteral("Caller shared a landmark"),
                       QStringLiteral("Use the map pin to confirm the pickup location."), NoticeKind::Warning);
        } else if (read.isExpired(Clock::now())) {
            // Only the displayed copy becomes expired; the stored document is not written here.
            // The changed status also ends the polling of this request.
            LocationShareRequestModel expired = read;
            expired.status = QStringLiteral("expired");
            c_.activeShareRequest.set(expired);
            co_await c_.recordEvent(read.bookingId, read.bookingReference,
                                    QStringLiteral("Caller did not share location within 15 min"),
                                    QStringLiteral("location_share_expired"));
            co_await c_.loadEventsForCurrentDraft();
        }
    } catch (...) {
        // The next tick tries again.
    }
}
