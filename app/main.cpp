#include "app_entry.h"

int pelomar_app_main(const PelomarAppContext* context)
{
    (void)context;
    return 1;
}
