/*
 * Checks, orders and edits typed JSON values, which are objects whose single key names the type,
 * as in {"integerValue":"5"}. normalizeValue and normalizeFields call each other to bring nested
 * input into one canonical form, and the comparison and accessor functions expect that form, so
 * input is normalized before it is compared. Field paths are first split by parseFieldPath, and
 * the resulting segments then lead getField, setField and removeField down through nested maps.
 * Apart from one compiled regular expression, no state is kept between calls.
 */
#include "values.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace emu::detail {

namespace {

constexpr qint64 kMinSeconds = -62135596800LL;  // 0001-01-01T00:00:00Z
constexpr qint64 kMaxSeconds = 253402300799LL;  // 9999-12-31T23:59:59Z

// The order of the enumerators is the sort order between types, because compareValues compares
// their integer values; moving one changes how mixed values sort. Integers and doubles share
// Number so that they are compared by value.
enum class Rank { Null, Boolean, Number, Timestamp, String, Bytes, Reference, GeoPoint, Array, Map };

QString kindOf(const QJsonObject& v) { return v.isEmpty() ? QString() : v.constBegin().key(); }

Rank rankOf(const QString& kind)
{
    if (kind == u"nullValue") return Rank::Null;
    if (kind == u"booleanValue") return Rank::Boolean;
    if (kind == u"integerValue" || kind == u"doubleValue") return Rank::Number;
    if (kind == u"timestampValue") return Rank::Timestamp;
    if (kind == u"stringValue") return Rank::String;
    if (kind == u"bytesValue") return Rank::Bytes;
    if (kind == u"referenceValue") return Rank::Reference;
    if (kind == u"geoPointValue") return Rank::GeoPoint;
    if (kind == u"arrayValue") return Rank::Array;
    // An unknown kind, or the empty one that kindOf gives for an empty object, is also ranked as a
    // map.
    return Rank::Map;
}

// Uses only the < operator, so a NaN on either side would come out as equal; callers with doubles
// deal with NaN first.
template <typename T> int sign(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Compares an integer with a double exactly (no rounding of large integers).
int compareIntDouble(qint64 i, double d)
{
    if (std::isnan(d)) return 1;
    // The two range tests keep the cast below defined: 2^63 is one past the largest qint64, while
    // -2^63 still fits, hence >= here and a strict < on the next line.
    if (d >= 9223372036854775808.0) return -1;
    if (d < -9223372036854775808.0) return 1;
    const double whole = std::trunc(d);
    const auto wi = static_cast<qint64>(whole);
    if (i != wi) return sign(i, wi);
    // The whole parts are equal, so the fraction decides: 3 against 3.5 gives sign(0, 0.5) = -1,
    // and -3 against -3.5 gives sign(0, -0.5) = 1.
    return sign(0.0, d - whole);
}

int compareNumbers(const QJsonObject& a, const QJsonObject& b)
{
    const bool ai = isInteger(a), bi = isInteger(b);
    if (ai && bi) return sign(integerOf(a), integerOf(b));
    if (ai) return compareIntDouble(integerOf(a), doubleOf(b));
    // The operands are swapped to fit the helper, so its result is negated.
    if (bi) return -compareIntDouble(integerOf(b), doubleOf(a));
    const double x = doubleOf(a), y = doubleOf(b);
    // NaN equals NaN and sorts before every other number, which keeps the order total; the plain <
    // in sign could not do that.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return sign(x, y);
}

int compareTimestamps(const QString& a, const QString& b)
{
    const auto x = parseTimestamp(a), y = parseTimestamp(b);
    // If either text does not parse, both are compared as plain text, so there is still a definite
    // result.
    if (!x || !y) return compareUtf8(a, b);
    if (x->seconds != y->seconds) return sign(x->seconds, y->seconds);
    return sign(x->nanos, y->nanos);
}

// Compares segment by segment, since the slash would otherwise take part in the order. As whole
// strings a-b/c sorts before a/b, because "-" is below "/"; by segments a/b comes first, because
// "a" is a prefix of "a-b". When one path is the start of the other, the shorter comes first.
int compareReferences(const QString& a, const QString& b)
{
    const QStringList x = a.split(u'/'), y = b.split(u'/');
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
        if (const int c = compareUtf8(x[i], y[i])) return c;
    return sign(x.size(), y.size());
}

// Tries the standard alphabet, then the URL-safe one, each in strict mode so that bad characters
// fail instead of being skipped. out is left untouched on failure.
bool decodeBase64(const QString& text, QByteArray& out)
{
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return false;
    out = *r;
    return true;
}

// The three names are the spellings doubleValue writes for numbers JSON cannot hold, so stored
// values read back unchanged.
std::optional<double> parseDoubleText(const QString& s)
{
    if (s == u"NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == u"Infinity") return std::numeric_limits<double>::infinity();
    if (s == u"-Infinity") return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

// Always returns false, so a caller can record the message and leave in one statement.
bool fail(QString& error, const QString& message)
{
    error = message;
    return false;
}

}  // namespace

// Byte order in UTF-8 is code point order, which the UTF-16 units of a QString do not give beyond
// U+FFFF: U+1F600 starts with the unit D83D, below U+FF5E, but its first UTF-8 byte F0 is above
// EF. On a common prefix the shorter string comes first.
int compareUtf8(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0) return c < 0 ? -1 : 1;
    return sign(x.size(), y.size());
}

std::optional<Timestamp> parseTimestamp(const QString& text)
{
    // Groups 1 to 6 are date and time, 7 the fraction, 8 the Z, and 9 to 11 the sign, hours and
    // minutes of an offset. The code below relies on these numbers.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hh = m.captured(4).toInt(), mm = m.captured(5).toInt(), ss = m.captured(6).toInt();
    // The pattern checks only digit counts, so impossible dates such as 30 February are caught
    // here; a leap second written as 60 is refused too.
    if (!date.isValid() || hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    Timestamp t;
    t.seconds = QDateTime(date, QTime(hh, mm, ss), QTimeZone::utc()).toSecsSinceEpoch();
    if (!m.captured(9).isEmpty()) {
        const int oh = m.captured(10).toInt(), om = m.captured(11).toInt();
        if (oh > 23 || om > 59) return std::nullopt;
        // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00:00+05:30
        // has an offset of 19800 seconds and becomes 06:30:00Z.
        const qint64 offset = (oh * 3600 + om * 60) * (m.captured(9) == u"-" ? -1 : 1);
        t.seconds -= offset;
    }
    const QString frac = m.captured(7);
    // Zeros are added on the right to make nine digits, so .5 reads as 500000000 nanoseconds and
    // not as 5.
    if (!frac.isEmpty()) t.nanos = (frac + QString(9 - frac.size(), u'0')).toInt();
    // Tested after the offset is applied, because the offset can push a time over the limit:
    // 0001-01-01T00:00:00+01:00 falls an hour before the minimum.
    if (t.seconds < kMinSeconds || t.seconds > kMaxSeconds) return std::nullopt;
    return t;
}

QString formatTimestamp(const Timestamp& t)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(t.seconds, QTimeZone::utc());
    QString s = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Trailing zeros go in groups of three, so 120000000 prints as .120 and 1000 as .000001. Zero
    // nanoseconds must skip this block, or the loop would remove all nine digits and leave a bare
    // dot.
    if (t.nanos != 0) {
        QString frac = QStringLiteral("%1").arg(t.nanos, 9, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1String("000"))) frac.chop(3);
        s += u'.' + frac;
    }
    return s + u'Z';
}

QString formatMicros(qint64 micros)
{
    // Rounds down for negative input so that the remainder stays non-negative: -1 gives second -1
    // and 999999000 nanoseconds, printed as 1969-12-31T23:59:59.999999Z.
    const qint64 secs = micros >= 0 ? micros / 1'000'000 : (micros - 999'999) / 1'000'000;
    return formatTimestamp({secs, int((micros - secs * 1'000'000) * 1000)});
}

// Writes the canonical form of one typed value to out, or returns false with a message in error;
// out is meaningful only on true. insideArray refuses an array directly inside an array. A map in
// between lifts the ban, because normalizeFields calls back without the flag.
bool normalizeValue(const QJsonValue& in, QJsonObject& out, QString& error, bool insideArray)
{
    if (!in.isObject()) return fail(error, QStringLiteral("Invalid value: a typed value must be a JSON object."));
    const QJsonObject o = in.toObject();
    if (o.size() != 1) {
        if (o.isEmpty()) return fail(error, QStringLiteral("Invalid value: the value type is not set."));
        return fail(error, QStringLiteral("Invalid value: more than one value type is set (%1).").arg(o.keys().join(u", ")));
    }
    const QString kind = o.constBegin().key();
    const QJsonValue v = o.constBegin().value();
    out = QJsonObject();
    if (kind == u"nullValue") {
        if (!v.isNull() && v.toString() != u"NULL_VALUE")
            return fail(error, QStringLiteral("Invalid value at 'null_value' (type.googleapis.com/google.protobuf.NullValue)."));
        out.insert(kind, QJsonValue::Null);
    } else if (kind == u"booleanValue") {
        if (!v.isBool()) return fail(error, QStringLiteral("Invalid value at 'boolean_value' (TYPE_BOOL)."));
        out.insert(kind, v);
    } else if (kind == u"integerValue") {
        bool ok = false;
        qint64 n = 0;
        if (v.isString()) {
            n = v.toString().toLongLong(&ok, 10);
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            // A JSON number passes only if it is whole and strictly within 2^63 either way, which
            // keeps the cast defined: 7.0 is accepted, 7.5 is not.
            ok = std::trunc(d) == d && std::fabs(d) < 9223372036854775808.0;
            n = ok ? static_cast<qint64>(d) : 0;
        }
        if (!ok) return fail(error, QStringLiteral("Invalid value at 'integer_value' (TYPE_INT64), %1.").arg(v.isString() ? u'"' + v.toString() + u'"' : QStringLiteral("non-integer")));
        // Stored as text because a JSON double loses integer digits above 2^53. Printing the
        // parsed number also removes variants, so "007" becomes "7".
        out.insert(kind, QString::number(n));
    } else if (kind == u"doubleValue") {
        std::optional<double> d;
        if (v.isDouble()) d = v.toDouble();
        else if (v.isString()) d = parseDoubleText(v.toString());
        if (!d) return fail(error, QStringLiteral("Invalid value at 'double_value' (TYPE_DOUBLE)."));
        out = doubleValue(*d);
    } else if (kind == u"timestampValue") {
        const auto t = v.isString() ? parseTimestamp(v.toString()) : std::nullopt;
        if (!t) return fail(error, QStringLiteral("Invalid value at 'timestamp_value' (type.googleapis.com/google.protobuf.Timestamp), Field 'timestamp_value', Invalid time format."));
        Timestamp micro = *t;
        micro.nanos -= micro.nanos % 1000;  // stored to the microsecond
        // Formatting again rewrites an offset as UTC: 12:00:00.1+05:30 is stored with the time
        // 06:30:00.100Z.
        out.insert(kind, formatTimestamp(micro));
    } else if (kind == u"stringValue") {
        if (!v.isString()) return fail(error, QStringLiteral("Invalid value at 'string_value' (TYPE_STRING)."));
        out.insert(kind, v);
    } else if (kind == u"bytesValue") {
        QByteArray bytes;
        if (!v.isString() || !decodeBase64(v.toString(), bytes))
            return fail(error, QStringLiteral("Invalid value at 'bytes_value' (TYPE_BYTES), Base64 decoding failed."));
        // Encoded anew, so bytes sent in the URL-safe alphabet are stored in the standard one.
        out.insert(kind, QString::fromLatin1(bytes.toBase64()));
    } else if (kind == u"referenceValue") {
        if (!v.isString() || !v.toString().startsWith(u"projects/"))
            return fail(error, QStringLiteral("Invalid value at 'reference_value': not a document resource name."));
        out.insert(kind, v);
    } else if (kind == u"geoPointValue") {
        if (!v.isObject()) return fail(error, QStringLiteral("Invalid value at 'geo_point_value'."));
        const QJsonObject g = v.toObject();
        for (auto it = g.begin(); it != g.end(); ++it)
            if ((it.key() != u"latitude" && it.key() != u"longitude") || !it.value().isDouble())
                return fail(error, QStringLiteral("Invalid value at 'geo_point_value'."));
        const double lat = g.value(u"latitude").toDouble(), lng = g.value(u"longitude").toDouble();
        if (std::fabs(lat) > 90 || std::fabs(lng) > 180) return fail(error, QStringLiteral("Latitude must be in [-90, 90] and longitude in [-180, 180]."));
        QJsonObject point;
        // A coordinate of 0 is left out, and a missing one was read as 0 above, so both ways of
        // writing it end in the same form.
        if (lat != 0) point.insert(QStringLiteral("latitude"), lat);
        if (lng != 0) point.insert(QStringLiteral("longitude"), lng);
        out.insert(kind, point);
    } else if (kind == u"arrayValue") {
        if (insideArray) return fail(error, QStringLiteral("Cannot convert an array value in an array value."));
        if (!v.isObject()) return fail(error, QStringLiteral("Invalid value at 'array_value'."));
        const QJsonObject a = v.toObject();
        if (a.size() > 1 || (a.size() == 1 && !a.contains(u"values")))
            return fail(error, QStringLiteral("Invalid JSON payload received. Unknown name in 'array_value'."));
        const QJsonValue values = a.value(u"values");
        if (!values.isUndefined() && !values.isArray()) return fail(error, QStringLiteral("Invalid value at 'array_value.values'."));
        QJsonArray items;
        for (const QJsonValue& item : values.toArray()) {
            QJsonObject n;
            // The first bad item ends the whole conversion, and its message is already in error.
            if (!normalizeValue(item, n, error, true)) return false;
            items.append(n);
        }
        QJsonObject arr;
        // An empty array becomes an empty object, whether "values" was absent or empty in the
        // input; maps do the same with "fields" below.
        if (!items.isEmpty()) arr.insert(QStringLiteral("values"), items);
        out.insert(kind, arr);
    } else if (kind == u"mapValue") {
        if (!v.isObject()) return fail(error, QStringLiteral("Invalid value at 'map_value'."));
        const QJsonObject m = v.toObject();
        if (m.size() > 1 || (m.size() == 1 && !m.contains(u"fields")))
            return fail(error, QStringLiteral("Invalid JSON payload received. Unknown name in 'map_value'."));
        QJsonObject fields;
        if (m.contains(u"fields") && !normalizeFields(m.value(u"fields"), fields, error)) return false;
        QJsonObject map;
        if (!fields.isEmpty()) map.insert(QStringLiteral("fields"), fields);
        out.insert(kind, map);
    } else {
        return fail(error, QStringLiteral("Invalid JSON payload received. Unknown name \"%1\": Cannot find field.").arg(kind));
    }
    return true;
}

// Missing or null input counts as an empty set of fields and succeeds. Otherwise each field goes
// through normalizeValue, and the first failure stops the loop.
bool normalizeFields(const QJsonValue& in, QJsonObject& out, QString& error)
{
    out = QJsonObject();
    if (in.isUndefined() || in.isNull()) return true;
    if (!in.isObject()) return fail(error, QStringLiteral("Invalid JSON payload received. 'fields' must be an object."));
    const QJsonObject o = in.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key().isEmpty()) return fail(error, QStringLiteral("Field names must not be empty."));
        QJsonObject n;
        if (!normalizeValue(it.value(), n, error)) return false;
        out.insert(it.key(), n);
    }
    return true;
}

