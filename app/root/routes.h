#pragma once

#include "core/state/router.h"

#include <vector>

// The route table of the application root, read from the screen table ("/" first).
std::vector<RouteDef> appRoutes();
