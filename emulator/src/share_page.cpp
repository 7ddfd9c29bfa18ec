// The location-share page a caller opens from the link the console texts them:
//   GET  /share-loc/<token>   checks the token and serves the page
//   POST /share-loc/<token>   {"lat", "lng", "accuracy"} or {"landmark"} (JSON or form) fills the
//                             request of "location_share_requests" that carries the token
// A token is base32 payload groups, then the first 5 bytes of HMAC-SHA-256 over the payload
// (the --share-secret) as a group of 5 and one of 3.

#include "impl.h"
#include "values.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <cstring>

namespace emu {

using namespace detail;

namespace {

// The position of a character is its 5-bit value: '0' is 0, 'A' is 10, 'Z' is 31. I, L, O and U
// are absent and lower case is not accepted.
const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Collects 5 bits a character and emits a byte whenever 8 are ready. "FC" is 15 then 12: the
// buffer becomes 15 * 32 + 12 = 492 with 10 bits, and 492 >> 2 = 123 is the byte '{'. Fewer than 8
// bits left at the end are dropped, and empty text gives an empty array.
std::optional<QByteArray> base32Decode(const QString& text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const char* at = c.unicode() < 128 ? std::strchr(kAlphabet, char(c.unicode())) : nullptr;
        // strchr also finds the terminating zero when asked for character 0, so the second test
        // rejects a NUL in the text.
        if (!at || !*at) return std::nullopt;
        buffer = (buffer << 5) | quint32(at - kAlphabet);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
            // Keeps only the bits not yet emitted, at most 7, so the next shift cannot overflow.
            buffer &= (1u << bits) - 1;
        }
    }
    return out;
}

// The title is escaped but the body is inserted as HTML, so callers must pass markup that is
// already escaped. Both go into one arg() call, so a "%1" inside either text is not replaced
// again.
Reply page(int status, const QString& title, const QString& body)
{
    Reply r;
    r.status = status;
    r.contentType = "text/html; charset=UTF-8";
    r.body = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                            "content=\"width=device-width\"><title>%1</title></head><body style=\"font-family:sans-serif;"
                            "max-width:28em;margin:2em auto\"><h2>%1</h2>%2</body></html>")
                 .arg(title.toHtmlEscaped(), body)
                 .toUtf8();
    return r;
}

// The script posts JSON to the page's own address, and the form, having no action, posts there as
// well in URL-encoded form. Both therefore arrive with the same token in the path.
const QString kForm = QStringLiteral(R"(<p>MIRAVONTE emergency: share where you are so the ambulance finds you faster.</p>
<p><button id="share" style="font-size:1.2em">Share my location</button></p>
<p id="status"></p>
<form method="post"><p><label>Or describe a landmark near you:<br><input name="landmark" size="30"></label></p>
<p><button type="submit">Send a landmark instead</button></p></form>
<script>
document.getElementById('share').onclick = function () {
  var s = document.getElementById('status');
  if (!navigator.geolocation) { s.textContent = 'Location is not available on this phone.'; return; }
  s.textContent = 'Finding your position...';
  navigator.geolocation.getCurrentPosition(function (p) {
    fetch(location.href, {method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({lat: p.coords.latitude, lng: p.coords.longitude, accuracy: p.coords.accuracy})})
      .then(function (r) { s.textContent = r.ok ? 'Thank you. Your location was sent.' : 'Could not send your location.'; });
  }, function () { s.textContent = 'Could not read your position. Send a landmark instead.'; },
  {enableHighAccuracy: true, timeout: 20000});
};
</script>)");

} // namespace

