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

// One HTTP/1.1 request on a fresh connection of its own (Connection: close), on the event
// loop of the calling thread. Never retried, never timed out, redirects not followed.
// Completes with any HTTP status; a request that gets no complete HTTP reply raises
// NetworkException. Destroying the awaiting coroutine aborts the request.
namespace Http {
Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers = {}, QByteArray body = {});
}
