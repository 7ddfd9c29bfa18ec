#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A plain value of a stored record: null, bool, int64, double, text, instant (UTC), list or map.
// Maps keep insertion order; integers and doubles stay apart.
class Value;
using ValueList = std::vector<Value>;

class ValueMap {
public:
    using Entry = std::pair<QString, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, or appends the key.
    void set(const QString& key, Value value);
    bool contains(const QString& key) const;
    const Value* find(const QString& key) const;
    // The value of the key, or null when absent.
    const Value& get(const QString& key) const;
    bool remove(const QString& key);
    void reserve(std::size_t n) { entries_.reserve(n); }
    // Removes every entry (keeping the room they took).
    void clear() { entries_.clear(); }
    // Appends without looking for an existing key (decoders that know keys are unique).
    void append(QString key, Value value);
    // Replaces the value of the entry at `index` (of the order of iteration), keeping its key.
    void setAt(std::size_t index, Value value);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    QStringList keys() const;

    bool operator==(const ValueMap& other) const;

private:
    std::vector<Entry> entries_;
};

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Instant, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : data_(i) {}
    Value(double d) : data_(d) {}
    Value(const char* s) : data_(QString::fromUtf8(s)) {}
    Value(QString s) : data_(std::move(s)) {}
    Value(const QDateTime& t) : data_(t) {}
    Value(ValueList l) : data_(std::make_shared<ValueList>(std::move(l))) {}
    Value(ValueMap m) : data_(std::make_shared<ValueMap>(std::move(m))) {}
    template <typename T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isInstant() const { return type() == Type::Instant; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Typed reads; the fallback when the value is of another type.
    bool toBool(bool fallback = false) const;
    std::int64_t toInt(std::int64_t fallback = 0) const;    // an int, or a double cut toward zero
    double toDouble(double fallback = 0.0) const;           // an int or a double
    QString toString(const QString& fallback = {}) const;   // text only
    QDateTime toInstant() const;                            // invalid when not an instant
    const ValueList& toList() const;                        // empty when not a list
    const ValueMap& toMap() const;                          // empty when not a map

    // True only for the boolean true.
    bool isTrue() const { return isBool() && std::get<bool>(data_); }

    // The value's text conversion: text as is, numbers in decimal, booleans "true"/"false",
    // instants as ISO-8601, null as "null".
    QString text() const;

    // Map access shortcut: the value of the key when this is a map, else null.
    const Value& operator[](const QString& key) const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    static const Value& null();

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, QDateTime,
                 std::shared_ptr<ValueList>, std::shared_ptr<ValueMap>>
        data_;
};
