#pragma once

#include "core/task.h"

#include <QString>

// Client of the file store.
class StorageRest {
public:
    // Uploads a local PDF under objectName; returns its download address.
    static Task<QString> uploadFile(QString token, QString localPath, QString objectName);
    // Deletes the stored object; one that is not there counts as deleted.
    static Task<void> deleteFile(QString token, QString objectName);
};
