#include "core/http.h"

#include "core/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>

namespace {

QNetworkAccessManager& manager()
{
    static thread_local QNetworkAccessManager* nam = [] {
        auto* m = new QNetworkAccessManager();
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *nam;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const
    {
        r->disconnect();
        if (!r->isFinished()) r->abort();
        r->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* r) : reply_(r) {}
    ~ReplyFinished()
    {
        if (conn_) QObject::disconnect(conn_);
    }
    bool await_ready() const { return reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        conn_ = QObject::connect(reply_, &QNetworkReply::finished, [this, h] {
            QObject::disconnect(conn_);
            conn_ = {};
            h.resume();
        });
    }
    void await_resume() const {}

private:
    QNetworkReply* reply_;
    QMetaObject::Connection conn_;
};

} // namespace

QString HttpResponse::bodyText() const
{
    const QByteArray ct = contentType.toLower();
    const int at = ct.indexOf("charset=");
    if (at >= 0) {
        QByteArray cs = ct.mid(at + 8);
        const int end = cs.indexOf(';');
        if (end >= 0) cs.truncate(end);
        cs = cs.trimmed();
        if (cs.startsWith('"')) cs = cs.mid(1, cs.size() - 2);
        QStringDecoder dec(cs.constData());
        if (dec.isValid()) return dec.decode(body);
    }
    return QString::fromUtf8(body);
}

Task<HttpResponse> Http::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body)
{
    QNetworkRequest req(url);
    for (const auto& [name, value] : headers) req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyPtr reply(manager().sendCustomRequest(req, method, body));
    co_await ReplyFinished(reply.get());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw NetworkException(reply->errorString());
    HttpResponse out;
    out.status = status.toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return out;
}
