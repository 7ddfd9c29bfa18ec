#pragma once

#include <QRegularExpression>
#include <QString>
#include <QValidator>

class QLineEdit;

// Numbers typed into forms. Bad input is never read as 0 or a default.
struct ParsedNumber {
    enum Status { Ok, Empty, Invalid, TooLarge };
    Status status = Empty;
    double value = 0;
    bool ok() const { return status == Ok; }
};

// Whole numbers below 2^53 are held exactly by a double; from it on, neighbours merge (2^53 + 1
// reads as 2^53).
constexpr double kLargestExactWhole = 9007199254740992.0;
// The largest amount of money (rupees) and age (years) a form takes.
constexpr double kMaxAmount = 10000000.0;
constexpr double kMaxAge = 150.0;

// Trimmed text in the C locale: digits with an optional sign (minus only when allowed) and one
// decimal point; no grouping commas, no exponent, finite. Empty text is Empty, not 0. A value
// of 2^53 or more (either sign) is TooLarge: a double cannot tell it from its neighbours.
ParsedNumber parseDecimal(const QString& text, bool allowNegative = false);

// parseDecimal without a sign, and TooLarge above `max`.
ParsedNumber parseBounded(const QString& text, double max);

// `max` as people read it (groupedText): "10,000,000".
QString limitText(double max);

// The shortest text that reads back as the same double: "1250.5", "1250", "0.1".
QString shortestText(double value);

// The keys a number field takes. A typed character outside `allowed` (a character class such as
// "0-9.") is dropped; text pasted or dropped in one piece is kept whole, so the form's check names
// the field instead of the paste vanishing and the empty field saving as 0. Deleting always works.
class NumberKeys : public QValidator {
public:
    NumberKeys(const QString& allowed, QLineEdit* field);
    State validate(QString& input, int& pos) const override;

private:
    QRegularExpression allowed_;
    QString before_; // the field's text before the edit being checked
};
