// Hostile stored text on every page of the super admin: 3,000 nested tables, 100,000 nested divs.

#include "hostile_text.h"

namespace {

using hostile::HostileTextTest;

TEST_P(HostileTextTest, SuperAdminPages) { sweep(QStringLiteral("admin@miravonte.in")); }

INSTANTIATE_TEST_SUITE_P(Values, HostileTextTest, ::testing::Values<std::size_t>(1, 2), hostile::valueName);

} // namespace
