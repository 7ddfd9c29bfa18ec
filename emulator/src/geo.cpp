// Geocoder with the Nominatim interface over the demo gazetteer (seed/places.json):
//   GET /geo/search?q=...&format=jsonv2&addressdetails=1&limit=N&countrycodes=in
//   GET /geo/reverse?lat=..&lon=..&format=jsonv2&addressdetails=1
// Query values are read in the form encoding ("+" is a space). Search matches places whose
// display name contains every word of the query; reverse answers the nearest place within
// 1.5 km, else {"error": "Unable to geocode"}.

#include "geo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace emu::detail {

namespace {

// Answers forward and reverse geocoding requests from a list of places read once from a JSON file.
// geoService picks the handler by path; both handlers read their parameters through param, scan
// the whole list linearly and format hits with placeJson. Search filters by text and ranks the
// hits, while reverse keeps the closest place. The list is never changed after loading, which is
// why the handlers can hold plain pointers to its entries.
const QString kLicence = QStringLiteral("Data © OpenStreetMap contributors, ODbL 1.0. http://osm.org/copyright");

// An unreadable file or one without a JSON array gives an empty list, so requests find nothing
// instead of failing. Missing keys become empty strings or 0.
QList<Place> loadPlaces()
{
    QList<Place> out;
    QFile f(QStringLiteral(MIRAVONTE_EMULATOR_PLACES));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QJsonArray arr = QJsonDocument::fromJson(f.readAll()).array();
    qint64 id = 200000;
    for (const QJsonValue& v : arr) {
        const QJsonObject o = v.toObject();
        Place p;
        // Ids follow the file order starting at 200001, so reordering the entries changes the ids
        // that clients see.
        p.id = ++id;
        p.name = o.value(u"name").toString();
        p.category = o.value(u"class").toString();
        p.type = o.value(u"type").toString();
        p.locality = o.value(u"locality").toString();
        p.postcode = o.value(u"postcode").toString();
        p.lat = o.value(u"lat").toDouble();
        p.lon = o.value(u"lon").toDouble();
        p.displayName = o.value(u"display_name").toString();
        // Lowered once here; search lowers the query too, which makes matching ignore case.
        p.searchText = p.displayName.toLower();
        out.append(p);
    }
    return out;
}

// Form-decoded value of a query parameter; nullopt when absent.
std::optional<QString> param(const Incoming& in, const QString& name)
{
    // Reads the still encoded items, so that a "+" for a space can be told from an encoded plus.
    // Replacing comes before decoding: "a%2Bb+c" becomes "a+b c", while the reverse order would
    // lose the real plus. The first item with a matching key wins.
    for (const auto& [k, v] : in.query.queryItems(QUrl::FullyEncoded)) {
        QByteArray key = k.toLatin1();
        key.replace('+', ' ');
        if (QUrl::fromPercentEncoding(key) != name) continue;
        QByteArray value = v.toLatin1();
        value.replace('+', ' ');
        return QUrl::fromPercentEncoding(value);
    }
    return std::nullopt;
}

// Haversine great-circle distance on a sphere, in metres because r is. One degree of latitude
// comes to about 111195 m.
double distanceMeters(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double r = 6371000.0;
    const double dLat = qDegreesToRadians(lat2 - lat1);
    const double dLon = qDegreesToRadians(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(qDegreesToRadians(lat1)) * std::cos(qDegreesToRadians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root slightly above 1 for opposite points, where asin would give NaN;
    // min prevents that.
    return 2 * r * std::asin(std::min(1.0, std::sqrt(a)));
}

int rankOf(const Place& p)
{
    if (p.type == u"suburb") return 16;
    if (p.type == u"hospital") return 30;
    return 30;
}

// `v2` only decides whether the class is sent under "category" or "class"; `details` adds the
// address block.
QJsonObject placeJson(const Place& p, bool v2, bool details)
{
    QJsonObject o;
    o.insert(u"place_id", p.id);
    o.insert(u"licence", kLicence);
    o.insert(u"osm_type", QStringLiteral("node"));
    // Derived from the place id so it stays the same between requests: 200001 gives 1007400037.
    o.insert(u"osm_id", p.id * 37 + 1000000000LL);
    o.insert(u"lat", QString::number(p.lat, 'f', 7));
    o.insert(u"lon", QString::number(p.lon, 'f', 7));
    o.insert(v2 ? u"category" : u"class", p.category);
    o.insert(u"type", p.type);
    o.insert(u"place_rank", rankOf(p));
    o.insert(u"importance", p.type == u"hospital" || p.type == u"suburb" ? 0.45 : 0.2);
    o.insert(u"addresstype", p.type == u"suburb" ? QStringLiteral("suburb") : p.category);
    o.insert(u"name", p.name);
    o.insert(u"display_name", p.displayName);
    if (details) {
        QJsonObject a;
        // A suburb gets no entry under its category; its name appears as "suburb" below when it
        // has no locality of its own.
        if (p.type != u"suburb") a.insert(p.category, p.name);
        if (!p.locality.isEmpty()) a.insert(u"suburb", p.locality);
        else a.insert(u"suburb", p.name);
        a.insert(u"city", QStringLiteral("Bengaluru"));
        a.insert(u"county", QStringLiteral("Bangalore Urban"));
        a.insert(u"state", QStringLiteral("Karnataka"));
        a.insert(u"postcode", p.postcode);
        a.insert(u"country", QStringLiteral("India"));
        a.insert(u"country_code", QStringLiteral("in"));
        o.insert(u"address", a);
    }
    // Half the box size in degrees. A suburb at latitude 12.97 spans 12.96 to 12.98; the order is
    // south, north, west, east.
    const double d = p.type == u"suburb" ? 0.01 : 0.0005;
    o.insert(u"boundingbox", QJsonArray{QString::number(p.lat - d, 'f', 7), QString::number(p.lat + d, 'f', 7),
                                        QString::number(p.lon - d, 'f', 7), QString::number(p.lon + d, 'f', 7)});
    return o;
}

Reply nominatimError(int status, const QString& message)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}}});
}

