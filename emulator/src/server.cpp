/*
 * Carries the HTTP side that the emulated services share. The server object passes each request
 * with its socket to one callback, which owns the answer from then on. Service code builds a Reply
 * with the JSON, error or HTML helpers, and writeReply turns it into bytes on the socket,
 * compressing the body when told to. The header helpers look names up in lower case, so an
 * Incoming must store its header names that way.
 */
#include "impl.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QTcpSocket>

#include <zlib.h>

namespace emu::detail {

namespace {

// Codes without a case, such as the 405 of the SMS gateway or the 410 of the share page, go out
// with the phrase "Status"; the number is what clients act on.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Returns an empty array on any failure, which writeReply takes as "send the body uncompressed".
QByteArray gzipped(const QByteArray& data)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format, as "Content-Encoding: gzip" requires.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the array is cut to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

}  // namespace

bool wantsGzip(const Incoming& in)
{
    // The match is case-sensitive, and a missing header reads as empty text and so gives false.
    if (!in.header(QStringLiteral("user-agent")).contains(u"gzip")) return false;
    for (const QString& item : in.header(QStringLiteral("accept-encoding")).split(u',')) {
        const QStringList parts = item.split(u';');
        if (parts.first().trimmed().compare(u"gzip", Qt::CaseInsensitive) != 0) continue;
        // The first gzip entry decides. "deflate, gzip;q=0.5" gives true and "gzip;q=0" gives
        // false; a weight that is not a number parses as 0 and also refuses.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString p = parts[i].trimmed();
            if (p.startsWith(u"q=", Qt::CaseInsensitive) && p.mid(2).toDouble() <= 0) return false;
        }
        return true;
    }
    return false;
}

HttpServer::HttpServer(Handler handler, QObject* parent) : QAbstractHttpServer(parent), handler_(std::move(handler)) {}

bool HttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    handler_(request, socket);
    // True tells the base class that the request is taken, even if the callback answers later;
    // false would send it on to missingHandler.
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    writeReply(socket, notFoundPage(request.url().path()));
}

void writeReply(QTcpSocket* socket, const Reply& reply, bool gzip)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // These statuses must not carry a body in HTTP, so one set in the reply is dropped and the
    // length sent is 0.
    const bool bodyless = reply.status == 204 || reply.status == 304 || reply.status < 200;
    QByteArray body = bodyless ? QByteArray() : reply.body;
    // Packing comes before the length line because Content-Length must count the bytes really
    // sent. An empty result leaves the plain body and adds no encoding header.
    if (QByteArray packed; gzip && !body.isEmpty() && !(packed = gzipped(body)).isEmpty()) {
        body = std::move(packed);
        out += "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n";
    }
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The second line break ends the header block, so new headers belong above this line.
    out += "Cache-Control: no-cache, no-store, max-age=0, must-revalidate\r\n\r\n";
    out += body;
    socket->write(out);
}

Reply jsonReply(int status, const QJsonDocument& doc)
{
    Reply r;
    r.status = status;
    r.body = doc.toJson(QJsonDocument::Compact);
    return r;
}

Reply jsonReply(int status, const QJsonObject& obj) { return jsonReply(status, QJsonDocument(obj)); }

QString statusNameFor(int httpStatus)
{
    switch (httpStatus) {
    case 400: return QStringLiteral("INVALID_ARGUMENT");
    case 401: return QStringLiteral("UNAUTHENTICATED");
    case 403: return QStringLiteral("PERMISSION_DENIED");
    case 404: return QStringLiteral("NOT_FOUND");
    case 409: return QStringLiteral("ABORTED");
    case 412: return QStringLiteral("FAILED_PRECONDITION");
    case 429: return QStringLiteral("RESOURCE_EXHAUSTED");
    case 501: return QStringLiteral("UNIMPLEMENTED");
    case 503: return QStringLiteral("UNAVAILABLE");
    case 504: return QStringLiteral("DEADLINE_EXCEEDED");
    // Other server errors such as 500 and 502 become INTERNAL; the rest, such as 405, become
    // UNKNOWN.
    default: return httpStatus >= 500 ? QStringLiteral("INTERNAL") : QStringLiteral("UNKNOWN");
    }
}

Reply googleError(int status, const QString& message, const QString& statusName)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                                               {QStringLiteral("message"), message},
                                                                               {QStringLiteral("status"), statusName}}}});
}

Reply notFoundPage(const QString& path)
{
    Reply r;
    r.status = 404;
    r.contentType = "text/html; charset=UTF-8";
    // The path comes from the request, so it is escaped before it goes into the HTML.
    r.body = "<!DOCTYPE html>\n<html lang=en>\n<meta charset=utf-8>\n<title>Error 404 (Not Found)</title>\n"
             "<p><b>404.</b> That\xe2\x80\x99s an error.\n<p>The requested URL <code>"
             + path.toHtmlEscaped().toUtf8() + "</code> was not found on this server.\n";
    return r;
}

std::optional<QString> bearerToken(const Incoming& in, bool acceptFirebaseScheme)
{
    const QString h = in.header(QStringLiteral("authorization")).trimmed();
    const qsizetype space = h.indexOf(u' ');
    // Covers a missing header and a scheme without a token. "Bearer abc" has its space at 6, which
    // gives scheme "Bearer" and token "abc".
    if (space <= 0) return std::nullopt;
    const QString scheme = h.left(space);
    const QString token = h.mid(space + 1).trimmed();
    if (token.isEmpty()) return std::nullopt;
    if (scheme.compare(u"Bearer", Qt::CaseInsensitive) == 0) return token;
    if (acceptFirebaseScheme && scheme.compare(u"Firebase", Qt::CaseInsensitive) == 0) return token;
    return std::nullopt;
}

}  // namespace emu::detail
