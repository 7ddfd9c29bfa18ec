/*
 * Returns the replacement function's time while one is set, and the system's local time otherwise.
 */
#include "core/clock.h"

namespace {
std::function<QDateTime()>& source()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime Clock::now()
{
    const auto& fn = source();
    return fn ? fn() : QDateTime::currentDateTime();
}

void Clock::setForTesting(std::function<QDateTime()> fn) { source() = std::move(fn); }
