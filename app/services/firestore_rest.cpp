#include "services/firestore_rest.h"

#include "core/deployment_settings.h"
#include "core/http.h"
#include "core/worker.h"

#include <QDate>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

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

// "<prefix><status>): <body>", with the error status word of a service error body.
FirestoreRestException refusal(const QString& prefix, const HttpResponse& r)
{
    QString reason;
    try {
        const Value error = FirestoreRest::parseJsonObject(r.body).get(QStringLiteral("error"));
        const Value status = error.toMap().get(QStringLiteral("status"));
        if (status.isString()) reason = status.toString();
    } catch (const AppException&) {
        // not a service error body
    }
    return FirestoreRestException(prefix + statusText(r) + QStringLiteral("): ") + r.bodyText(), r.status, reason);
}

// Equal as stored: maps by key whatever their order, integers and doubles apart.
bool sameStoredValue(const Value& a, const Value& b)
{
    if (a.type() != b.type()) return false;
    if (a.isMap()) {
        const ValueMap &x = a.toMap(), &y = b.toMap();
        if (x.size() != y.size()) return false;
        for (const auto& [key, value] : x)
            if (!y.contains(key) || !sameStoredValue(value, y.get(key))) return false;
        return true;
    }
    if (a.isList()) {
        const ValueList &x = a.toList(), &y = b.toList();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameStoredValue(x[i], y[i])) return false;
        return true;
    }
    return a == b;
}

// The text ending with a full stop.
QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.endsWith(u'.')) text += u'.';
    return text;
}

const QString kMayNotBeSaved =
    QStringLiteral(" The change may or may not have been saved: reload to check before trying again.");

// After a write that got no reply saying whether it was applied: reads back what it wrote.
// Applied: done. Not applied: the write's failure, without the doubt. Unreadable: WriteOutcomeUnknown.
Task<void> settleUnknownOutcome(std::vector<FirestoreWrite> writes, QString token, std::exception_ptr failure)
{
    bool applied = false;
    try {
        applied = co_await FirestoreRest::writesApplied(std::move(writes), token);
    } catch (...) {
        QString text = errorText(failure);
        if (!text.contains(kMayNotBeSaved.trimmed())) text = sentence(text) + kMayNotBeSaved;
        throw WriteOutcomeUnknown(text);
    }
    if (applied) co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkException& e) {
        QString text = e.text();
        text.remove(kMayNotBeSaved);
        throw FirestoreRestException(sentence(text) + QStringLiteral(" Nothing was saved."));
    }
}

// Replies larger than this are decoded on a worker thread; smaller ones cost less than the hop.
constexpr qsizetype kDecodeInPlaceBytes = 64 * 1024;

// ---- decoding -------------------------------------------------------------------------------

[[noreturn]] void formatError(const char* what) { throw FormatException(QString::fromUtf8(what)); }

void check(simdjson::error_code err)
{
    if (err) formatError(simdjson::error_message(err));
}

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// One distinct field name of a reply (names recur across its documents): its text, shared by every
// map that holds it; the object it was last placed in (by serial) and where; and the last few texts
// of its values, which the documents of a list often repeat (statuses, kinds, names), so that a
// repeated text is one shared QString rather than a new one per document.
struct FieldName {
    struct Recent {
        std::string_view utf8; // null: unused
        QString text;
    };
    std::string_view utf8;
    QString text;
    std::uint64_t object = 0;
    std::size_t position = 0;
    // The name that followed this one last time, and the first name of this one's map value:
    // the documents of a list mostly hold the same names in the same order.
    FieldName* next = nullptr;
    FieldName* first = nullptr;
    std::array<Recent, 4> recent;
    std::size_t nextRecent = 0;
    std::uint64_t tries = 0;
    std::uint64_t hits = 0;
    // Whether a document's own field of this name is kept: -1 not yet known, else 0 or 1.
    int kept = -1;

