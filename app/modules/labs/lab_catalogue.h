#pragma once

#include "models/lab_model.h"

#include <QString>
#include <QStringList>

#include <vector>

// The test catalogue of the lab form: one name and price text per row.
struct CatalogueRow {
    QString name, price;
};

struct Catalogue {
    QStringList tests;          // the named rows' trimmed names, in row order
    LabModel::Prices prices;    // one price per test
    std::vector<QString> rowErrors; // per row, "" when the row is fine
    bool ok() const;
};

// Empty rows are dropped; an empty price is 0. A price without a name, a price that is not a
// number from 0 to the largest amount, and a name that an earlier row already has (ignoring case
// and surrounding blanks) are errors of their row.
Catalogue collectCatalogue(const std::vector<CatalogueRow>& rows);

// The rows the form opens with: one per test with its stored price in full (0 without one),
// or one empty row for a laboratory without tests.
std::vector<CatalogueRow> catalogueRowsOf(const LabModel* lab);
