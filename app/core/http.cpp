#include "core/http.h"

#include "core/errors.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

#include <zlib.h>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace {

constexpr qint64 kMaxLine = Http::kMaxHeaderBytes; // any one line: status, header, chunk size, trailer
constexpr qint64 kMaxReserve = 64 * 1024 * 1024;   // body bytes reserved up front from Content-Length
constexpr qint64 kBodySlack = 64; // reserved past a body too: the JSON reader then reads it in place
// Received bytes taken from the socket at a time: a compressed piece inflates to some megabytes at
// most, so no one read holds the event loop for long.
constexpr qint64 kReadChunk = 128 * 1024;
constexpr qsizetype kInflateStep = 256 * 1024; // room added to the body per inflate call
const QByteArray kUserAgent = QByteArrayLiteral("MiravonteAdmin (gzip)");

std::chrono::milliseconds gInactivityLimit = Http::kDefaultInactivityLimit;

// Bytes the system still holds for sending on the socket (not yet acknowledged by the peer);
// -1 where the system does not tell.
qint64 queuedForPeer(const QAbstractSocket& socket)
{
#ifdef Q_OS_LINUX
    int queued = 0;
    const qintptr fd = socket.socketDescriptor();
    if (fd != -1 && ::ioctl(int(fd), SIOCOUTQ, &queued) == 0) return queued;
#else
    Q_UNUSED(socket);
#endif
    return -1;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool isTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView s) { return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// Field values may hold anything but line breaks and NUL, which would end or split the header.
bool isFieldValue(QByteArrayView s)
{
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Header fields the client writes itself to frame the exchange.
bool isFramingField(const QByteArray& name)
{
    const QByteArray n = name.toLower();
    return n == "host" || n == "content-length" || n == "transfer-encoding" || n == "connection";
}

// Request line and header fields; the body follows as it is.
QByteArray requestHead(const QByteArray& method, const QUrl& url, const HttpHeaders& headers, const QByteArray& body)
{
    if (!isToken(method)) throw NetworkException(QStringLiteral("Invalid request method"));

    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    if (std::any_of(target.begin(), target.end(), [](char c) { return quint8(c) <= ' ' || c == 0x7f; }))
        throw NetworkException(QStringLiteral("Invalid URL"));

    const bool https = url.scheme() == u"https";
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1 && url.port() != (https ? 443 : 80)) host += ':' + QByteArray::number(url.port());

    QByteArray out;
    out.reserve(512);
    out += method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool acceptEncoding = false, userAgent = false;
    for (const auto& [name, value] : headers) {
        if (!isToken(name) || !isFieldValue(value)) throw NetworkException(QStringLiteral("Invalid header field"));
        if (isFramingField(name)) continue;
        acceptEncoding = acceptEncoding || name.compare("accept-encoding", Qt::CaseInsensitive) == 0;
        userAgent = userAgent || name.compare("user-agent", Qt::CaseInsensitive) == 0;
        out += name + ": " + value + "\r\n";
    }
    // The hosted services compress a reply when asked so and the agent's name says "gzip".
    if (!userAgent) out += "User-Agent: " + kUserAgent + "\r\n";
    if (!acceptEncoding) out += "Accept-Encoding: gzip\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

// Incremental reader of one HTTP/1.x reply.
class ReplyParser {
public:
    ReplyParser(bool headRequest, qint64 maxBody) : head_(headRequest), maxBody_(maxBody) {}
    ~ReplyParser()
    {
        if (inflating_) inflateEnd(&zs_);
    }
    ReplyParser(const ReplyParser&) = delete;
    ReplyParser& operator=(const ReplyParser&) = delete;

    // Consumes received bytes; false once the reply is malformed or over a limit (see error()).
    bool feed(QByteArrayView data)
    {
        while (!data.isEmpty() && state_ != State::Done) {
            switch (state_) {
            case State::Body:
            case State::ChunkData: { // within the body limit: checked when the size was announced
                const qsizetype take = qsizetype(std::min<qint64>(remaining_, data.size()));
                if (!addBody(data.first(take))) return false;
                data = data.sliced(take);
                remaining_ -= take;
                if (remaining_ == 0) state_ = state_ == State::Body ? State::Done : State::ChunkEnd;
                break;
            }
            case State::UntilClose:
                if (wireBytes_ + data.size() > maxBody_) return fail(bodyLimitText());
                if (!addBody(data)) return false;
                data = {};
                break;
            default: {
                const qsizetype nl = data.indexOf('\n');
                const QByteArrayView part = nl < 0 ? data : data.first(nl);
                const qint64 lineBytes = line_.size() + part.size() + (nl < 0 ? 0 : 1);
                if (!lineFits(lineBytes)) return false;
                line_.append(part);
                if (nl < 0) return true;
                data = data.sliced(nl + 1);
                countLine(lineBytes);
                if (line_.endsWith('\r')) line_.chop(1);
                if (!onLine()) return fail();
                line_.clear();
            }
            }
        }
        if (state_ == State::Done && !bodyEnded()) return false;
        return true;
    }

    // The server closed the connection after everything fed so far: is the reply complete?
    // False with error() set when the body is complete but its compressed stream is not.
    bool completeAtClose()
    {
        if (state_ == State::UntilClose) state_ = State::Done;
        return state_ == State::Done && bodyEnded();
    }

    bool done() const { return state_ == State::Done; }
    bool started() const { return state_ != State::StatusLine || !line_.isEmpty() || headBytes_ > 0; }
    // The body runs until the connection ends (no length, no chunking).
    bool closeDelimited() const { return state_ == State::UntilClose; }
    const QString& error() const { return error_; }

    HttpResponse take()
    {
        HttpResponse r;
        r.status = status_;
        r.body = std::move(body_);
        r.contentType = contentType_;
        return r;
    }

private:
    enum class State { StatusLine, Header, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Done };

    bool fail(const QString& text = QStringLiteral("Malformed HTTP reply from the server"))
    {
        if (error_.isEmpty()) error_ = text;
        return false;
    }

    QString bodyLimitText() const
    {
        return QStringLiteral("The server's reply body exceeds the limit of %1").arg(sizeText(maxBody_));
    }

    // Received body bytes, inflated on arrival when the reply is compressed; the inflated body is
    // bounded like any other.
    bool addBody(QByteArrayView data)
    {
        wireBytes_ += data.size();
        if (!inflating_) {
            body_.append(data);
            return true;
        }
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs_.avail_in = uInt(data.size());
        while (zs_.avail_in > 0) {
            if (streamEnded_) {
                // Another gzip member follows (concatenated members are one body).
                if (inflateReset(&zs_) != Z_OK) return fail(compressedText());
                streamEnded_ = false;
            }
            const qsizetype used = body_.size(); // at most the limit: one byte more fails below
            const qsizetype room = qsizetype(std::min<qint64>(kInflateStep, maxBody_ + 1 - used));
            if (body_.capacity() < used + room + kBodySlack)
                body_.reserve(std::min<qsizetype>(std::max(body_.capacity() * 2, used + room + kBodySlack),
                    qsizetype(maxBody_ + 1 + kBodySlack)));
            body_.resize(used + room);
            zs_.next_out = reinterpret_cast<Bytef*>(body_.data() + used);
            zs_.avail_out = uInt(room);
            const int rc = inflate(&zs_, Z_NO_FLUSH);
            body_.resize(used + room - qsizetype(zs_.avail_out));
            if (body_.size() > maxBody_) return fail(inflatedLimitText());
            if (rc == Z_STREAM_END) streamEnded_ = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(compressedText());
            else if (rc == Z_BUF_ERROR && zs_.avail_in > 0 && zs_.avail_out > 0) return fail(compressedText());
        }
        return true;
    }

    // Whether a compressed body ended with its stream (and makes room past it for the JSON reader).
    bool bodyEnded()
    {
        if (!inflating_) return true;
        if (!streamEnded_ && wireBytes_ > 0) return fail(compressedText());
        if (body_.capacity() - body_.size() < kBodySlack) body_.reserve(body_.size() + kBodySlack);
        return true;
    }

    QString inflatedLimitText() const
    {
        return QStringLiteral("The server's reply body exceeds the limit of %1 once decompressed").arg(sizeText(maxBody_));
    }

    static QString compressedText() { return QStringLiteral("The server's compressed reply body is malformed or cut short"); }

    bool inTrailer() const { return state_ == State::Trailer; }
    bool inHead() const { return state_ == State::StatusLine || state_ == State::Header; }

    // A line of `bytes` so far (line break included once seen) within its section's budget.
    bool lineFits(qint64 bytes)
    {
        if (inHead() && headBytes_ + bytes > Http::kMaxHeaderBytes)
            return fail(QStringLiteral("The server's reply headers exceed the limit of %1").arg(sizeText(Http::kMaxHeaderBytes)));
        if (inTrailer() && trailerBytes_ + bytes > Http::kMaxHeaderBytes)
            return fail(QStringLiteral("The server's reply trailer exceeds the limit of %1").arg(sizeText(Http::kMaxHeaderBytes)));
        if (bytes > kMaxLine)
            return fail(QStringLiteral("A chunk header of the server's reply exceeds the limit of %1").arg(sizeText(kMaxLine)));
        return true;
    }

    void countLine(qint64 bytes)
    {
        if (inHead()) headBytes_ += bytes;
        else if (inTrailer()) trailerBytes_ += bytes;
    }

    bool onLine()
    {
        switch (state_) {
        case State::StatusLine: return statusLine();
        case State::Header: return headerLine();
        case State::ChunkSize: return chunkSizeLine();
        case State::ChunkEnd:
            state_ = State::ChunkSize;
            return line_.isEmpty();
        case State::Trailer:
            if (line_.isEmpty()) state_ = State::Done;
            else if (++trailerFields_ > Http::kMaxHeaderFields)
                return fail(QStringLiteral("The server's reply trailer has more than %1 fields").arg(Http::kMaxHeaderFields));
            return true;
        default: return false;
        }
    }

    bool statusLine()
    {
        if (line_.isEmpty()) return true; // stray empty line before the reply
        // HTTP/1.x SP 3DIGIT [SP reason]
        if (line_.size() < 12 || !line_.startsWith("HTTP/1.") || line_[8] != ' ') return false;
        if (line_.size() > 12 && line_[12] != ' ') return false;
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            if (line_[i] < '0' || line_[i] > '9') return false;
            status = status * 10 + (line_[i] - '0');
        }
        if (status < 100) return false;
        status_ = status;
        fields_.clear();
        state_ = State::Header;
        return true;
    }

    bool headerLine()
    {
        if (line_.isEmpty()) return headersDone();
        if (++headFields_ > Http::kMaxHeaderFields) // folded lines count: each costs a line
            return fail(QStringLiteral("The server's reply has more than %1 header fields").arg(Http::kMaxHeaderFields));
        if (line_[0] == ' ' || line_[0] == '\t') { // obsolete line folding
            if (fields_.isEmpty()) return false;
            fields_.last().second += ' ' + line_.trimmed();
            return true;
        }
        const qsizetype colon = line_.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line_).first(colon))) return false;
        fields_.append({line_.left(colon).toLower(), line_.mid(colon + 1).trimmed()});
        return true;
    }

    bool headersDone()
    {
        if (status_ < 200) { // interim reply (100 Continue): the real one follows
            if (++interim_ > Http::kMaxInterimReplies)
                return fail(QStringLiteral("The server sent more than %1 interim (1xx) replies").arg(Http::kMaxInterimReplies));
            state_ = State::StatusLine;
            return true;
        }
        std::optional<qint64> length;
        QList<QByteArray> codings, contentCodings;
        bool hasType = false;
        for (const auto& [name, value] : std::as_const(fields_)) {
            if (name == "content-type" && !hasType) {
                contentType_ = value;
                hasType = true;
            } else if (name == "content-length") {
                for (const QByteArray& item : value.split(',')) {
                    const QByteArray digits = item.trimmed();
                    if (digits.isEmpty() || digits.size() > 18
                        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                        return false;
                    const qint64 n = digits.toLongLong();
                    if (length && *length != n) return false;
                    length = n;
                }
            } else if (name == "transfer-encoding" || name == "content-encoding") {
                for (const QByteArray& item : value.split(',')) {
                    const QByteArray coding = item.trimmed().toLower();
                    if (!coding.isEmpty() && coding != "identity")
                        (name == "transfer-encoding" ? codings : contentCodings).append(coding);
                }
            }
        }
        fields_.clear();

        const bool bodyless = head_ || status_ == 204 || status_ == 304;
        if (!bodyless && !contentCodings.isEmpty()) {
            // gzip (or zlib-wrapped deflate) only, the one coding asked for.
            const QByteArray& coding = contentCodings.first();
            if (contentCodings.size() != 1 || (coding != "gzip" && coding != "x-gzip" && coding != "deflate")) {
                error_ = QStringLiteral("Unsupported content coding in the server's reply");
                return false;
            }
            zs_ = {};
            if (inflateInit2(&zs_, 32 + MAX_WBITS) != Z_OK) return fail(compressedText()); // gzip or zlib header
            inflating_ = true;
        }

        if (bodyless) {
            state_ = State::Done;
        } else if (!codings.isEmpty()) {
            // Only chunked framing is understood; anything else would hand over encoded bytes.
            if (codings != QList<QByteArray>{"chunked"}) {
                error_ = QStringLiteral("Unsupported transfer coding in the server's reply");
                return false;
            }
            state_ = State::ChunkSize;
        } else if (length) {
            if (*length > maxBody_) return fail(bodyLimitText()); // refused before any of it arrives
            remaining_ = *length;
            if (!inflating_) body_.reserve(qsizetype(std::min(*length, kMaxReserve) + kBodySlack));
            state_ = remaining_ > 0 ? State::Body : State::Done;
        } else {
            state_ = State::UntilClose;
        }
        return true;
    }

    bool chunkSizeLine()
    {
        QByteArrayView size(line_);
        if (const qsizetype semi = size.indexOf(';'); semi >= 0) size = size.first(semi); // chunk extensions
        size = size.trimmed();
        if (size.isEmpty() || size.size() > 15) return false;
        qint64 n = 0;
        for (const char c : size) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            n = n * 16 + d;
        }
        if (n == 0) {
            state_ = State::Trailer;
        } else if (n > maxBody_ - wireBytes_) {
            return fail(bodyLimitText());
        } else {
            remaining_ = n;
            state_ = State::ChunkData;
        }
        return true;
    }

    const bool head_;
    const qint64 maxBody_;
    State state_ = State::StatusLine;
    qint64 headBytes_ = 0, trailerBytes_ = 0; // bytes of all lines so far, interim replies included
    int headFields_ = 0, trailerFields_ = 0;
    int interim_ = 0;
    QByteArray line_;
    QList<QPair<QByteArray, QByteArray>> fields_;
    qint64 remaining_ = 0;
    int status_ = 0;
    QByteArray contentType_;
    QByteArray body_;
    qint64 wireBytes_ = 0; // body bytes as received, before inflating
    bool inflating_ = false, streamEnded_ = false;
    z_stream zs_ = {};
    QString error_;
};

