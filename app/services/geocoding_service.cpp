/*
 * Looks up places by text and by coordinates over HTTP, asking a Nominatim-style service and
 * turning its JSON into GeocodeResult values. Both look-ups take the same path: a cache hit
 * returns at once, otherwise the coroutine waits for its turn in the slot chain, sends the request
 * and parses the reply. The caches and the chain sit in one process-wide object that has no lock,
 * so calls must not run on several threads at once. Request and parse errors end as an empty list
 * or an empty optional.
 */
#include "services/geocoding_service.h"

#include "core/deployment_settings.h"
#include "core/http.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <list>

const QByteArray GeocodingService::kUserAgent = QByteArrayLiteral("MIRAVONTE-Admin/1.0 (call-centre-module)");

namespace {

// The slot chain: one slot at a time, each held for the spacing from its start. Waiters are
// served in the order they asked; a waiter whose coroutine is destroyed leaves the queue.
class SlotChain {
public:
    class Awaiter {
    public:
        explicit Awaiter(SlotChain& chain) : chain_(chain) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter()
        {
            // A coroutine destroyed while it waits runs this destructor, so the chain never
            // resumes a dead handle.
            if (queued_) chain_.queue_.remove(this);
        }
        bool await_ready()
        {
            // A free chain implies an empty queue, because the timer callback passes the slot
            // straight to the next waiter. Taking the slot here therefore overtakes nobody.
            if (chain_.busy_) return false;
            chain_.grant();
            return true;
        }
        void await_suspend(std::coroutine_handle<> h)
        {
            handle_ = h;
            queued_ = true;
            chain_.queue_.push_back(this);
        }
        void await_resume() noexcept {}

    private:
        friend class SlotChain;
        SlotChain& chain_;
        std::coroutine_handle<> handle_;
        bool queued_ = false;
    };

    Awaiter next() { return Awaiter(*this); }

    // Waiters are dropped without being resumed, so their coroutines stay suspended. Clearing
    // queued_ stops their destructors from searching the queue later.
    void reset()
    {
        // A timer started before the reset still fires, but it holds the old number and returns
        // early. Without this it would free a slot granted after the reset.
        ++generation_;
        busy_ = false;
        for (Awaiter* w : queue_) w->queued_ = false;
        queue_.clear();
    }

    GeocodingService::TimerStarter timer;

private:
    // Takes the slot and starts the timer that hands it on. Three requests made together at 0 ms
    // start at about 0, 1100 and 2200 ms.
    void grant()
    {
        busy_ = true;
        const quint64 gen = generation_;
        auto fire = [this, gen] {
            if (gen != generation_) return;
            busy_ = false;
            if (queue_.empty()) return;
            Awaiter* w = queue_.front();
            queue_.pop_front();
            w->queued_ = false;
            // The slot is taken again before the waiter runs, so a request made by the resumed
            // coroutine queues up instead of starting at once. The waiter is not touched after
            // resume(), as it may be gone by then.
            grant();
            w->handle_.resume();
        };
        if (timer) timer(GeocodingService::kSlotSpacingMs, fire);
        else QTimer::singleShot(GeocodingService::kSlotSpacingMs, Qt::PreciseTimer, QCoreApplication::instance(), fire);
    }

    std::list<Awaiter*> queue_;
    bool busy_ = false;
    quint64 generation_ = 0;
};

struct State {
    QHash<QString, QList<GeocodeResult>> searchCache;
    // An entry with an empty optional is a hit that answers "no place"; a missing key means a
    // request is needed.
    QHash<QString, std::optional<GeocodeResult>> reverseCache;
    SlotChain chain;
};

State& state()
{
    static State s;
    return s;
}

// Form encoding of a query value: UTF-8, unreserved characters kept, a space as "+".
QByteArray formEncoded(const QString& value)
{
    // Spaces are left alone in this step and become "+" in the next. A real plus sign is already
    // %2B by then, so "MG Road+1" gives "MG+Road%2B1".
    QByteArray out = QUrl::toPercentEncoding(value, " ");
    out.replace(' ', '+');
    return out;
}

QUrl requestUrl(const char* path, const QList<QPair<const char*, QString>>& params)
{
    QByteArray query;
    for (const auto& [name, value] : params) {
        if (!query.isEmpty()) query += '&';
        query += name;
        query += '=';
        query += formEncoded(value);
    }
    // The parts are joined as encoded bytes and read with fromEncoded, so existing escapes are not
    // escaped a second time.
    return QUrl::fromEncoded(QUrl(DeploymentSettings::instance().geocoder).toEncoded() + path + '?' + query);
}

// Built outside the coroutines: GCC 12 miscompiles braced lists inside them.
QUrl searchUrl(const QString& q)
{
    return requestUrl("/search", {{"q", q},
                                  {"format", QStringLiteral("jsonv2")},
                                  {"addressdetails", QStringLiteral("1")},
                                  {"limit", QStringLiteral("8")},
                                  {"countrycodes", QStringLiteral("in")}});
}

QUrl reverseUrl(double lat, double lon)
{
    return requestUrl("/reverse", {{"lat", GeocodingService::coordinateText(lat)},
                                   {"lon", GeocodingService::coordinateText(lon)},
                                   {"format", QStringLiteral("jsonv2")},
                                   {"addressdetails", QStringLiteral("1")}});
}

// Accepts a JSON number or a string holding one. The whole trimmed string must be a number, so
// "12.5N" gives none.
std::optional<double> parseCoordinate(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    if (!v.isString()) return std::nullopt;
    const QByteArray text = v.toString().trimmed().toLatin1();
    if (text.isEmpty()) return std::nullopt;
    double d = 0;
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (*begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, d);
    // from_chars also reads "inf" and "nan", hence the check for a finite value.
    if (ec != std::errc() || ptr != end || !std::isfinite(d)) return std::nullopt;
    return d;
}

Task<HttpResponse> get(QUrl url)
{
    HttpHeaders headers;
    headers.append({QByteArrayLiteral("User-Agent"), GeocodingService::kUserAgent});
    co_return co_await Http::send(QByteArrayLiteral("GET"), std::move(url), headers);
}

} // namespace

