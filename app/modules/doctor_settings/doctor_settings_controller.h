#pragma once

#include "core/state/controller.h"

// Controller of its screen's route, registered lazily when the route opens.
class DoctorSettingsController : public Controller {
    Q_OBJECT
public:
    using Controller::Controller;
};
