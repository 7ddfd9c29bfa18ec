#pragma once

#include "core/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// Reading the fields of a stored record that other clients also write.
namespace RecordFields {

// The stored value's text conversion; absent or null gives the fallback.
QString text(const ValueMap& data, const QString& key, const QString& fallback = {});
// The text conversion, or none when absent or null.
std::optional<QString> optionalText(const ValueMap& data, const QString& key);
// A list of texts: empty when absent or not a list. Throws FormatException naming `what` when
// an element is not text.
QStringList textList(const ValueMap& data, const QString& key, const QString& what);
// Records without a field being null: the value itself, or null for none.
Value orNull(const std::optional<QString>& v);

} // namespace RecordFields
