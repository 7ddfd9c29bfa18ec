#pragma once

#include "core/state/controller.h"

// Controller of the screen's route; the screen's state and loads arrive with the screen.
class DoctorSettingsController : public Controller {
    Q_OBJECT
public:
    using Controller::Controller;
};
