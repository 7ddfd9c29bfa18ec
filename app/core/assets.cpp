/*
 * Keeps one process-wide directory, empty until it is set, and joins asset names to it.
 */
#include "core/assets.h"

#include <QDir>

namespace {
QString& assetDir()
{
    static QString dir;
    return dir;
}
} // namespace

void Assets::setDirectory(const QString& dir) { assetDir() = dir; }

QString Assets::directory() { return assetDir(); }

QString Assets::path(const QString& name) { return QDir(assetDir()).filePath(name); }