// Returns -1, 0 or 1. Values of different rank are ordered by type alone, so any number sorts
// before any string whatever they contain.
int compareValues(const QJsonObject& a, const QJsonObject& b)
{
    const QString ka = kindOf(a), kb = kindOf(b);
    const Rank ra = rankOf(ka), rb = rankOf(kb);
    if (ra != rb) return sign(int(ra), int(rb));
    const QJsonValue va = a.value(ka), vb = b.value(kb);
    switch (ra) {
    case Rank::Null: return 0;
    case Rank::Boolean: return sign(int(va.toBool()), int(vb.toBool()));
    // Takes the whole objects, as one side may be an integerValue and the other a doubleValue.
    case Rank::Number: return compareNumbers(a, b);
    case Rank::Timestamp: return compareTimestamps(va.toString(), vb.toString());
    case Rank::String: return compareUtf8(va.toString(), vb.toString());
    // Decoded first because base64 text does not sort like its bytes: the byte 0xD0 is "0A==" and
    // 0x00 is "AA==", yet "0" comes before "A" as text.
    case Rank::Bytes: {
        QByteArray x, y;
        decodeBase64(va.toString(), x);
        decodeBase64(vb.toString(), y);
        return sign(x, y);
    }
    case Rank::Reference: return compareReferences(va.toString(), vb.toString());
    case Rank::GeoPoint: {
        const QJsonObject x = va.toObject(), y = vb.toObject();
        if (const int c = sign(x.value(u"latitude").toDouble(), y.value(u"latitude").toDouble())) return c;
        return sign(x.value(u"longitude").toDouble(), y.value(u"longitude").toDouble());
    }
    case Rank::Array: {
        const QJsonArray x = va.toObject().value(u"values").toArray(), y = vb.toObject().value(u"values").toArray();
        // The first differing element decides, so [2] sorts after [1, 9]; if none differs, the
        // shorter array comes first.
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
            if (const int c = compareValues(x[i].toObject(), y[i].toObject())) return c;
        return sign(x.size(), y.size());
    }
    case Rank::Map: {
        const QJsonObject x = va.toObject().value(u"fields").toObject(), y = vb.toObject().value(u"fields").toObject();
        QStringList xk = x.keys(), yk = y.keys();
        const auto byUtf8 = [](const QString& l, const QString& r) { return compareUtf8(l, r) < 0; };
        // Sorted explicitly so that keys follow the same UTF-8 order as string values.
        std::sort(xk.begin(), xk.end(), byUtf8);
        std::sort(yk.begin(), yk.end(), byUtf8);
        for (qsizetype i = 0; i < std::min(xk.size(), yk.size()); ++i) {
            if (const int c = compareUtf8(xk[i], yk[i])) return c;
            // A key's value is compared before the next key is looked at, so {a: 2} sorts after
            // {a: 1, b: 5} although it has fewer fields.
            if (const int c = compareValues(x.value(xk[i]).toObject(), y.value(yk[i]).toObject())) return c;
        }
        return sign(xk.size(), yk.size());
    }
    }
    return 0;
}