// Checks go from the token itself to the store: shape (400), signature (403), expiry (410), known
// request (404), still open (409). Only then does GET serve the form or POST store the answer, so
// a token with a bad signature never reaches the documents.
Reply Emulator::Impl::sharePage(const Incoming& in)
{
    if (in.segments.size() != 2 || (in.method != u"GET" && in.method != u"POST")) return notFoundPage(in.rawPath);
    const QString token = in.segments[1];

    // Signature: the last two groups; payload: the groups before them.
    const QStringList groups = token.split(u'-');
    // At least one payload group must stand before the two signature groups. Those hold 5 + 3 = 8
    // characters of 5 bits, which is exactly the 5 signature bytes.
    if (groups.size() < 3 || groups[groups.size() - 2].size() != 5 || groups.last().size() != 3)
        return page(400, QStringLiteral("This link is not valid"), QStringLiteral("<p>Ask the operator for a new link.</p>"));
    const auto payload = base32Decode(groups.mid(0, groups.size() - 2).join(QString()));
    const auto signature = base32Decode(groups[groups.size() - 2] + groups.last());
    // The HMAC covers the decoded bytes, not the text. When decoding failed it runs over an empty
    // array, and the test below still refuses because the payload is missing.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(payload.value_or(QByteArray()), options.shareSecret.toUtf8(), QCryptographicHash::Sha256)
            .left(5);
    const bool validSignature = constantTimeEqual(signature.value_or(QByteArray()), expected);
    // An empty share secret refuses every link, since anyone could compute signatures made with
    // it.
    if (!payload || !signature || !validSignature || options.shareSecret.isEmpty())
        return page(403, QStringLiteral("This link is not valid"), QStringLiteral("<p>Ask the operator for a new link.</p>"));
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    // "exp" is in seconds and the clock in microseconds, so 1700000000 is compared as
    // 1700000000000000. A missing or non-numeric value counts as expired. The emulator's clock is
    // used, so --clock-offset can make a link expire.
    if (!claims.value(u"exp").isDouble() || qint64(claims.value(u"exp").toDouble()) * 1000000 < clockMicros())
        return page(410, QStringLiteral("This link has expired"), QStringLiteral("<p>Links are valid for 15 minutes. Ask the operator for a new one.</p>"));

    // The request that carries this token.
    auto& requests = docs[QStringLiteral("location_share_requests")];
    auto request = requests.end();
    // Compares the whole token text, dashes included. The loop does not stop at a hit, so if
    // several documents carry the token, the last in id order is used.
    for (auto it = requests.begin(); it != requests.end(); ++it)
        if (it->fields.value(u"token").toObject().value(u"stringValue").toString() == token) request = it;
    if (request == requests.end())
        return page(404, QStringLiteral("This link is not valid"), QStringLiteral("<p>Ask the operator for a new link.</p>"));
    const QString status = request->fields.value(u"status").toObject().value(u"stringValue").toString();
    // A missing status counts as pending. After a successful POST it is "filled", so a second
    // visit ends here.
    if (status != u"pending" && !status.isEmpty())
        return page(409, QStringLiteral("This link was already used"), QStringLiteral("<p>The operator has your answer.</p>"));

    // Opening the page changes nothing, so a caller may load it repeatedly before answering.
    if (in.method == u"GET") return page(200, QStringLiteral("Share your location"), kForm);

    QJsonObject answer;
    if (in.header(QStringLiteral("content-type")).contains(u"application/x-www-form-urlencoded")) {
        QByteArray form = in.body;
        // Forms encode a space as '+', which QUrlQuery leaves as it is. A real plus sign arrives
        // as "%2B" and is not affected.
        form.replace('+', "%20");
        const QUrlQuery formQuery(QString::fromUtf8(form));
        for (const auto& [k, v] : formQuery.queryItems(QUrl::FullyDecoded)) {
            bool isNumber = false;
            const double n = v.toDouble(&isNumber);
            // Form values are all text, so numeric ones are converted to pass the isDouble() tests
            // below. A landmark stays text even when it is "42", because toString() on a number
            // gives an empty string and the answer would be refused.
            answer.insert(k, k == u"landmark" || !isNumber ? QJsonValue(v) : QJsonValue(n));
        }
    } else {
        // A body that is not a JSON object gives an empty answer, refused below with 400.
        answer = QJsonDocument::fromJson(in.body).object();
    }
    // Both coordinates are needed. When a landmark is sent along with them, the position wins and
    // the landmark is not stored.
    const bool hasPosition = answer.value(u"lat").isDouble() && answer.value(u"lng").isDouble();
    if (!hasPosition && answer.value(u"landmark").toString().trimmed().isEmpty())
        return page(400, QStringLiteral("Nothing was sent"), QStringLiteral("<p>Share your location or describe a landmark.</p>"));

    // A reference into the store, so the inserts below change the document directly. The request
    // is refused before this point or filled completely.
    QJsonObject& fields = request->fields;
    fields.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("filled")}});
    if (hasPosition) {
        fields.insert(QStringLiteral("lat"), doubleValue(answer.value(u"lat").toDouble()));
        fields.insert(QStringLiteral("lng"), doubleValue(answer.value(u"lng").toDouble()));
        if (answer.value(u"accuracy").isDouble())
            fields.insert(QStringLiteral("accuracyMeters"), doubleValue(answer.value(u"accuracy").toDouble()));
    } else {
        // The landmark goes into this field with a "Landmark: " prefix, and no coordinates are
        // written.
        fields.insert(QStringLiteral("failureReason"),
            QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("Landmark: ") + answer.value(u"landmark").toString().trimmed()}});
    }
    fields.insert(QStringLiteral("submittedAt"), QJsonObject{{QStringLiteral("timestampValue"), formatMicros(clockMicros())}});
    fields.insert(QStringLiteral("callerUserAgent"), QJsonObject{{QStringLiteral("stringValue"), in.header(QStringLiteral("user-agent"))}});
    // Uses the strictly increasing write time, so the update time moves forward even if the clock
    // has not.
    request->updateMicros = writeMicros();
    return page(200, QStringLiteral("Thank you"), QStringLiteral("<p>Your answer was sent to the operator.</p>"));
}

} // namespace emu
