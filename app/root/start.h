#pragma once

#include "app_entry.h"

// The entry's work: UI layer, configuration, application root mounted in the context's view.
// 0 when the root is mounted; non-zero when the start stopped (nothing is mounted then).
int startApplication(const PelomarAppContext* context);
