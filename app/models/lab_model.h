#pragma once

#include "core/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// A partner laboratory of the "labs" collection.
struct LabModel {
    using Prices = std::vector<std::pair<QString, double>>; // test name -> price, stored order

    QString id; // the document id, not stored
    QString customUID, name, address, country = QStringLiteral("India"), state, district, phone, email;
    QStringList testPackages; // order and repetitions as stored
    Prices testPrices;
    bool hasHomeCollection = false, isActive = true;
    std::optional<QString> hospitalId, hospitalName;

    // Throws FormatException when "testPackages" holds an element that is not text.
    static LabModel fromMap(const ValueMap& data, const QString& id);
    // The whole record without the id; the hospital keys only when set.
    ValueMap toMap() const;

    // The price of a test, none when the catalogue has no price for it.
    std::optional<double> priceOf(const QString& test) const;
    // "testPackages" and "testPrices" as stored values.
    static Value packagesValue(const QStringList& tests);
    static Value pricesValue(const Prices& prices);
};
