/*
 * Turns the rows typed into the lab form into test names with prices, and a stored lab back into
 * rows. Errors are kept by row index, so the caller can show each beside its row, and the result
 * is meant for saving only when ok() holds.
 */
#include "modules/labs/lab_catalogue.h"

#include "core/number_input.h"

#include <QSet>

bool Catalogue::ok() const
{
    for (const QString& e : rowErrors)
        if (!e.isEmpty()) return false;
    return true;
}

Catalogue collectCatalogue(const std::vector<CatalogueRow>& rows)
{
    Catalogue c;
    c.rowErrors.resize(rows.size());
    QSet<QString> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString name = rows[i].name.trimmed();
        if (name.isEmpty()) {
            // A row that is blank in both fields is skipped without an error, while a price alone
            // is reported.
            if (!rows[i].price.trimmed().isEmpty()) c.rowErrors[i] = QStringLiteral("Enter the test name.");
            continue;
        }
        // "CBC" and " cbc " give the same key, so the second is an error. The spelling as typed is
        // what gets stored.
        const QString key = name.toCaseFolded();
        if (seen.contains(key)) {
            c.rowErrors[i] = QStringLiteral("This test is already in the catalog.");
            continue;
        }
        // The name counts as taken before its price is checked, so a later duplicate is marked
        // even when this row's price is wrong.
        seen.insert(key);
        const ParsedNumber price = parseBounded(rows[i].price, kMaxAmount);
        if (price.status == ParsedNumber::Invalid) {
            c.rowErrors[i] = QStringLiteral("Enter the price as a number, for example 499.5.");
            continue;
        }
        if (price.status == ParsedNumber::TooLarge) {
            c.rowErrors[i] = QStringLiteral("The price must be at most ") + limitText(kMaxAmount) + QStringLiteral(".");
            continue;
        }
        // Both lists grow together and only after all checks, so they stay parallel. A price that
        // was not given becomes 0.
        c.tests.append(name);
        c.prices.emplace_back(name, price.status == ParsedNumber::Ok ? price.value : 0.0);
    }
    return c;
}

std::vector<CatalogueRow> catalogueRowsOf(const LabModel* lab)
{
    std::vector<CatalogueRow> rows;
    if (lab)
        for (const QString& test : lab->testPackages)
            rows.push_back({test, shortestText(lab->priceOf(test).value_or(0.0))});
    // The form needs at least one row to type in.
    if (rows.empty()) rows.push_back({});
    return rows;
}