// Differs from a compareValues result of 0 in that a NaN double equals nothing, itself included.
// The integer 1 and the double 1.0 are equal.
bool valuesEqual(const QJsonObject& a, const QJsonObject& b)
{
    if (isDouble(a) && std::isnan(doubleOf(a))) return false;
    if (isDouble(b) && std::isnan(doubleOf(b))) return false;
    return compareValues(a, b) == 0;
}

bool isInteger(const QJsonObject& v) { return v.contains(u"integerValue"); }
bool isDouble(const QJsonObject& v) { return v.contains(u"doubleValue"); }

// Reads only the text form that normalizeValue and integerValue write; anything else gives 0.
qint64 integerOf(const QJsonObject& v) { return v.value(u"integerValue").toString().toLongLong(); }

double doubleOf(const QJsonObject& v)
{
    const QJsonValue d = v.value(u"doubleValue");
    if (d.isString()) return parseDoubleText(d.toString()).value_or(0.0);
    return d.toDouble();
}

QJsonObject integerValue(qint64 n) { return {{QStringLiteral("integerValue"), QString::number(n)}}; }

// JSON has no NaN or infinities, so these are written as strings, which doubleOf turns back into
// numbers.
QJsonObject doubleValue(double d)
{
    if (std::isnan(d)) return {{QStringLiteral("doubleValue"), QStringLiteral("NaN")}};
    if (std::isinf(d)) return {{QStringLiteral("doubleValue"), d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
    return {{QStringLiteral("doubleValue"), d}};
}

// Splits a dotted path into segments; a back-quoted segment may contain dots, so a, back-quoted
// b.c and d joined by dots give three segments. Malformed paths give no value.
std::optional<QStringList> parseFieldPath(const QString& path)
{
    QStringList segments;
    QString current;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (quoted) {
            // A backslash inside quotes takes the next character literally, which is how a
            // back-quote or backslash gets into a name.
            if (c == u'\\' && i + 1 < path.size()) current += path[++i];
            else if (c == u'`') quoted = false;
            else current += c;
        } else if (c == u'`') {
            // A quote may only open a segment, never start in the middle of one.
            if (!current.isEmpty()) return std::nullopt;
            quoted = wasQuoted = true;
        } else if (c == u'.') {
            if (current.isEmpty()) return std::nullopt;
            segments << current;
            current.clear();
            wasQuoted = false;
        } else {
            // Outside back-quotes only simple names: letters, digits and "_", no digit first.
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
            const bool digit = c >= u'0' && c <= u'9';
            // wasQuoted stays set until the next dot, so nothing may follow a closing quote within
            // the same segment.
            if (wasQuoted || !(letter || (digit && !current.isEmpty()))) return std::nullopt;
            current += c;
        }
    }
    // Catches an unclosed quote, a trailing dot and an empty path.
    if (quoted || current.isEmpty()) return std::nullopt;
    segments << current;
    return segments;
}

// Gives no value when a step is missing or leads through something that is not a map. A field
// holding nullValue is returned as a value, so it stays distinct from an absent one.
std::optional<QJsonObject> getField(const QJsonObject& fields, const QStringList& path)
{
    if (path.isEmpty()) return std::nullopt;
    const auto it = fields.constFind(path.first());
    if (it == fields.constEnd()) return std::nullopt;
    const QJsonObject v = it.value().toObject();
    if (path.size() == 1) return v;
    if (!v.contains(u"mapValue")) return std::nullopt;
    return getField(v.value(u"mapValue").toObject().value(u"fields").toObject(), path.mid(1));
}

// Creates missing maps along the path and replaces a value in the way that is not a map: setting
// a.b where a is the integer 5 turns a into a map holding only b.
void setField(QJsonObject& fields, const QStringList& path, const QJsonObject& value)
{
    if (path.isEmpty()) return;
    if (path.size() == 1) {
        fields.insert(path.first(), value);
        return;
    }
    const QJsonObject current = fields.value(path.first()).toObject();
    QJsonObject inner = current.contains(u"mapValue") ? current.value(u"mapValue").toObject().value(u"fields").toObject() : QJsonObject();
    setField(inner, path.mid(1), value);
    // inner is a copy, so the changed map has to be inserted again at each level on the way back
    // up.
    fields.insert(path.first(), QJsonObject{{QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), inner}}}});
}

void removeField(QJsonObject& fields, const QStringList& path)
{
    if (path.isEmpty() || !fields.contains(path.first())) return;
    if (path.size() == 1) {
        fields.remove(path.first());
        return;
    }
    const QJsonObject current = fields.value(path.first()).toObject();
    if (!current.contains(u"mapValue")) return;
    QJsonObject inner = current.value(u"mapValue").toObject().value(u"fields").toObject();
    removeField(inner, path.mid(1));
    QJsonObject map;
    // A map that loses its last field stays in its parent as an empty map, in the same form
    // normalizeValue gives one.
    if (!inner.isEmpty()) map.insert(QStringLiteral("fields"), inner);
    fields.insert(path.first(), QJsonObject{{QStringLiteral("mapValue"), map}});
}

}  // namespace emu::detail
