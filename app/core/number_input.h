#pragma once

#include <QString>

// Numbers typed into forms. Bad input is never read as 0 or a default.
struct ParsedNumber {
    enum Status { Ok, Empty, Invalid };
    Status status = Empty;
    double value = 0;
    bool ok() const { return status == Ok; }
};

// Trimmed text in the C locale: digits with an optional sign (minus only when allowed) and one
// decimal point; no grouping commas, no exponent, finite. Empty text is Empty, not 0.
ParsedNumber parseDecimal(const QString& text, bool allowNegative = false);

// The shortest text that reads back as the same double: "1250.5", "1250", "0.1".
QString shortestText(double value);
