#include "core/errors.h"
#include "core/http.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace {

// A loopback server that answers every connection with one scripted reply and records the
// raw bytes each connection sent.
class ScriptedServer : public QObject {
public:
    struct Script {
        QByteArray reply;
        bool close = true;     // close the connection after the reply
        int piece = 0;         // write the reply this many bytes per event-loop turn (0: all at once)
        bool onAccept = false; // answer at once, without reading a request
    };

    explicit ScriptedServer(Script script, std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : script_(std::move(script)), server_(std::move(server))
    {
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) accept(s);
        });
        if (!server_->listen(QHostAddress::LocalHost)) throw std::runtime_error("scripted server did not start");
    }

    QUrl url(const QString& rest = QStringLiteral("/"), const QString& scheme = QStringLiteral("http"),
        const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(server_->serverPort()).arg(rest));
    }
    int connections() const { return int(received_.size()); }
    const QByteArray& received(int i = 0) const { return received_.at(i); }

private:
    void accept(QTcpSocket* s)
    {
        s->setParent(this);
        const int index = int(received_.size());
        received_.append(QByteArray());
        if (script_.onAccept) {
            writeFrom(s, 0);
            return;
        }
        auto answered = std::make_shared<bool>(false);
        connect(s, &QTcpSocket::readyRead, this, [this, s, index, answered] {
            received_[index] += s->readAll();
            if (!*answered && requestComplete(received_[index])) {
                *answered = true;
                writeFrom(s, 0);
            }
        });
    }

    static bool requestComplete(const QByteArray& r)
    {
        const qsizetype end = r.indexOf("\r\n\r\n");
        if (end < 0) return false;
        qint64 length = 0;
        for (const QByteArray& line : r.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        return r.size() >= end + 4 + length;
    }

    void writeFrom(QPointer<QTcpSocket> s, qsizetype from)
    {
        if (!s) return;
        const qsizetype n = script_.piece > 0 ? script_.piece : script_.reply.size();
        s->write(script_.reply.mid(from, n));
        s->flush();
        if (from + n < script_.reply.size())
            QTimer::singleShot(0, this, [this, s, from, n] { writeFrom(s, from + n); });
        else if (script_.close)
            s->disconnectFromHost();
    }

    Script script_;
    std::unique_ptr<QTcpServer> server_;
    QList<QByteArray> received_;
};

QByteArray randomBytes(qsizetype n)
{
    std::mt19937 gen(7);
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out) c = char(gen());
    return out;
}

QString networkFailure(Task<HttpResponse> task) { return failureOf<NetworkException>(std::move(task)); }

// ---- reply framing --------------------------------------------------------------------------

struct FramingCase {
    const char* name;
    QByteArray reply;
    bool close;
    QByteArray method;
    int status;
    QByteArray body;
    QByteArray contentType;
};

TEST(HttpReply, FramingsAreReadWhetherTheReplyComesAtOnceOrByteByByte)
{
    const QList<FramingCase> cases = {
        {"content length, connection left open, bytes after the reply ignored",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: 7\r\n\r\n{\"a\":1}junk",
            false, "GET", 200, "{\"a\":1}", "application/json; charset=UTF-8"},
        {"chunked with extensions and trailers, connection left open",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n"
            "5;name=value\r\nhello\r\n00B ; x\r\n, big world\r\n0\r\nX-Checksum: 1\r\nX-More: 2\r\n\r\n",
            false, "GET", 200, "hello, big world", "text/plain"},
        {"chunked wins over a content length",
            "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false, "GET", 200, "ok", ""},
        {"delimited by the server closing", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>until close</p>", true, "GET",
            200, "<p>until close</p>", "text/html"},
        {"interim 100 Continue skipped",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nhi",
            false, "POST", 201, "hi", ""},
        {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\n\r\n", false, "PATCH", 204, "",
            "text/plain"},
        {"304 has no body despite its length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, "GET", 304,
            "", ""},
        {"HEAD has no body despite its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false, "HEAD", 200, "", ""},
        {"redirect returned as it is", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved", false, "GET",
            302, "moved", ""},
        {"header names in any case, folded value, bare line feeds",
            "HTTP/1.1 404 Not Found\ncontent-TYPE: text/plain;\n charset=utf-8\nCONTENT-LENGTH: 3\n\nnot", false, "GET", 404,
            "not", "text/plain; charset=utf-8"},
        {"empty reason phrase, zero length", "HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n", false, "GET", 500, "", ""},
    };
    for (const int piece : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (piece ? " (byte by byte)" : ""));
            ScriptedServer server({c.reply, c.close, piece});
            const HttpResponse r = waitFor(Http::send(c.method, server.url(QStringLiteral("/x"))));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.contentType, c.contentType);
            EXPECT_EQ(server.connections(), 1);
        }
    }
}

