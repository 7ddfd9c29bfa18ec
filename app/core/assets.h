#pragma once

#include <QString>

// The application's asset directory (configuration file, images), set by the engine at start.
namespace Assets {
void setDirectory(const QString& dir);
QString directory();
// The path of an asset inside the directory.
QString path(const QString& name);
}