// One request on its own connection, awaited once. The socket is aborted and released with
// deleteLater when the exchange is destroyed; a pending resume of a destroyed exchange is dropped.
class Exchange {
public:
    Exchange(const QUrl& url, QByteArray head, QByteArray body, bool headRequest, const Http::Options& options,
        bool changesData)
        : head_(std::move(head)), body_(std::move(body)), parser_(headRequest, options.maxBodyBytes),
          https_(url.scheme() == u"https"), changesData_(changesData), limit_(gInactivityLimit),
          context_(std::make_unique<QObject>())
    {
        const QString host = url.host(QUrl::FullyEncoded);
        const quint16 port = quint16(url.port(https_ ? 443 : 80));
        QObject* ctx = context_.get();
        if (https_) {
            auto* ssl = new QSslSocket();
            socket_ = ssl;
            ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
            QObject::connect(ssl, &QSslSocket::encrypted, ctx, [this] { sendRequest(); });
            QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, ctx, [this] { touch(); });
        } else {
            socket_ = new QTcpSocket();
            QObject::connect(socket_, &QTcpSocket::connected, ctx, [this] { sendRequest(); });
        }
        QObject::connect(socket_, &QAbstractSocket::connected, ctx, [this] {
            touch();
            socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        });
        QObject::connect(socket_, &QAbstractSocket::bytesWritten, ctx, [this] {
            touch();
            lastQueued_ = queuedForPeer(*socket_);
        });
        socket_->setReadBufferSize(kReadChunk);
        QObject::connect(socket_, &QAbstractSocket::readyRead, ctx, [this] { readAvailable(); });
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, ctx, [this](QAbstractSocket::SocketError e) {
            closed(e);
        });
        QObject::connect(socket_, &QAbstractSocket::disconnected, ctx, [this] { closed(socket_->error()); });

        // Inactivity: one timer, moved on only when it fires, so a busy transfer costs nothing per read.
        idle_ = new QTimer(ctx);
        idle_->setSingleShot(true);
        QObject::connect(idle_, &QTimer::timeout, ctx, [this] { checkActivity(); });
        lastActivity_.start();
        idle_->start(limit_);

        if (https_)
            static_cast<QSslSocket*>(socket_.data())->connectToHostEncrypted(host, port); // verifies against `host`
        else
            socket_->connectToHost(host, port);
    }

    ~Exchange()
    {
        context_.reset(); // no handler runs from here on
        if (socket_) {
            socket_->abort();
            socket_->deleteLater();
        }
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool await_ready() const noexcept { return finished_; }
    void await_suspend(std::coroutine_handle<> h) { waiter_ = h; }
    HttpResponse await_resume()
    {
        if (error_) throw NetworkException(*error_);
        return parser_.take();
    }

private:
    void touch() { lastActivity_.start(); }

    // Moves the timer on from the last activity. Bytes handed to the system count as moving only
    // while the peer takes them: a slow upload's tail that the system still sends is followed by
    // looking at the system's queue (where it tells) more often than the limit.
    void checkActivity()
    {
        if (finished_) return;
        const qint64 queued = queuedForPeer(*socket_);
        if (queued >= 0 && queued < lastQueued_) touch();
        lastQueued_ = queued;
        const auto quiet = std::chrono::milliseconds(lastActivity_.elapsed());
        if (quiet < limit_) {
            auto next = limit_ - quiet;
            if (queued > 0) next = std::min(next, std::max(limit_ / 8, std::chrono::milliseconds(1)));
            idle_->start(next);
            return;
        }
        QString text = QStringLiteral("the service stopped answering.");
        if (changesData_)
            text += QStringLiteral(" The change may or may not have been saved: reload to check before trying again.");
        finish(text);
    }

    void sendRequest()
    {
        if (finished_) return;
        touch();
        socket_->write(head_);
        if (!body_.isEmpty()) socket_->write(body_);
        head_ = {};
        body_ = {};
    }

    void readAvailable()
    {
        const QByteArray data = socket_->readAll(); // after the end too: what follows is dropped, not kept
        if (finished_) return;
        touch();
        if (!parser_.feed(data)) finish(parser_.error());
        else if (parser_.done()) finish(std::nullopt);
    }

    // Over TLS a bare end of the TCP stream reaches us as the TCP layer's RemoteHostClosedError.
    // The peer's close_notify comes as the TLS layer's own closing error (OpenSSL backend) or as
    // no error at all, the TLS layer closing the connection itself (Schannel backend).
    bool endedWithoutCloseNotify() const
    {
        return socket_->error() == QAbstractSocket::RemoteHostClosedError
            && socket_->errorString() != QSslSocket::tr("The TLS/SSL connection has been closed");
    }

    void closed(QAbstractSocket::SocketError e)
    {
        if (finished_) return;
        readAvailable(); // bytes still buffered before the end
        if (finished_) return;
        const bool eof = e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::UnknownSocketError;
        if (eof && https_ && parser_.closeDelimited() && endedWithoutCloseNotify())
            finish(QStringLiteral("The secure connection ended without TLS close_notify; the reply may be cut short"));
        else if (eof && parser_.completeAtClose()) finish(std::nullopt);
        else if (eof && !parser_.error().isEmpty()) finish(parser_.error()); // a compressed body cut short
        else if (eof && parser_.started())
            finish(QStringLiteral("The remote host closed the connection before the reply was complete"));
        else if (eof) finish(QStringLiteral("The remote host closed the connection"));
        else finish(socket_->errorString());
    }

    // Ends the exchange with the reply, or with the failure text when there is one.
    void finish(std::optional<QString> error)
    {
        finished_ = true;
        error_ = std::move(error);
        idle_->stop();
        if (!waiter_) return; // finished before the first wait
        // Resume from the event loop, outside the socket's signal.
        std::weak_ptr<char> alive = alive_;
        QMetaObject::invokeMethod(
            socket_.data(), [h = waiter_, alive] {
                if (!alive.expired()) h.resume();
            },
            Qt::QueuedConnection);
    }

    QByteArray head_, body_;
    ReplyParser parser_;
    const bool https_;
    const bool changesData_;
    const std::chrono::milliseconds limit_;
    QPointer<QAbstractSocket> socket_;
    std::unique_ptr<QObject> context_; // receiver of the socket connections, parent of the timer
    QTimer* idle_ = nullptr;
    QElapsedTimer lastActivity_;
    qint64 lastQueued_ = -1; // the system's send queue at the last look (-1: not told)
    std::coroutine_handle<> waiter_;
    bool finished_ = false;
    std::optional<QString> error_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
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

void Http::setInactivityLimit(std::chrono::milliseconds limit) { gInactivityLimit = limit; }

std::chrono::milliseconds Http::inactivityLimit() { return gInactivityLimit; }

Task<HttpResponse> Http::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body, Options options)
{
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        throw NetworkException(QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
    if (!url.isValid() || url.host().isEmpty()) throw NetworkException(QStringLiteral("Invalid URL"));
    const bool changesData = options.changesData.value_or(method != "GET" && method != "HEAD");
    Exchange exchange(url, requestHead(method, url, headers, body), body, method == "HEAD", options, changesData);
    co_return co_await exchange;
}