GeocodeResult GeocodeResult::fromNominatim(const QJsonObject& object)
{
    const auto lat = parseCoordinate(object.value(QStringLiteral("lat")));
    const auto lon = parseCoordinate(object.value(QStringLiteral("lon")));
    if (!lat || !lon) throw GeocodeFormatError("Nominatim result missing lat/lon");
    const QJsonValue name = object.value(QStringLiteral("display_name"));
    GeocodeResult r;
    // A missing name does not reject the place: it becomes an empty string, and a numeric name
    // becomes text.
    r.displayName = name.isString() ? name.toString() : (name.isDouble() ? QString::number(name.toDouble()) : QString());
    r.lat = *lat;
    r.lon = *lon;
    return r;
}

// Case and outer spaces do not matter: " MG Road " gives "in|mg road". The request itself still
// carries the caller's own spelling.
QString GeocodingService::searchKey(const QString& query)
{
    return QStringLiteral("in|") + query.trimmed().toLower();
}

// Rounding to five decimals, about a metre of latitude, lets close points share an entry:
// 12.971598 and 12.971604 both give 12.97160.
QString GeocodingService::reverseKey(double lat, double lon)
{
    return QStringLiteral("rev:%1,%2").arg(QString::number(lat, 'f', 5), QString::number(lon, 'f', 5));
}

QString GeocodingService::coordinateText(double v)
{
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, ec == std::errc() ? int(ptr - buf) : 0);
    // 12 is written as "12" and becomes "12.0". Text with an exponent, such as "1e+22", and values
    // that are not finite stay as they are.
    if (std::isfinite(v) && !s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}

Task<QList<GeocodeResult>> GeocodingService::search(QString query)
{
    const QString q = query.trimmed();
    // The length is taken after trimming, so "ab " counts as 2 and returns without a request or a
    // slot.
    if (q.size() < kMinQueryLength) co_return QList<GeocodeResult>{};
    const QString key = searchKey(q);
    if (auto it = state().searchCache.constFind(key); it != state().searchCache.constEnd()) co_return *it;

    // The awaiter lives in this coroutine's frame, which ties its place in the queue to the life
    // of the coroutine.
    co_await state().chain.next();
    try {
        const HttpResponse reply = co_await get(searchUrl(q));
        if (reply.status != 200) co_return QList<GeocodeResult>{};
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) co_return QList<GeocodeResult>{};
        QList<GeocodeResult> results;
        for (const QJsonValue& element : doc.array()) {
            if (!element.isObject()) continue;
            try {
                // One unusable element costs only itself: three elements, one of them without
                // "lat", give two results.
                results.append(GeocodeResult::fromNominatim(element.toObject()));
            } catch (const GeocodeFormatError&) {
            }
        }
        // Only a reply that parsed as an array gets this far, so a failed search is asked again
        // next time. An empty array is cached too.
        state().searchCache.insert(key, results);
        co_return results;
    } catch (const std::exception&) {
        co_return QList<GeocodeResult>{};
    }
}

Task<std::optional<GeocodeResult>> GeocodingService::reverse(double lat, double lon)
{
    const QString key = reverseKey(lat, lon);
    if (auto it = state().reverseCache.constFind(key); it != state().reverseCache.constEnd()) co_return *it;

    co_await state().chain.next();
    std::optional<GeocodeResult> result;
    try {
        const HttpResponse reply = co_await get(reverseUrl(lat, lon));
        if (reply.status == 200) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
            if (error.error == QJsonParseError::NoError && doc.isObject()) {
                const QJsonObject object = doc.object();
                const QJsonValue err = object.value(QStringLiteral("error"));
                // A reply can have status 200 and still carry an "error" member instead of a
                // place; the result then stays empty.
                if (err.isUndefined() || err.isNull()) result = GeocodeResult::fromNominatim(object);
            }
        }
    } catch (const std::exception&) {
        result.reset();
    }
    state().reverseCache.insert(key, result);
    co_return result;
}

void GeocodingService::setTimerForTesting(TimerStarter starter)
{
    state().chain.timer = std::move(starter);
}

// The timer set by setTimerForTesting stays installed.
void GeocodingService::resetForTesting()
{
    state().searchCache.clear();
    state().reverseCache.clear();
    state().chain.reset();
}