    // The text of a value of this name.
    QString valueText(std::string_view bytes)
    {
        // Texts that hardly ever repeat (ids, references) are not worth remembering.
        if (tries >= 64 && hits * 8 < tries) return qstr(bytes);
        ++tries;
        for (const Recent& r : recent) {
            if (r.utf8.data() && r.utf8 == bytes) {
                ++hits;
                return r.text;
            }
        }
        Recent& slot = recent[nextRecent++ % recent.size()];
        slot.utf8 = bytes;
        slot.text = qstr(bytes);
        return slot.text;
    }
};

// The distinct field names of one reply, by their UTF-8 text (views into the parsed reply).
class FieldNames {
public:
    // `expected`: the likely one, tried first.
    FieldName& get(std::string_view key, FieldName* expected)
    {
        if (expected && expected->utf8 == key) return *expected;
        if (2 * (names_.size() + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.name) {
                FieldName& name = names_.emplace_back();
                name.utf8 = key;
                name.text = qstr(key);
                slot = {key, &name};
                return name;
            }
            if (slot.key == key) return *slot.name;
        }
    }

private:
    struct Slot {
        std::string_view key;
        FieldName* name = nullptr;
    };

    // FNV-1a: names are short.
    static std::size_t hash(std::string_view key)
    {
        std::uint64_t h = 14695981039346656037ull;
        for (const char c : key) h = (h ^ std::uint8_t(c)) * 1099511628211ull;
        return std::size_t(h ^ (h >> 29));
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.name) continue;
            std::size_t i = hash(s.key) & mask;
            while (slots_[i].name) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_; // at most half full
    std::deque<FieldName> names_; // stable addresses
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

// Whether `text` is the literal `word` (compared inline: names are short).
template <std::size_t N>
bool is(std::string_view text, const char (&word)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

// The value of the last field named `key` (a repeated name: the last one counts, as everywhere in
// this reader); none when absent.
template <std::size_t N>
std::optional<dom::element> lastField(dom::object obj, const char (&key)[N])
{
    std::optional<dom::element> found;
    for (dom::key_value_pair field : obj)
        if (is(field.key, key)) found = field.value;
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

// The kinds of typed value, in the order in which the first present one decides; -1 for another name.
int kindOf(std::string_view key)
{
    switch (key.size()) {
    case 8: return is(key, "mapValue") ? 7 : -1;
    case 9: return is(key, "nullValue") ? 5 : -1;
    case 10: return is(key, "arrayValue") ? 6 : -1;
    case 11: return is(key, "stringValue") ? 0 : is(key, "doubleValue") ? 3 : -1;
    case 12: return is(key, "booleanValue") ? 1 : is(key, "integerValue") ? 2 : -1;
    case 14: return is(key, "timestampValue") ? 4 : -1;
    default: return -1;
    }
}

class Decoder {
public:
    Decoder() = default;
    // Keeps only the named fields of a document's own (the top level of fieldsInto); all when empty.
    explicit Decoder(const QStringList& keep)
    {
        keep_.reserve(std::size_t(keep.size()));
        for (const QString& name : keep) keep_.push_back(name.toStdString());
    }

    // `name`: the field the value belongs to (its texts are shared when they repeat); none at the top.
    Value typed(dom::element e, FieldName* name = nullptr)
    {
        dom::object obj;
        if (e.get_object().get(obj)) formatError("a typed value is not an object");
        // The first present key in kindOf's order decides; of a repeated key, its last value.
        int best = INT_MAX;
        dom::element chosen;
        for (dom::key_value_pair field : obj) {
            const int kind = kindOf(field.key);
            if (kind >= 0 && kind <= best) {
                best = kind;
                chosen = field.value;
            }
        }
        switch (best) {
        case 0: {
            std::string_view s;
            if (chosen.get_string().get(s)) formatError("stringValue is not a string");
            return Value(name ? name->valueText(s) : qstr(s));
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
                for (dom::element item : items) list.push_back(typed(item, name));
            }
            return Value(std::move(list));
        }
        case 7: {
            dom::object m;
            if (chosen.get_object().get(m)) formatError("mapValue is not an object");
            const auto fields = lastField(m, "fields");
            if (!fields) return Value(ValueMap());
            ValueMap map;
            fieldsInto(*fields, map, false, name);
            return Value(std::move(map));
        }
        default: return Value(); // reference, geographic point, bytes
        }
    }

    // Adds the decoded fields to `out`, which holds none of their names yet; `owner`: the field
    // whose map value they are (none for a document's own).
    void fieldsInto(dom::element fields, ValueMap& out, bool skipId = false, FieldName* owner = nullptr)
    {
        dom::object obj;
        if (fields.get_object().get(obj)) formatError("fields is not an object");
        collect(obj, out, owner, [this](dom::element v, FieldName* name) { return typed(v, name); },
            skipId ? "id" : std::string_view(), !owner && !keep_.empty());
    }

    Value plain(dom::element e, FieldName* name = nullptr)
    {
        switch (e.type()) {
        case dom::element_type::OBJECT: {
            ValueMap map;
            collect(e.get_object().value_unsafe(), map, name, [this](dom::element v, FieldName* n) { return plain(v, n); });
            return Value(std::move(map));
        }
        case dom::element_type::ARRAY: {
            ValueList list;
            const dom::array items = e.get_array().value_unsafe();
            for (dom::element item : items) list.push_back(plain(item, name));
            return Value(std::move(list));
        }
        case dom::element_type::INT64: return Value(std::int64_t(e.get_int64().value_unsafe()));
        case dom::element_type::UINT64: return Value(double(e.get_uint64().value_unsafe()));
        case dom::element_type::DOUBLE: return Value(e.get_double().value_unsafe());
        case dom::element_type::STRING: {
            const std::string_view s = e.get_string().value_unsafe();
            return Value(name ? name->valueText(s) : qstr(s));
        }
        case dom::element_type::BOOL: return Value(e.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE: return Value();
        }
        return Value();
    }

private:
    // Objects of more names than this keep their names to themselves (and read in linear time).
    static constexpr std::size_t kSharedNames = 256;

    // Appends each field of obj as decoded by valueOf (but a field named `skip`); a repeated name
    // keeps its first place and takes the last value.
    // `select`: only the names of keep_ are read, the others are passed over unread.
    template <class ValueOf>
    void collect(dom::object obj, ValueMap& out, FieldName* owner, ValueOf valueOf, std::string_view skip = {},
        bool select = false)
    {
        const std::size_t names = obj.size();
        out.reserve(out.size() + (select ? std::min(names, keep_.size()) : names));
        if (names > kSharedNames) {
            collectMany(obj, out, valueOf, skip, select);
            return;
        }
        const std::size_t start = out.size();
        const std::uint64_t serial = ++objects_;
        FieldName*& first = owner ? owner->first : first_;
        FieldName* previous = nullptr;
        for (dom::key_value_pair field : obj) {
            if (!skip.empty() && field.key == skip) continue;
            FieldName& name = names_.get(field.key, previous ? previous->next : first);
            (previous ? previous->next : first) = &name;
            previous = &name;
            if (select && !kept(name)) continue;
            Value value = valueOf(field.value, &name);
            // Objects read since this one began have larger serials: a name last placed in one of
            // them may have been placed in this one before, so look.
            if (name.object != serial && !(name.object > serial && placedIn(out, start, name))) {
                name.object = serial;
                name.position = out.size();
                out.append(name.text, std::move(value));
                continue;
            }
            name.object = serial;
            out.setAt(name.position, std::move(value));
        }
    }

    // Whether `name` is among the entries of `out` from `start` on; if so, records its position.
    static bool placedIn(const ValueMap& out, std::size_t start, FieldName& name)
    {
        std::size_t i = start;
        for (auto it = out.begin() + std::ptrdiff_t(start); it != out.end(); ++it, ++i) {
            if (it->first == name.text) {
                name.position = i;
                return true;
            }
        }
        return false;
    }

    bool kept(FieldName& name) const
    {
        if (name.kept < 0) name.kept = isKept(name.utf8) ? 1 : 0;
        return name.kept == 1;
    }

    bool isKept(std::string_view key) const
    {
        return std::find(keep_.begin(), keep_.end(), key) != keep_.end();
    }

    template <class ValueOf>
    void collectMany(dom::object obj, ValueMap& out, ValueOf valueOf, std::string_view skip, bool select)
    {
        NameIndex index(obj.size());
        for (dom::key_value_pair field : obj) {
            if (!skip.empty() && field.key == skip) continue;
            if (select && !isKept(field.key)) continue;
            Value value = valueOf(field.value, nullptr);
            if (const std::size_t at = index.findOrAdd(field.key, out.size()); at != NameIndex::npos)
                out.setAt(at, std::move(value));
            else
                out.append(qstr(field.key), std::move(value));
        }
    }

    FieldNames names_;
    std::vector<std::string> keep_;
    FieldName* first_ = nullptr; // the first name of the last top-level object
    std::uint64_t objects_ = 0;
};

// The thread's parser, kept between replies so that its buffers are reused: allocating and faulting
// them in afresh costs more than the parse itself for a reply of megabytes. A nested use gets a
// parser of its own; one grown past kKeptBytes of input is let go after use (a kept parser holds
// about three times the bytes of the largest reply it read).
class ParserLease {
public:
    ParserLease()
    {
        Slot& kept = slot();
        if (kept.busy) {
            own_ = std::make_unique<dom::parser>();
            parser_ = own_.get();
        } else {
            kept.busy = true;
            parser_ = &kept.parser;
        }
    }
    ~ParserLease()
    {
        if (own_) return;
        Slot& kept = slot();
        kept.busy = false;
        if (kept.parser.capacity() > kKeptBytes) kept.parser = dom::parser();
    }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

    dom::parser& parser() { return *parser_; }

private:
    static constexpr std::size_t kKeptBytes = 16 * 1024 * 1024;
    struct Slot {
        dom::parser parser;
        bool busy = false;
    };
    static Slot& slot()
    {
        thread_local Slot kept;
        return kept;
    }

    dom::parser* parser_ = nullptr;
    std::unique_ptr<dom::parser> own_;
};

dom::element parseRoot(dom::parser& parser, const QByteArray& body)
{
    dom::element root;
    // The parser reads in blocks past the end: a body with that much room after it is read in
    // place, any other is copied. (capacity() also counts room before the data, so not that;
    // data_ptr() only reads here.)
    const qsizetype room = const_cast<QByteArray&>(body).data_ptr().freeSpaceAtEnd();
    const bool padded = room >= qsizetype(simdjson::SIMDJSON_PADDING);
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
    ParserLease lease;
    Decoder decoder;
    return decoder.typed(parseRoot(lease.parser(), typedValueJson));
}

namespace {

// Tells `expect` how many entries the runQuery reply has, then decodes each result into one map
// and hands it to `sink`, which may take it.
template <class Expect, class Sink>
void decodeResults(const QByteArray& body, const QStringList& select, Expect expect, Sink sink)
{
    ParserLease lease;
    dom::array items;
    check(parseRoot(lease.parser(), body).get_array().get(items));
    expect(items.size());
    Decoder decoder(select);
    const QString idKey = QStringLiteral("id");
    ValueMap result;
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
        const auto fields = lastField(docObj, "fields");
        dom::object fieldsObj;
        const std::size_t stored = fields && !fields->get_object().get(fieldsObj) ? fieldsObj.size() : 0;
        result.clear();
        result.reserve(1 + (select.isEmpty() ? stored : std::min(stored, std::size_t(select.size()))));
        // "id" is always the document's own id; a stored field "id" does not replace it.
        result.append(idKey, Value(lastSegment(name)));
        if (fields) decoder.fieldsInto(*fields, result, true);
        sink(result);
    }
}

} // namespace

std::vector<ValueMap> FirestoreRest::decodeQueryReply(const QByteArray& body, const QStringList& select)
{
    std::vector<ValueMap> out;
    decodeResults(
        body, select, [&out](std::size_t n) { out.reserve(n); },
        [&out](ValueMap& result) { out.push_back(std::move(result)); });
    return out;
}

void FirestoreRest::forEachResult(const QByteArray& body, const QStringList& select,
    const std::function<void(std::size_t)>& expect, const std::function<void(const ValueMap&)>& use)
{
    decodeResults(body, select, [&expect](std::size_t n) { if (expect) expect(n); },
        [&use](const ValueMap& result) { use(result); });
}

ValueMap FirestoreRest::decodeDocumentFields(const QByteArray& body)
{
    ParserLease lease;
    dom::object doc;
    check(parseRoot(lease.parser(), body).get_object().get(doc));
    ValueMap out;
    if (const auto fields = lastField(doc, "fields")) Decoder().fieldsInto(*fields, out);
    return out;
}

ValueMap FirestoreRest::parseJsonObject(const QByteArray& body)
{
    ParserLease lease;
    const dom::element root = parseRoot(lease.parser(), body);
    if (root.type() != dom::element_type::OBJECT) formatError("the reply is not a JSON object");
    return Decoder().plain(root).toMap();
}

namespace {
// A field name as a field path: as is when it is a plain identifier, else quoted in backticks.
std::string fieldPath(const QString& name)
{
    const bool plain = !name.isEmpty() && !name.front().isDigit()
        && std::all_of(name.begin(), name.end(), [](QChar c) {
               return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
           });
    if (plain) return utf8(name);
    QString quoted = name;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
    return utf8(u'`' + quoted + u'`');
}
} // namespace

ojson FirestoreRest::buildStructuredQuery(const QString& collection, const ValueMap& filters,
    std::optional<int> limit, std::optional<QString> orderByField, bool orderDescending, const QStringList& select)
{
    ojson fieldFilters = ojson::array();
    for (const auto& [name, value] : filters) {
        fieldFilters.push_back(ojson{{"fieldFilter",
            ojson{{"field", ojson{{"fieldPath", utf8(name)}}}, {"op", "EQUAL"}, {"value", encodeValue(value)}}}});
    }
    ojson query = ojson::object();
    if (!select.isEmpty()) {
        ojson fields = ojson::array();
        for (const QString& name : select) fields.push_back(ojson{{"fieldPath", fieldPath(name)}});
        query["select"] = ojson{{"fields", std::move(fields)}};
    }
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

bool isWriteOutcomeUnknown(const std::exception_ptr& failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const WriteOutcomeUnknown&) {
        return true;
    } catch (...) {
    }
    return false;
}

// ---- operations -----------------------------------------------------------------------------

namespace {
// A runQuery's reply body (status checked).
Task<QByteArray> runQuery(ojson structuredQuery, QString token)
{
    const ojson body{{"structuredQuery", std::move(structuredQuery)}};
    const QUrl url(FirestoreRest::documentsBase() + QStringLiteral(":runQuery"));
    // A whole collection comes in one reply, bounded by its own setting rather than the general one.
    Http::Options options;
    options.maxBodyBytes = DeploymentSettings::instance().maxQueryReplyBytes;
    options.changesData = false;
    HttpResponse r = co_await Http::send("POST", url, authHeaders(token, true), dumpJson(body), options);
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Query failed (") + statusText(r) + QStringLiteral("): ") + r.bodyText());
    co_return std::move(r.body);
}
} // namespace

Task<QByteArray> FirestoreRest::queryReply(QString collection, QString token, ValueMap filters, QStringList select,
    std::optional<QString> orderByField, bool orderDescending)
{
    return runQuery(buildStructuredQuery(collection, filters, std::nullopt, orderByField, orderDescending, select),
        std::move(token));
}

Task<std::vector<ValueMap>> FirestoreRest::queryCollection(QString collection, QString token, ValueMap filters,
    std::optional<int> limit, std::optional<QString> orderByField, bool orderDescending, QStringList select)
{
    auto query = runQuery(buildStructuredQuery(collection, filters, limit, orderByField, orderDescending, select), token);
    QByteArray reply = co_await query;
    if (reply.size() <= kDecodeInPlaceBytes) co_return decodeQueryReply(reply, select);
    auto decode = offThread([body = std::move(reply), select] { return decodeQueryReply(body, select); });
    co_return co_await decode;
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

Task<std::optional<StoredDocument>> FirestoreRest::readDocument(QString collection, QString id, QString token)
{
    const QUrl url(documentsBase() + u'/' + segment(collection) + u'/' + documentIdSegment(id));
    const HttpResponse r = co_await Http::send("GET", url, authHeaders(token, false));
    if (r.status == 404) co_return std::nullopt;
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Failed to load document (") + statusText(r) + u')');
    StoredDocument doc;
    doc.fields = decodeDocumentFields(r.body);
    const Value time = parseJsonObject(r.body).get(QStringLiteral("updateTime"));
    if (!time.isString() || time.toString().isEmpty()) throw FormatException(QStringLiteral("the document has no updateTime"));
    doc.updateTime = time.toString();
    co_return doc;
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
    std::exception_ptr unknown;
    try {
        const HttpResponse r = co_await Http::send("PATCH", url, authHeaders(token, true), body);
        if (r.status == 200) co_return;
        const FirestoreRestException refused = refusal(QStringLiteral("Create failed ("), r);
        if (r.status < 500) throw refused;
        unknown = std::make_exception_ptr(refused);
    } catch (const NetworkException&) {
        unknown = std::current_exception();
    }
    std::vector<FirestoreWrite> written;
    written.push_back(FirestoreWrite::set(collection, id, data));
    co_await settleUnknownOutcome(std::move(written), token, unknown);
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
    return {Kind::Create, std::move(collection), std::move(id), std::move(data), {}};
}

FirestoreWrite FirestoreWrite::set(QString collection, QString id, ValueMap data)
{
    return {Kind::Set, std::move(collection), std::move(id), std::move(data), {}};
}

FirestoreWrite FirestoreWrite::update(QString collection, QString id, ValueMap data)
{
    return {Kind::Update, std::move(collection), std::move(id), std::move(data), {}};
}

FirestoreWrite FirestoreWrite::remove(QString collection, QString id)
{
    return {Kind::Delete, std::move(collection), std::move(id), {}, {}};
}

FirestoreWrite FirestoreWrite::verify(QString collection, QString id, QString updateTime)
{
    return {Kind::Verify, std::move(collection), std::move(id), {}, std::move(updateTime)};
}

FirestoreWrite FirestoreWrite::unchangedSince(QString updateTime) &&
{
    baseUpdateTime = std::move(updateTime);
    return std::move(*this);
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
        } else if (w.kind == FirestoreWrite::Kind::Verify) {
            // An update of no fields: it changes nothing and only checks the precondition.
            if (w.baseUpdateTime.isEmpty()) throw FirestoreRestException(QStringLiteral("A verify write needs an update time"));
            one["update"] = ojson{{"name", name}, {"fields", ojson::object()}};
            one["updateMask"] = ojson{{"fieldPaths", ojson::array()}};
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
        if (!w.baseUpdateTime.isEmpty() && w.kind != FirestoreWrite::Kind::Create)
            one["currentDocument"] = ojson{{"updateTime", utf8(w.baseUpdateTime)}};
        list.push_back(std::move(one));
    }
    return ojson{{"writes", std::move(list)}};
}

Task<void> FirestoreRest::commit(std::vector<FirestoreWrite> writes, QString token)
{
    const QByteArray body = dumpJson(buildCommit(writes));
    const QUrl url(documentsBase() + QStringLiteral(":commit"));
    std::exception_ptr unknown;
    try {
        const HttpResponse r = co_await Http::send("POST", url, authHeaders(token, true), body);
        if (r.status == 200) co_return;
        const FirestoreRestException refused = refusal(QStringLiteral("Commit failed ("), r);
        // A 4xx reply says the commit was refused; a server error does not say it was not applied.
        if (r.status < 500) throw refused;
        unknown = std::make_exception_ptr(refused);
    } catch (const NetworkException&) {
        unknown = std::current_exception();
    }
    co_await settleUnknownOutcome(std::move(writes), token, unknown);
}

Task<bool> FirestoreRest::writesApplied(std::vector<FirestoreWrite> writes, QString token)
{
    for (const FirestoreWrite& w : writes) {
        if (w.kind == FirestoreWrite::Kind::Verify) continue;
        const std::optional<ValueMap> stored = co_await getDocument(w.collection, w.id, token);
        if (w.kind == FirestoreWrite::Kind::Delete) {
            if (stored) co_return false;
            continue;
        }
        if (!stored) co_return false;
        for (const auto& [key, value] : w.data)
            if (!stored->contains(key) || !sameStoredValue(stored->get(key), value)) co_return false;
    }
    co_return true;
}
