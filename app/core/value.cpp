/*
 * Reads, compares and prints dynamically typed values and the insertion-ordered maps that hold
 * them. Map lookups scan one vector of pairs, so insertion order is also the order of iteration,
 * of keys() and of text(). Typed reads test the variant's active type first and give a fallback or
 * a static empty object on a mismatch, so a chain such as v["a"]["b"] needs no checks on the way.
 * Text conversion and equality recurse through nested lists and maps.
 */
#include "core/value.h"

#include <QLocale>

#include <cmath>
#include <limits>

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    entries_.reserve(entries.size());
    // Going through set means a repeated key keeps its first position and its last value: a:1,
    // b:2, a:3 becomes a:3, b:2.
    for (const auto& e : entries) set(e.first, e.second);
}

void ValueMap::set(const QString& key, Value value)
{
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

// If the key were already present, find would still return the earlier entry, and remove would
// erase only that one and uncover this one.
void ValueMap::append(QString key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }

// at() throws std::out_of_range for a bad index instead of writing outside the vector.
void ValueMap::setAt(std::size_t index, Value value) { entries_.at(index).second = std::move(value); }

bool ValueMap::contains(const QString& key) const { return find(key) != nullptr; }

// The pointer aims into the vector, so adding or removing entries can invalidate it; use it before
// changing the map.
const Value* ValueMap::find(const QString& key) const
{
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

const Value& ValueMap::get(const QString& key) const
{
    const Value* v = find(key);
    return v ? *v : Value::null();
}

bool ValueMap::remove(const QString& key)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // erase invalidates the iterator, hence the immediate return. Later entries move down
            // by one, which shifts the indexes setAt takes.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

QStringList ValueMap::keys() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(entries_.size()));
    for (const auto& e : entries_) out << e.first;
    return out;
}

// Order counts: a:1, b:2 differs from b:2, a:1.
bool ValueMap::operator==(const ValueMap& other) const { return entries_ == other.entries_; }

const Value& Value::null()
{
    static const Value v;
    return v;
}

bool Value::toBool(bool fallback) const { return isBool() ? std::get<bool>(data_) : fallback; }

std::int64_t Value::toInt(std::int64_t fallback) const
{
    if (isInt()) return std::get<std::int64_t>(data_);
    if (isDouble()) {
        const double d = std::get<double>(data_);
        // NaN and the infinities have no nearest integer, so they give the fallback.
        if (!std::isfinite(d)) return fallback;
        // Out of range: the nearest int64 (the cast alone is undefined there).
        if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        // The comparison is strict because -2^63 itself fits in an int64, while +2^63 above does
        // not.
        if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(std::trunc(d));
    }
    return fallback;
}

double Value::toDouble(double fallback) const
{
    if (isDouble()) return std::get<double>(data_);
    // Integers beyond 2^53 in size may round to a neighbouring double.
    if (isInt()) return static_cast<double>(std::get<std::int64_t>(data_));
    return fallback;
}

QString Value::toString(const QString& fallback) const { return isString() ? std::get<QString>(data_) : fallback; }

QDateTime Value::toInstant() const { return isInstant() ? std::get<QDateTime>(data_) : QDateTime(); }

const ValueList& Value::toList() const
{
    static const ValueList empty;
    return isList() ? *std::get<std::shared_ptr<ValueList>>(data_) : empty;
}

const ValueMap& Value::toMap() const
{
    static const ValueMap empty;
    return isMap() ? *std::get<std::shared_ptr<ValueMap>>(data_) : empty;
}

static QString doubleText(double d)
{
    // Whole doubles keep one decimal, so the double 3 prints "3.0" and the integer 3 prints "3".
    // From 1e21 on, the shortest form takes over.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21) return QString::number(d, 'f', 1);
    // The shortest text that reads back as the same double ("0.1", not "0.10000000000000001").
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString Value::text() const
{
    switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return std::get<bool>(data_) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int: return QString::number(std::get<std::int64_t>(data_));
    case Type::Double: return doubleText(std::get<double>(data_));
    case Type::String: return std::get<QString>(data_);
    case Type::Instant: return std::get<QDateTime>(data_).toString(Qt::ISODateWithMs);
    case Type::List: {
        QStringList parts;
        for (const auto& v : toList()) parts << v.text();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
        QStringList parts;
        for (const auto& [k, v] : toMap()) parts << k + QStringLiteral(": ") + v.text();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

const Value& Value::operator[](const QString& key) const { return isMap() ? toMap().get(key) : null(); }

bool Value::operator==(const Value& other) const
{
    // No numeric conversion takes place: the integer 1 and the double 1.0 are unequal.
    if (type() != other.type()) return false;
    switch (type()) {
    // Lists and maps need their own cases because comparing the variants would compare shared
    // pointers, making equal contents in separate allocations unequal.
    case Type::List: return toList() == other.toList();
    case Type::Map: return toMap() == other.toMap();
    case Type::Instant: return toInstant() == other.toInstant();
    default: return data_ == other.data_;
    }
}
