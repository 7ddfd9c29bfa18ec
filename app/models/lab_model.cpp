/*
 * Converts a laboratory record between its stored map and LabModel, and looks up prices in it.
 * fromMap lets the shared directory reader fill the common fields, then reads the laboratory's own
 * ones: an unreadable price becomes 0, while a package name that is not text throws. toMap goes
 * the other way, starting from the shared fields and appending the rest.
 */
#include "models/lab_model.h"

#include "models/record_fields.h"

#include <QLocale>

#include <cmath>

namespace {

// A stored price: the number itself, else its text read as a decimal number, else 0.
double priceValue(const Value& v)
{
    if (v.isNumber()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        // Trailing words make the parse fail: " 250.50 " gives 250.5, but "250 approx" falls
        // through to 0.
        if (ok && std::isfinite(d)) return d;
    }
    return 0.0;
}

} // namespace

LabModel LabModel::fromMap(const ValueMap& data, const QString& id)
{
    using namespace RecordFields;
    LabModel l;
    readDirectoryFields(l, data, id);
    l.testPackages = textList(data, QStringLiteral("testPackages"), QStringLiteral("lab ") + id);
    for (const auto& [test, price] : data.get(QStringLiteral("testPrices")).toMap())
        l.testPrices.emplace_back(test, priceValue(price));
    l.hasHomeCollection = data.get(QStringLiteral("hasHomeCollection")).isTrue();
    l.hospitalId = optionalText(data, QStringLiteral("hospitalId"));
    l.hospitalName = optionalText(data, QStringLiteral("hospitalName"));
    return l;
}

ValueMap LabModel::toMap() const
{
    ValueMap m = RecordFields::directoryFieldsMap(*this);
    m.append(QStringLiteral("testPackages"), packagesValue(testPackages));
    m.append(QStringLiteral("testPrices"), pricesValue(testPrices));
    m.append(QStringLiteral("hasHomeCollection"), hasHomeCollection);
    // directoryFieldsMap leaves isActive out although readDirectoryFields reads it, so it has to
    // be added here or a deactivated laboratory would read back as active.
    m.append(QStringLiteral("isActive"), isActive);
    if (hospitalId) m.append(QStringLiteral("hospitalId"), *hospitalId);
    if (hospitalName) m.append(QStringLiteral("hospitalName"), *hospitalName);
    return m;
}

std::optional<double> LabModel::priceOf(const QString& test) const
{
    // Names are compared exactly, case included, and the first match wins. A price that could not
    // be read was stored as 0 and comes back as 0, not as none.
    for (const auto& [testName, price] : testPrices)
        if (testName == test) return price;
    return std::nullopt;
}

Value LabModel::packagesValue(const QStringList& tests)
{
    ValueList list;
    list.reserve(std::size_t(tests.size()));
    for (const QString& t : tests) list.emplace_back(t);
    return Value(std::move(list));
}

Value LabModel::pricesValue(const Prices& prices)
{
    ValueMap m;
    for (const auto& [name, price] : prices) m.set(name, Value(price));
    return Value(std::move(m));
}
