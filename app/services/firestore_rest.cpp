#include "services/firestore_rest.h"

#include "core/deployment_settings.h"
#include "core/http.h"

#include <QDate>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <unordered_map>

using ojson = nlohmann::ordered_json;
namespace dom = simdjson::dom;

namespace {

// ---- encoding -------------------------------------------------------------------------------

std::string utf8(const QString& s) { return s.toStdString(); }

QByteArray dumpJson(const ojson& j) { return QByteArray::fromStdString(j.dump(-1, ' ', false, ojson::error_handler_t::replace)); }

QString instantText(const QDateTime& t)
{
    // Millisecond precision is all a QDateTime holds, so always three fraction digits.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

HttpHeaders authHeaders(const QString& token, bool withBody)
{
    HttpHeaders h{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    if (withBody) h.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    return h;
}

QString segment(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

QString statusText(const HttpResponse& r) { return QString::number(r.status); }

// ---- decoding -------------------------------------------------------------------------------

[[noreturn]] void formatError(const char* what) { throw FormatException(QString::fromUtf8(what)); }

void check(simdjson::error_code err)
{
    if (err) formatError(simdjson::error_message(err));
}

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Field names repeat across the documents of a reply: share one QString per distinct name.
class KeyCache {
public:
    const QString& get(std::string_view key)
    {
        auto it = keys_.find(key);
        if (it == keys_.end()) it = keys_.emplace(key, qstr(key)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string_view, QString> keys_;
};

// Where each name of one object went in the map being built: a scan for a small object, an
// open-addressing hash table sized for the object otherwise, so that an object of many names is
// read in linear time.
class NameIndex {
public:
    static constexpr std::size_t npos = std::size_t(-1);

    explicit NameIndex(std::size_t names)
    {
        if (names <= kSmall) return;
        std::size_t size = 64;
        while (size < 2 * names) size *= 2;
        slots_.resize(size);
    }

    // The position recorded for `name`; or records `position` for it and gives npos.
    std::size_t findOrAdd(std::string_view name, std::size_t position)
    {
        if (slots_.empty()) {
            for (std::size_t i = 0; i < count_; ++i)
                if (small_[i].first == name) return small_[i].second;
            small_[count_++] = {name, position};
            return npos;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.positionPlusOne == 0) {
                slot = {name, position + 1};
                return npos;
            }
            if (slot.name == name) return slot.positionPlusOne - 1;
        }
    }

private:
    static constexpr std::size_t kSmall = 16;
    struct Slot {
        std::string_view name;
        std::size_t positionPlusOne = 0; // 0: free
    };
    std::array<std::pair<std::string_view, std::size_t>, kSmall> small_;
    std::size_t count_ = 0;
    std::vector<Slot> slots_; // at most half full
};

// The value of the last field named `key` (a repeated name: the last one counts, as everywhere in
// this reader); none when absent.
std::optional<dom::element> lastField(dom::object obj, std::string_view key)
{
    std::optional<dom::element> found;
    for (dom::key_value_pair field : obj)
        if (field.key == key) found = field.value;
    return found;
}

bool parseDigits(std::string_view s, std::size_t& pos, std::size_t count, int& out)
{
    if (pos + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c)
{
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// RFC 3339 date-time with any fraction length and "Z" or an offset; invalid when it does not parse.
QDateTime parseTimestamp(std::string_view s)
{
    std::size_t p = 0;
    int y, mo, d, h, mi, sec;
    if (!parseDigits(s, p, 4, y) || !expect(s, p, '-') || !parseDigits(s, p, 2, mo) || !expect(s, p, '-')
        || !parseDigits(s, p, 2, d))
        return {};
    if (p >= s.size() || (s[p] != 'T' && s[p] != 't' && s[p] != ' ')) return {};
    ++p;
    if (!parseDigits(s, p, 2, h) || !expect(s, p, ':') || !parseDigits(s, p, 2, mi) || !expect(s, p, ':')
        || !parseDigits(s, p, 2, sec))
        return {};
    int ms = 0;
    if (p < s.size() && s[p] == '.') {
        ++p;
        std::size_t digits = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            if (digits < 3) ms = ms * 10 + (s[p] - '0');
            ++digits;
            ++p;
        }
        if (digits == 0) return {};
        for (std::size_t k = digits; k < 3; ++k) ms *= 10;
    }
    int offsetMinutes = 0;
    if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
        ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        const int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh, om;
        if (!parseDigits(s, p, 2, oh) || !expect(s, p, ':') || !parseDigits(s, p, 2, om) || oh > 23 || om > 59)
            return {};
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return {};
    }
    if (p != s.size()) return {};
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || sec > 59) return {};
    const qint64 secs = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + sec
        - qint64(offsetMinutes) * 60;
    return QDateTime::fromMSecsSinceEpoch(secs * 1000 + ms, Qt::UTC);
}

// Decimal text (optional sign) as int64; 0 when it does not parse.
qint64 parseInteger(std::string_view s)
{
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return 0;
    qint64 v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return v;
}

class Decoder {
public:
    Value typed(dom::element e)
    {
        dom::object obj;
        if (e.get_object().get(obj)) formatError("a typed value is not an object");
        // The first present key in this order decides; of a repeated key, its last value.
        static constexpr std::string_view kinds[] = {"stringValue", "booleanValue", "integerValue", "doubleValue",
            "timestampValue", "nullValue", "arrayValue", "mapValue"};
        int best = INT_MAX;
        dom::element chosen;
        for (dom::key_value_pair field : obj) {
            for (int k = 0; k <= best && k < 8; ++k) {
                if (field.key == kinds[k]) {
                    best = k;
                    chosen = field.value;
                    break;
                }
            }
        }
        switch (best) {
        case 0: {
            std::string_view s;
            if (chosen.get_string().get(s)) formatError("stringValue is not a string");
            return Value(qstr(s));
        }
        case 1: {
            bool b;
            if (chosen.get_bool().get(b)) formatError("booleanValue is not a boolean");
            return Value(b);
        }
        case 2: {
            std::string_view s;
            if (!chosen.get_string().get(s)) return Value(std::int64_t(parseInteger(s)));
            std::int64_t i;
            if (!chosen.get_int64().get(i)) return Value(i);
            return Value(std::int64_t(0));
        }
        case 3: {
            double d;
            if (chosen.get_double().get(d)) formatError("doubleValue is not a number");
            return Value(d);
        }
        case 4: {
            std::string_view s;
            if (chosen.get_string().get(s)) return Value();
            const QDateTime t = parseTimestamp(s);
            return t.isValid() ? Value(t) : Value();
        }
        case 5: return Value();
        case 6: {
            dom::object arr;
            if (chosen.get_object().get(arr)) formatError("arrayValue is not an object");
            ValueList list;
            if (const auto values = lastField(arr, "values")) {
                dom::array items;
                if (values->get_array().get(items)) formatError("arrayValue.values is not a list");
                list.reserve(items.size());
                for (dom::element item : items) list.push_back(typed(item));
            }
            return Value(std::move(list));
        }
        case 7: {
            dom::object m;
            if (chosen.get_object().get(m)) formatError("mapValue is not an object");
            const auto fields = lastField(m, "fields");
            if (!fields) return Value(ValueMap());
            ValueMap map;
            fieldsInto(*fields, map);
            return Value(std::move(map));
        }
        default: return Value(); // reference, geographic point, bytes
        }
    }

    // Adds the decoded fields to `out`, which holds none of their names yet.
    void fieldsInto(dom::element fields, ValueMap& out, bool skipId = false)
    {
        dom::object obj;
        if (fields.get_object().get(obj)) formatError("fields is not an object");
        collect(obj, out, [this](dom::element v) { return typed(v); }, skipId ? "id" : std::string_view());
    }

    Value plain(dom::element e)
    {
        switch (e.type()) {
        case dom::element_type::OBJECT: {
            ValueMap map;
            collect(e.get_object().value_unsafe(), map, [this](dom::element v) { return plain(v); });
            return Value(std::move(map));
        }
        case dom::element_type::ARRAY: {
            ValueList list;
            const dom::array items = e.get_array().value_unsafe();
            for (dom::element item : items) list.push_back(plain(item));
            return Value(std::move(list));
        }
        case dom::element_type::INT64: return Value(std::int64_t(e.get_int64().value_unsafe()));
        case dom::element_type::UINT64: return Value(double(e.get_uint64().value_unsafe()));
        case dom::element_type::DOUBLE: return Value(e.get_double().value_unsafe());
        case dom::element_type::STRING: return Value(qstr(e.get_string().value_unsafe()));
        case dom::element_type::BOOL: return Value(e.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE: return Value();
        }
        return Value();
    }

private:
    // Appends each field of obj as decoded by valueOf (but a field named `skip`); a repeated name
    // keeps its first place and takes the last value.
    template <class ValueOf>
    void collect(dom::object obj, ValueMap& out, ValueOf valueOf, std::string_view skip = {})
    {
        const std::size_t names = obj.size();
        out.reserve(out.size() + names);
        NameIndex index(names);
        // Names recur across the documents of a reply and are shared; a large object's are its own.
        const bool share = names <= 256;
        for (dom::key_value_pair field : obj) {
            if (!skip.empty() && field.key == skip) continue;
            Value value = valueOf(field.value);
            if (const std::size_t at = index.findOrAdd(field.key, out.size()); at != NameIndex::npos)
                out.setAt(at, std::move(value));
            else
                out.append(share ? keys_.get(field.key) : qstr(field.key), std::move(value));
        }
    }

    KeyCache keys_;
};

dom::element parseRoot(dom::parser& parser, const QByteArray& body)
{
    dom::element root;
    const bool padded = body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    check(parser.parse(body.constData(), std::size_t(body.size()), !padded).get(root));
    return root;
}

QString lastSegment(std::string_view name)
{
    const auto slash = name.rfind('/');
    return qstr(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

} // namespace

// ---- wire format ----------------------------------------------------------------------------

ojson FirestoreRest::encodeValue(const Value& v)
{
    ojson out = ojson::object();
    switch (v.type()) {
    case Value::Type::String: out["stringValue"] = utf8(v.toString()); break;
    case Value::Type::Bool: out["booleanValue"] = v.toBool(); break;
    case Value::Type::Int: out["integerValue"] = std::to_string(v.toInt()); break;
    case Value::Type::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) throw AppException(QStringLiteral("A number that is not finite cannot be written"));
        out["doubleValue"] = d;
        break;
    }
    case Value::Type::Instant: {
        const QDateTime t = v.toInstant();
        if (!t.isValid()) throw AppException(QStringLiteral("An invalid date-time cannot be written"));
        out["timestampValue"] = utf8(instantText(t));
        break;
    }
    case Value::Type::List: {
        ojson values = ojson::array();
        for (const Value& item : v.toList()) values.push_back(encodeValue(item));
        out["arrayValue"] = ojson{{"values", std::move(values)}};
        break;
    }
    case Value::Type::Map: {
        ojson fields = ojson::object();
        for (const auto& [key, item] : v.toMap()) fields[utf8(key)] = encodeValue(item);
        out["mapValue"] = ojson{{"fields", std::move(fields)}};
        break;
    }
    case Value::Type::Null: out["nullValue"] = nullptr; break;
    }
    return out;
}

ojson FirestoreRest::encodeFields(const ValueMap& data)
{
    ojson fields = ojson::object();
    for (const auto& [key, item] : data) fields[utf8(key)] = encodeValue(item);
    return ojson{{"fields", std::move(fields)}};
}

Value FirestoreRest::decodeValue(const QByteArray& typedValueJson)
{
    dom::parser parser;
    Decoder decoder;
    return decoder.typed(parseRoot(parser, typedValueJson));
}

std::vector<ValueMap> FirestoreRest::decodeQueryReply(const QByteArray& body)
{
    dom::parser parser;
    dom::array items;
    check(parseRoot(parser, body).get_array().get(items));
    Decoder decoder;
    const QString idKey = QStringLiteral("id");
    std::vector<ValueMap> out;
    out.reserve(items.size());
    for (dom::element item : items) {
        dom::object entry;
        if (item.get_object().get(entry)) continue;
        const auto doc = lastField(entry, "document");
        if (!doc) continue;
        dom::object docObj;
        if (doc->get_object().get(docObj)) formatError("document is not an object");
        const auto nameField = lastField(docObj, "name");
        std::string_view name;
        if (!nameField || nameField->get_string().get(name)) formatError("document has no name");
        ValueMap result;
        // "id" is always the document's own id; a stored field "id" does not replace it.
        result.append(idKey, Value(lastSegment(name)));
        if (const auto fields = lastField(docObj, "fields")) decoder.fieldsInto(*fields, result, true);
        out.push_back(std::move(result));
    }
    return out;
}

ValueMap FirestoreRest::decodeDocumentFields(const QByteArray& body)
{
    dom::parser parser;
    dom::object doc;
    check(parseRoot(parser, body).get_object().get(doc));
    ValueMap out;
    if (const auto fields = lastField(doc, "fields")) Decoder().fieldsInto(*fields, out);
    return out;
}

ValueMap FirestoreRest::parseJsonObject(const QByteArray& body)
{
    dom::parser parser;
    const dom::element root = parseRoot(parser, body);
    if (root.type() != dom::element_type::OBJECT) formatError("the reply is not a JSON object");
    return Decoder().plain(root).toMap();
}

ojson FirestoreRest::buildStructuredQuery(const QString& collection, const ValueMap& filters,
    std::optional<int> limit, std::optional<QString> orderByField, bool orderDescending)
{
    ojson fieldFilters = ojson::array();
    for (const auto& [name, value] : filters) {
        fieldFilters.push_back(ojson{{"fieldFilter",
            ojson{{"field", ojson{{"fieldPath", utf8(name)}}}, {"op", "EQUAL"}, {"value", encodeValue(value)}}}});
    }
    ojson query = ojson::object();
    query["from"] = ojson::array({ojson{{"collectionId", utf8(collection)}}});
    if (fieldFilters.size() == 1)
        query["where"] = fieldFilters[0];
    else
        query["where"] = ojson{{"compositeFilter", ojson{{"op", "AND"}, {"filters", std::move(fieldFilters)}}}};
    if (orderByField) {
        query["orderBy"] = ojson::array({ojson{{"field", ojson{{"fieldPath", utf8(*orderByField)}}},
            {"direction", orderDescending ? "DESCENDING" : "ASCENDING"}}});
    }
    if (limit) query["limit"] = *limit;
    return query;
}

QString FirestoreRest::updateMaskQuery(const ValueMap& data)
{
    // Field names are percent-encoded so that none can add or change query parameters.
    QStringList parts;
    for (const auto& [key, value] : data) parts << QStringLiteral("updateMask.fieldPaths=") + segment(key);
    return parts.join(u'&');
}

QString FirestoreRest::documentIdSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(u'/'))
        throw FirestoreRestException(QStringLiteral("Invalid document id"));
    return segment(id);
}

QString FirestoreRest::documentsBase()
{
    const auto& s = DeploymentSettings::instance();
    return DeploymentSettings::checkedServiceEndpoint(s.firestoreEndpoint) + QStringLiteral("/v1/projects/") + segment(s.projectId)
        + QStringLiteral("/databases/(default)/documents");
}

// ---- operations -----------------------------------------------------------------------------

Task<std::vector<ValueMap>> FirestoreRest::queryCollection(QString collection, QString token, ValueMap filters,
    std::optional<int> limit, std::optional<QString> orderByField, bool orderDescending)
{
    const ojson body{{"structuredQuery", buildStructuredQuery(collection, filters, limit, orderByField, orderDescending)}};
    const QUrl url(documentsBase() + QStringLiteral(":runQuery"));
    const HttpResponse r = co_await Http::send("POST", url, authHeaders(token, true), dumpJson(body), {.changesData = false});
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Query failed (") + statusText(r) + QStringLiteral("): ") + r.bodyText());
    co_return decodeQueryReply(r.body);
}

Task<std::optional<ValueMap>> FirestoreRest::getDocument(QString collection, QString id, QString token)
{
    const QUrl url(documentsBase() + u'/' + segment(collection) + u'/' + documentIdSegment(id));
    const HttpResponse r = co_await Http::send("GET", url, authHeaders(token, false));
    if (r.status == 404) co_return std::nullopt;
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Failed to load document (") + statusText(r) + u')');
    co_return decodeDocumentFields(r.body);
}

Task<QString> FirestoreRest::createDocument(QString collection, ValueMap data, QString token)
{
    const QByteArray body = dumpJson(encodeFields(data));
    const QUrl url(documentsBase() + u'/' + segment(collection));
    const HttpResponse r = co_await Http::send("POST", url, authHeaders(token, true), body);
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Create failed (") + statusText(r) + QStringLiteral("): ") + r.bodyText());
    const Value name = parseJsonObject(r.body).get(QStringLiteral("name"));
    if (!name.isString()) throw FormatException(QStringLiteral("the created document has no name"));
    co_return name.toString().section(u'/', -1);
}

Task<void> FirestoreRest::createDocumentWithId(QString collection, QString id, ValueMap data, QString token)
{
    const QUrl url(documentsBase() + u'/' + segment(collection) + u'/' + documentIdSegment(id));
    const QByteArray body = dumpJson(encodeFields(data));
    const HttpResponse r = co_await Http::send("PATCH", url, authHeaders(token, true), body);
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Create failed (") + statusText(r) + QStringLiteral("): ") + r.bodyText());
}

Task<void> FirestoreRest::updateDocument(QString collection, QString id, ValueMap data, QString token)
{
    const QString path = documentsBase() + u'/' + segment(collection) + u'/' + documentIdSegment(id);
    // Without a mask the database would replace the whole document with no fields: refuse instead.
    if (data.empty()) throw FirestoreRestException(QStringLiteral("Update failed: no fields to update"));
    const QUrl url(path + u'?' + updateMaskQuery(data));
    const QByteArray body = dumpJson(encodeFields(data));
    const HttpResponse r = co_await Http::send("PATCH", url, authHeaders(token, true), body);
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Update failed (") + statusText(r) + QStringLiteral("): ") + r.bodyText());
}

FirestoreWrite FirestoreWrite::create(QString collection, QString id, ValueMap data)
{
    return {Kind::Create, std::move(collection), std::move(id), std::move(data)};
}

FirestoreWrite FirestoreWrite::set(QString collection, QString id, ValueMap data)
{
    return {Kind::Set, std::move(collection), std::move(id), std::move(data)};
}

FirestoreWrite FirestoreWrite::update(QString collection, QString id, ValueMap data)
{
    return {Kind::Update, std::move(collection), std::move(id), std::move(data)};
}

FirestoreWrite FirestoreWrite::remove(QString collection, QString id)
{
    return {Kind::Delete, std::move(collection), std::move(id), {}};
}

ojson FirestoreRest::buildCommit(const std::vector<FirestoreWrite>& writes)
{
    const auto& s = DeploymentSettings::instance();
    const std::string root = "projects/" + utf8(s.projectId) + "/databases/(default)/documents/";
    ojson list = ojson::array();
    for (const FirestoreWrite& w : writes) {
        documentIdSegment(w.id); // throws for an id that is not one path segment
        if (w.collection.isEmpty() || w.collection.split(u'/').size() % 2 != 1
            || w.collection.split(u'/').contains(QString()))
            throw FirestoreRestException(QStringLiteral("Invalid collection"));
        const std::string name = root + utf8(w.collection) + "/" + utf8(w.id);
        ojson one;
        if (w.kind == FirestoreWrite::Kind::Delete) {
            one["delete"] = name;
        } else {
            if (w.kind == FirestoreWrite::Kind::Update && w.data.empty())
                throw FirestoreRestException(QStringLiteral("Update failed: no fields to update"));
            ojson doc = encodeFields(w.data);
            one["update"] = ojson{{"name", name}};
            one["update"]["fields"] = doc["fields"];
            if (w.kind == FirestoreWrite::Kind::Update) {
                ojson paths = ojson::array();
                for (const auto& [key, value] : w.data) paths.push_back(utf8(key));
                one["updateMask"] = ojson{{"fieldPaths", paths}};
                one["currentDocument"] = ojson{{"exists", true}};
            } else if (w.kind == FirestoreWrite::Kind::Create) {
                one["currentDocument"] = ojson{{"exists", false}};
            }
        }
        list.push_back(std::move(one));
    }
    return ojson{{"writes", std::move(list)}};
}

Task<void> FirestoreRest::commit(std::vector<FirestoreWrite> writes, QString token)
{
    const QByteArray body = dumpJson(buildCommit(writes));
    const QUrl url(documentsBase() + QStringLiteral(":commit"));
    const HttpResponse r = co_await Http::send("POST", url, authHeaders(token, true), body);
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Commit failed (") + statusText(r) + QStringLiteral("): ") + r.bodyText());
}
