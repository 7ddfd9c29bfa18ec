#pragma once

#include <QDateTime>

#include <functional>

// The time source of rules that depend on the clock (token expiry); tests replace it.
namespace Clock {
QDateTime now();
// An empty function restores the real clock.
void setForTesting(std::function<QDateTime()> fn);
} // namespace Clock