Reply search(const Incoming& in)
{
    const QString format = param(in, QStringLiteral("format")).value_or(QStringLiteral("jsonv2"));
    if (format != u"json" && format != u"jsonv2") return nominatimError(400, QStringLiteral("Parameter 'format': unsupported in this stand-in."));
    const QString q = param(in, QStringLiteral("q")).value_or(QString()).trimmed().toLower();
    if (q.isEmpty()) return nominatimError(400, QStringLiteral("Nominatim needs a query string ('q') or structured query parameters."));
    const bool details = param(in, QStringLiteral("addressdetails")).value_or(QString()) == u"1";
    bool ok = false;
    // Text that is not a number falls back to 10, and numbers are clamped: 0 becomes 1 and 100
    // becomes 40.
    int limit = param(in, QStringLiteral("limit")).value_or(QStringLiteral("10")).toInt(&ok);
    if (!ok) limit = 10;
    limit = std::clamp(limit, 1, 40);
    const auto countries = param(in, QStringLiteral("countrycodes"));
    // A country list without "in" gives an empty result, not an error; "us,in" passes.
    if (countries && !countries->toLower().split(u',').contains(QStringLiteral("in"))) return jsonReply(200, QJsonDocument(QJsonArray()));

    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList words = q.split(separators, Qt::SkipEmptyParts);
    QList<const Place*> hits;
    for (const Place& p : places()) {
        // Words match as substrings in any order, so "hosp" finds "hospital".
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return p.searchText.contains(w); })) hits.append(&p);
    }
    // Lower is better: exact name, name prefix, inside the name, then elsewhere in the display
    // name. Doubling leaves room for the type to break ties within a tier: another type with an
    // exact name scores 1, still ahead of a suburb with a prefix match at 2.
    const auto score = [&](const Place* p) {
        const QString name = p->name.toLower();
        int s = name == q ? 0 : name.startsWith(q) ? 1 : name.contains(q) ? 2 : 3;
        return s * 2 + (p->type == u"suburb" || p->type == u"hospital" ? 0 : 1);
    };
    std::stable_sort(hits.begin(), hits.end(), [&](const Place* a, const Place* b) {
        const int sa = score(a), sb = score(b);
        return sa != sb ? sa < sb : a->name < b->name;
    });
    QJsonArray arr;
    for (const Place* p : hits) {
        if (arr.size() >= limit) break;
        arr.append(placeJson(*p, format == u"jsonv2", details));
    }
    return jsonReply(200, QJsonDocument(arr));
}

Reply reverse(const Incoming& in)
{
    // The default here is xml, which the next check refuses, so a reverse request has to name a
    // JSON format.
    const QString format = param(in, QStringLiteral("format")).value_or(QStringLiteral("xml"));
    if (format != u"json" && format != u"jsonv2") return nominatimError(400, QStringLiteral("Parameter 'format': unsupported in this stand-in."));
    const auto latText = param(in, QStringLiteral("lat"));
    const auto lonText = param(in, QStringLiteral("lon"));
    if (!latText || !lonText) return nominatimError(400, QStringLiteral("Need coordinates or OSM object to lookup."));
    bool okLat = false, okLon = false;
    const double lat = latText->toDouble(&okLat);
    const double lon = lonText->toDouble(&okLon);
    if (!okLat || !okLon || std::abs(lat) > 90 || std::abs(lon) > 180)
        return nominatimError(400, QStringLiteral("Floating-point number expected for parameter 'lat' and 'lon'."));
    const Place* best = nullptr;
    // Starts at the search radius, so one comparison serves both as cutoff and as minimum. It is
    // strict: a place at exactly 1500 m is not found, and the earlier of two equally near places
    // wins.
    double bestD = 1500.0;
    for (const Place& p : places()) {
        const double d = distanceMeters(lat, lon, p.lat, p.lon);
        if (d < bestD) {
            bestD = d;
            best = &p;
        }
    }
    // Finding nothing is a 200 reply with a plain string under "error", unlike the code and
    // message object of nominatimError.
    if (!best) return jsonReply(200, QJsonObject{{QStringLiteral("error"), QStringLiteral("Unable to geocode")}});
    // Address details are on unless the value is "0", while search sends them only for "1".
    const bool details = param(in, QStringLiteral("addressdetails")).value_or(QStringLiteral("1")) != u"0";
    return jsonReply(200, placeJson(*best, format == u"jsonv2", details));
}

} // namespace

// Loaded on the first call and kept until the program ends, so later edits to the file are not
// seen.
const QList<Place>& places()
{
    static const QList<Place> all = loadPlaces();
    return all;
}

Reply geoService(const Incoming& in)
{
    const QStringList& s = in.segments;
    // The method is checked before the path, so a POST to an unknown path gets 405 and not the
    // not-found page.
    if (in.method != u"GET") return nominatimError(405, QStringLiteral("Method not allowed."));
    if (s.size() == 2 && s[1] == u"search") return search(in);
    if (s.size() == 2 && s[1] == u"reverse") return reverse(in);
    return notFoundPage(in.rawPath);
}

} // namespace emu::detail