TEST(HttpReply, IncompleteOrMalformedRepliesAreNetworkErrorsAfterOneConnection)
{
    const struct {
        const char* name;
        ScriptedServer::Script script;
        QString text; // the failure text; empty: any network error
    } cases[] = {
        {"closed before reading the request", {"", true, 0, true}, ""},
        {"closed after the request without a reply", {"", true}, "Network error: The remote host closed the connection"},
        {"closed inside the status line", {"HTTP/1.1 20", true},
            "Network error: The remote host closed the connection before the reply was complete"},
        {"closed inside the headers", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true}, ""},
        {"closed inside a sized body", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", true}, ""},
        {"closed inside a chunked body", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true}, ""},
        {"not HTTP", {"SSH-2.0-OpenSSH\r\n\r\n", false}, "Network error: Malformed HTTP reply from the server"},
        {"bad chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false}, ""},
        {"missing end of a chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n", false}, ""},
        {"two different lengths", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false}, ""},
        {"negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false}, ""},
        {"compressed transfer coding", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx", true},
            "Network error: Unsupported transfer coding in the server's reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        const QString text = networkFailure(Http::send("POST", server.url(QStringLiteral("/docs?key=SECRET")), {}, "{}"));
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_TRUE(text.startsWith("Network error: ")) << text.toStdString();
        EXPECT_FALSE(text.contains("SECRET"));
        EXPECT_EQ(server.connections(), 1);
    }
}

TEST(HttpReply, LargeChunkedBodyArrivesIntact)
{
    const QByteArray payload = randomBytes(21 * 1024 * 1024 + 17);
    QByteArray reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0, size = 1; at < payload.size(); at += size, size = size * 3 % 1000003 + 1) {
        const QByteArray chunk = payload.mid(at, size);
        reply += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    reply += "0\r\n\r\n";
    ScriptedServer server({reply, false});
    const HttpResponse r = waitFor(Http::send("GET", server.url()));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), payload.size());
    EXPECT_TRUE(r.body == payload);
}

TEST(HttpReply, BodyTextUsesTheDeclaredCharset)
{
    const struct {
        QByteArray contentType;
        QByteArray body;
        QString text;
    } cases[] = {
        {"text/plain; charset=ISO-8859-1", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"text/html; charset=\"windows-1252\"; x=y", "\x80 5", QStringLiteral("\u20ac 5")},
        {"application/json", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=no-such-charset", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        ScriptedServer server(
            {"HTTP/1.1 200 OK\r\nContent-Type: " + c.contentType + "\r\nContent-Length: " + QByteArray::number(c.body.size())
                + "\r\n\r\n" + c.body});
        EXPECT_EQ(waitFor(Http::send("GET", server.url())).bodyText(), c.text);
    }
}

// ---- request --------------------------------------------------------------------------------

