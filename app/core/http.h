#pragma once

#include "core/task.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString bodyText() const; // decoded with the charset the reply declares (UTF-8 otherwise)
    QByteArray contentType;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request on the UI thread's network manager. Completes with any HTTP status;
// a request that gets no HTTP reply at all raises NetworkException. Destroying the
// awaiting coroutine aborts the request.
namespace Http {
Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers = {}, QByteArray body = {});
}
