// Hostile stored text at the reception desk and in the call centre (its queue, workspace and map
// cards).

#include "hostile_text.h"

namespace {

using hostile::HostileTextTest;

TEST_P(HostileTextTest, ReceptionDesk) { sweep(QStringLiteral("sneha.pillai@miravonte.in")); }

TEST_P(HostileTextTest, CallCentre) { sweep(QStringLiteral("rahul.verma@miravonte.in")); }

INSTANTIATE_TEST_SUITE_P(Values, HostileTextTest, ::testing::Range<std::size_t>(0, hostile::hostileValues().size()),
                         hostile::valueName);

} // namespace