TEST(HttpRequest, RequestLineAndHeadersAsSent)
{
    const struct {
        QByteArray method;
        QString rest;
        HttpHeaders headers;
        QByteArray body;
        QByteArray head; // request line and the headers after Host
    } cases[] = {
        {"POST", QStringLiteral("/v1/a%20b:run?key=k%2B1&q=%C3%A9#frag"),
            {{"Authorization", "Bearer tok.en"}, {"Content-Type", "application/json"}}, "{\"x\":1}",
            "POST /v1/a%20b:run?key=k%2B1&q=%C3%A9 HTTP/1.1\r\nHost: H\r\nAuthorization: Bearer tok.en\r\n"
            "Content-Type: application/json\r\nAccept-Encoding: identity\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"},
        {"GET", QString(), {}, {}, "GET / HTTP/1.1\r\nHost: H\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n"},
        {"GET", QStringLiteral("?q=1"), {{"User-Agent", "Agent/1.0"}}, {},
            "GET /?q=1 HTTP/1.1\r\nHost: H\r\nUser-Agent: Agent/1.0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n"},
        {"POST", QStringLiteral("/p"), {}, {},
            "POST /p HTTP/1.1\r\nHost: H\r\nAccept-Encoding: identity\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"PATCH", QStringLiteral("/p"), {{"content-length", "99"}, {"Connection", "keep-alive"}}, "abc",
            "PATCH /p HTTP/1.1\r\nHost: H\r\nAccept-Encoding: identity\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.rest.toStdString());
        ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false});
        EXPECT_EQ(waitFor(Http::send(c.method, server.url(c.rest), c.headers, c.body)).status, 200);
        ASSERT_EQ(server.connections(), 1);
        QByteArray expected = c.head + c.body;
        expected.replace("Host: H", "Host: 127.0.0.1:" + QByteArray::number(server.url().port()));
        EXPECT_EQ(server.received(), expected);
    }
}

TEST(HttpRequest, UnusableRequestsFailWithoutAConnection)
{
    ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false});
    const QUrl url = server.url();
    const struct {
        const char* name;
        QByteArray method;
        QUrl url;
        HttpHeaders headers;
        QString text;
    } cases[] = {
        {"line break in a header value", "GET", url, {{"Authorization", "Bearer x\r\nX-Evil: 1"}},
            "Network error: Invalid header field"},
        {"space in a header name", "GET", url, {{"Bad Name", "x"}}, "Network error: Invalid header field"},
        {"space in the method", "GET /x", url, {}, "Network error: Invalid request method"},
        {"other scheme", "GET", QUrl(QStringLiteral("ftp://127.0.0.1/")), {}, "Network error: Protocol \"ftp\" is unknown"},
        {"relative address", "GET", QUrl(QStringLiteral("/just/a/path")), {}, "Network error: Protocol \"\" is unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(networkFailure(Http::send(c.method, c.url, c.headers)), c.text);
    }
    EXPECT_EQ(server.connections(), 0);
}

// ---- against the emulator -------------------------------------------------------------------

class HttpEmulator : public ::testing::Test {
protected:
    HttpEmulator() : env(false) {}
    emu::Emulator& emu() { return env.emulator(); }
    EmulatorFixture env;
};

TEST_F(HttpEmulator, DroppedConnectionIsOneRequestAndANetworkError)
{
    const QString docs = QStringLiteral("/v1/projects/%1/databases/(default)/documents/bookings").arg(emu().options().projectId);
    for (const int delayMs : {0, 30}) {
        SCOPED_TRACE(delayMs);
        emu().clearRequests();
        emu().setFault(docs, emu::Emulator::Fault(0, delayMs));
        const QString text = networkFailure(Http::send("POST", QUrl(env.baseUrl().toString() + docs),
            {{"Content-Type", "application/json"}}, R"({"fields":{}})"));
        EXPECT_TRUE(text.startsWith("Network error: ")) << text.toStdString();
        ASSERT_EQ(emu().requests().size(), 1);
        EXPECT_EQ(emu().requests().first().method, "POST");
        EXPECT_EQ(emu().requests().first().status, 0);
        EXPECT_TRUE(emu().documentIds(QStringLiteral("bookings")).isEmpty());
    }
}

