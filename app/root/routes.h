#pragma once

#include "core/state/router.h"

#include <QString>

#include <vector>

// A main screen of the console: its route, side-bar section key and header title.
struct ScreenInfo {
    QString route;
    QString section; // the route without "/" and with "-" turned into "_"
    QString title;
};

// The main screens in route-table order (every route but the sign-in page "/").
const std::vector<ScreenInfo>& mainScreens();
QString sectionOf(const QString& route);

// The route table of the application root, starting with "/" (the sign-in page).
std::vector<RouteDef> appRoutes();
