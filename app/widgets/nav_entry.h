#pragma once

#include <QString>
#include <QStringList>

// A side-bar entry as the shell shows it.
struct NavEntry {
    QString label, icon, route;
    QStringList keys; // sections that highlight it
};
