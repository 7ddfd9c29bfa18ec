/*
 * Passes the caller's context to startApplication and returns its result.
 */
#include "app_entry.h"

#include "root/start.h"

int pelomar_app_main(const PelomarAppContext* context) { return startApplication(context); }