TEST_F(HttpEmulator, LargeUploadAndDownloadArriveIntact)
{
    const QString token = emu().idTokenFor(emu().addUser(QStringLiteral("big@miravonte.test"), QStringLiteral("secret-1")));
    const QByteArray payload = randomBytes(20 * 1024 * 1024 + 3);
    const QString objects = env.baseUrl().toString() + "/v0/b/" + emu().options().bucket + "/o";

    const HttpResponse up = waitFor(Http::send("POST", QUrl(objects + "?uploadType=media&name=scans%2Fbig.bin"),
        {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/octet-stream"}}, payload));
    ASSERT_EQ(up.status, 200) << up.bodyText().toStdString();
    ASSERT_EQ(emu().requests().size(), 1);
    const auto logged = emu().requests().first();
    EXPECT_EQ(logged.headers.value("authorization"), "Bearer " + token);
    EXPECT_EQ(logged.headers.value("content-length"), QString::number(payload.size()));
    EXPECT_EQ(logged.headers.value("host"), QStringLiteral("127.0.0.1:%1").arg(env.baseUrl().port()));
    EXPECT_TRUE(emu().object(QStringLiteral("scans/big.bin")) == payload);

    const QString downloadToken = QJsonDocument::fromJson(up.body).object().value("downloadTokens").toString();
    const HttpResponse down = waitFor(Http::send("GET", QUrl(objects + "/scans%2Fbig.bin?alt=media&token=" + downloadToken)));
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.contentType, "application/octet-stream");
    EXPECT_EQ(down.body.size(), payload.size());
    EXPECT_TRUE(down.body == payload);
}

// ---- TLS ------------------------------------------------------------------------------------

TEST(HttpTls, PlainServerBehindAnHttpsAddressIsANetworkError)
{
    ScriptedServer server({"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", true, 0, true});
    const QString text = networkFailure(Http::send("GET", server.url(QStringLiteral("/"), QStringLiteral("https"))));
    EXPECT_TRUE(text.startsWith("Network error: ")) << text.toStdString();
    EXPECT_EQ(server.connections(), 1);
}

// A throw-away self-signed certificate for "localhost", made at test time.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

std::optional<TestCertificate> makeCertificate()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QTemporaryDir dir;
    if (openssl.isEmpty() || !dir.isValid() || !QSslSocket::supportsSsl()) return std::nullopt;
    QProcess p;
    p.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                         "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                         dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
    QFile c(dir.filePath("cert.pem")), k(dir.filePath("key.pem"));
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return std::nullopt;
    TestCertificate out{QSslCertificate(c.readAll()), QSslKey(k.readAll(), QSsl::Ec)};
    if (out.certificate.isNull() || out.key.isNull()) return std::nullopt;
    return out;
}

// Trusts an extra authority for the sockets made while it lives.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const QSslCertificate& ca) : saved_(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration conf = saved_;
        conf.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(conf);
    }
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(saved_); }

private:
    QSslConfiguration saved_;
};

TEST(HttpTls, PeerIsVerifiedByItsHostName)
{
    const auto cert = makeCertificate();
    if (!cert) GTEST_SKIP() << "no openssl tool or TLS backend";
    auto tls = std::make_unique<QSslServer>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert->certificate);
    conf.setPrivateKey(cert->key);
    tls->setSslConfiguration(conf);
    ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure", false}, std::move(tls));

    // Not trusted: refused before any request goes out.
    const QString untrusted = networkFailure(Http::send("GET", server.url(QStringLiteral("/a"), "https", "localhost")));
    EXPECT_TRUE(untrusted.contains("self-signed")) << untrusted.toStdString();

    TrustedAuthority trust(cert->certificate);
    const HttpResponse r = waitFor(Http::send("GET", server.url(QStringLiteral("/b?k=1"), "https", "localhost")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "secure");

    // Trusted certificate, other name: refused.
    const QString otherName = networkFailure(Http::send("GET", server.url(QStringLiteral("/c"), "https", "127.0.0.1")));
    EXPECT_TRUE(otherName.startsWith("Network error: ")) << otherName.toStdString();

    // Only the trusted exchange with the right name sent a request.
    QByteArray all;
    for (int i = 0; i < server.connections(); ++i) all += server.received(i);
    EXPECT_EQ(all.count("HTTP/1.1\r\n"), 1);
    EXPECT_TRUE(all.startsWith("GET /b?k=1 HTTP/1.1\r\nHost: localhost:")) << all.toStdString();
}

} // namespace
