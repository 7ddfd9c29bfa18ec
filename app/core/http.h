#pragma once

#include "core/task.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString bodyText() const; // decoded with the charset the reply declares (UTF-8 otherwise)
    QByteArray contentType;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace Http {

// What one reply may cost. Header and trailer sections are bounded separately: 256 KB and
// 200 fields each (folded lines count as fields), at most 10 interim 1xx replies.
constexpr qint64 kMaxHeaderBytes = 256 * 1024;
constexpr int kMaxHeaderFields = 200;
constexpr int kMaxInterimReplies = 10;
constexpr qint64 kDefaultMaxBody = 64 * 1024 * 1024;

struct Options {
    // Largest reply body accepted, whatever its framing, as received and once decompressed; a
    // caller that needs more asks for it.
    qint64 maxBodyBytes = kDefaultMaxBody;
    // Whether the request may change stored data (its failure text then says so). Unset: every
    // method but GET and HEAD.
    std::optional<bool> changesData = {};
};

// One HTTP/1.1 request on a fresh connection of its own (Connection: close, TCP keep-alive), on
// the event loop of the calling thread. Never retried, redirects not followed, no limit on the
// whole exchange: it runs as long as bytes keep moving. A connection on which nothing moves for
// the inactivity limit (connecting, TLS handshake, sending, or waiting for the reply) fails
// with "the service stopped answering". The request asks for a gzip-compressed reply (unless the
// caller sets Accept-Encoding itself) and names an agent containing "gzip" (unless the caller
// names one); a compressed body is inflated as it arrives. Completes with any HTTP status; a request that gets no
// complete HTTP reply within the limits raises NetworkException. Over https, a body that ends
// with the connection must end with the TLS close_notify. Destroying the awaiting coroutine
// aborts the request.
Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers = {}, QByteArray body = {}, Options options = {});

constexpr std::chrono::milliseconds kDefaultInactivityLimit{60000};
// The inactivity limit of requests started from now on (tests shorten it).
void setInactivityLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds inactivityLimit();

} // namespace Http
