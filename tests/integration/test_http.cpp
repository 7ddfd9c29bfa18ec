/*
 * Runs the HTTP client over real sockets and checks what it sends, what it accepts and how it
 * fails. Most tests script the exact reply bytes, let a loopback server play them, and await
 * Http::send: `waitFor` yields the reply, `networkFailure` the error text. The server also records
 * what it received and counts connections, which shows that nothing is sent twice. Later groups
 * add memory measurements, compressed bodies, silent peers, the emulator and TLS. The inactivity
 * limit, the default TLS configuration and the deployment settings belong to the whole process, so
 * tests that change them put them back.
 */
#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/http.h"
#include "services/counter_service.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "services/storage_rest.h"
#include "test_support.h"

#include <QElapsedTimer>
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

#include <sys/socket.h>
#include <zlib.h>

namespace {

// A loopback server that answers every connection with one scripted reply and records the
// raw bytes each connection sent.
class ScriptedServer : public QObject {
public:
    // The test tables fill this by position: {"", false, 0, true} means no bytes, keep the
    // connection open, no pieces, answer on accept. A new member therefore belongs at the end,
    // with a default, or the existing tables change their meaning.
    struct Script {
        QByteArray reply;
        bool close = true;     // close the connection after the reply
        int piece = 0;         // write the reply this many bytes per event-loop turn (0: all at once)
        bool onAccept = false; // answer at once, without reading a request
        QByteArray repeat = {}; // after the reply, send this again and again until the client goes
        int pieceMs = 0;       // pause between pieces
        bool bareFin = false;  // end with a bare TCP FIN (no TLS close_notify) instead of closing
    };

    // The listening server can be handed in, so the same script also runs over TLS with a
    // QSslServer.
    explicit ScriptedServer(Script script, std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : script_(std::move(script)), server_(std::move(server))
    {
        // This signal comes once a connection is really queued, which for a QSslServer is after
        // its handshake; one signal may find several queued, hence the loop.
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) accept(s);
        });
        // No port is given, so the system picks a free one and tests can run side by side. `url`
        // reads the port back.
        if (!server_->listen(QHostAddress::LocalHost)) throw std::runtime_error("scripted server did not start");
    }

    QUrl url(const QString& rest = QStringLiteral("/"), const QString& scheme = QStringLiteral("http"),
        const QString& host = QStringLiteral("127.0.0.1")) const
    {
        // `rest` is filled in last because it may hold percent escapes: a later `arg` call would
        // take the %20 of "/v1/a%20b" for a place marker and replace it.
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(server_->serverPort()).arg(rest));
    }
    int connections() const { return int(received_.size()); }
    const QByteArray& received(int i = 0) const { return received_.at(i); }
    qint64 sent() const { return sent_; } // bytes of `repeat` handed to the connections
    quint16 clientPort(int i = 0) const { return clientPorts_.at(i); }

private:
    void accept(QTcpSocket* s)
    {
        // The socket now belongs to this object instead of the listening server, so it stays open
        // until the script closes it or the ScriptedServer is destroyed.
        s->setParent(this);
        // The handler below keeps an index, not a reference, because a later connection appends to
        // the list and may move its elements.
        const int index = int(received_.size());
        received_.append(QByteArray());
        clientPorts_.append(s->peerPort());
        // Such a connection never gets a read handler, so its recorded bytes stay empty even if
        // the client sends something.
        if (script_.onAccept) {
            writeFrom(s, 0);
            return;
        }
        // Bytes that arrive after the request is complete are still recorded, but the flag keeps
        // them from starting the reply a second time.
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
        // The 4 is the blank line that ends the headers. With "Content-Length: 3" the request is
        // complete three bytes after it; without a length, as for a GET, the blank line itself is
        // the end.
        return r.size() >= end + 4 + length;
    }

    void writeFrom(QPointer<QTcpSocket> s, qsizetype from)
    {
        // Time passes between pieces, and the QPointer turns null if the socket is deleted
        // meanwhile.
        if (!s) return;
        // With a piece of 3 and a reply of 8 bytes the writes start at 0, 3 and 6, and 6 + 3
        // passes the end. With 0 the whole reply is one piece; an empty reply writes nothing and
        // goes straight to the ending.
        const qsizetype n = script_.piece > 0 ? script_.piece : script_.reply.size();
        s->write(script_.reply.mid(from, n));
        // Pushes the piece out now. Otherwise pieces could merge in Qt's buffer, and the raw
        // shutdown below would cut off bytes that had not yet reached the system.
        s->flush();
        // One ending applies, in this order: endless repetition, bare FIN, normal close, or
        // leaving the connection open. The bare FIN goes past Qt to the system's socket, because
        // closing through a TLS socket would send close_notify first.
        if (from + n < script_.reply.size())
            QTimer::singleShot(script_.pieceMs, this, [this, s, from, n] { writeFrom(s, from + n); });
        else if (!script_.repeat.isEmpty())
            pump(s);
        else if (script_.bareFin)
            ::shutdown(int(s->socketDescriptor()), SHUT_WR);
        else if (script_.close)
            s->disconnectFromHost();
    }

    // Keeps a few blocks queued while the client reads; stops when it has gone (or, so that a
    // client without limits fails instead of waiting for ever, after a gigabyte).
    void pump(QPointer<QTcpSocket> s)
    {
        if (!s || s->state() != QAbstractSocket::ConnectedState) return;
        if (sent_ >= kStreamCap) {
            s->disconnectFromHost();
            return;
        }
        // Tops the queue up to four blocks, so the server's own memory stays small while the
        // client is slow to read. `sent_` counts bytes as they are queued, so it runs slightly
        // ahead of what the client has taken.
        while (s->bytesToWrite() < 4 * script_.repeat.size()) {
            if (s->write(script_.repeat) < 0) return;
            sent_ += script_.repeat.size();
        }
        // `pump` calls itself through this signal. The property makes sure that it is connected
        // once per socket; another connection at each call would multiply the calls.
        if (!s->property("pumping").toBool()) {
            s->setProperty("pumping", true);
            connect(s, &QTcpSocket::bytesWritten, this, [this, s] { pump(s); });
        }
    }

    static constexpr qint64 kStreamCap = qint64(1) << 30;
    Script script_;
    std::unique_ptr<QTcpServer> server_;
    QList<QByteArray> received_;
    QList<quint16> clientPorts_;
    qint64 sent_ = 0;
};

QByteArray randomBytes(qsizetype n)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 gen(7);
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out) c = char(gen());
    return out;
}

// Gives the failure text that most error cases compare in full, so a change of wording in the
// client has to be matched in the tables here.
QString networkFailure(Task<HttpResponse> task) { return failureOf<NetworkException>(std::move(task)); }

// `data` as one gzip member (`format`: 16 + MAX_WBITS) or a zlib stream (MAX_WBITS).
QByteArray compressed(const QByteArray& data, int format = 16 + MAX_WBITS)
{
    // Zeroed allocator fields tell zlib to use its own memory functions.
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, format, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the worst-case size, so a single deflate call with Z_FINISH has room to end
    // the stream. The buffer is cut to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// `head` must end with the line break of its last header line and not with the blank line, since
// the length field and the blank line are added here.
QByteArray sized(const QByteArray& head, const QByteArray& body)
{
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// ---- reply framing --------------------------------------------------------------------------

struct FramingCase {
    const char* name;
    QByteArray reply;
    // Must be true where the end of the connection is the only mark of the body's end. With false
    // the client has to finish by the framing alone, or the test would wait in vain.
    bool close;
    QByteArray method;
    int status;
    QByteArray body;
    QByteArray contentType;
};

TEST(HttpReply, FramingsAreReadWhetherTheReplyComesAtOnceOrByteByByte)
{
    // Chunk sizes are hexadecimal and may carry leading zeros, blanks and extensions: "00B ; x"
    // announces the 11 bytes of ", big world". In the first case the length 7 covers {"a":1} and
    // "junk" is left out. Of several replies in a row the 100 and the 102 are skipped, and the 201
    // is the result.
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
    // At one byte per event-loop turn, line ends, chunk sizes and header names all arrive split,
    // so the parser must keep its state between reads and give the same result as for one block.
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
    // Most cases leave the exact wording open and only need the common prefix. In the chunk case
    // the size 2 covers "ok", and the X stands where the line break must be. Two lengths that
    // disagree, 3 and 4, are refused rather than one of them being chosen.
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
        // The address carries a key in its query, because error texts may be shown or logged and
        // must not repeat it. A POST is used since sending one again could repeat its effect.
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
    // `at` must advance by the old size before the next one is computed. The sizes run 1, 4, 13,
    // 40 and so on, then wrap at 1000003, which mixes tiny chunks with ones of nearly a megabyte.
    for (qsizetype at = 0, size = 1; at < payload.size(); at += size, size = size * 3 % 1000003 + 1) {
        const QByteArray chunk = payload.mid(at, size);
        // The header uses the real length of the piece, because the last one is usually shorter
        // than `size`.
        reply += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    reply += "0\r\n\r\n";
    ScriptedServer server({reply, false});
    const HttpResponse r = waitFor(Http::send("GET", server.url()));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), payload.size());
    // Compared as a plain truth value, so that a mismatch does not print both 21 MB bodies.
    EXPECT_TRUE(r.body == payload);
}

// ---- limits ---------------------------------------------------------------------------------

// Peak resident size of the process in KB, from when it was last reset (Linux).
std::optional<qint64> peakResidentKb()
{
    // Without this file there is nothing to measure, and the callers skip their memory checks
    // instead of failing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    // The line reads like "VmHWM:   12345 kB": the name takes six characters, and the first word
    // after the blanks is the number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return std::nullopt;
}

bool resetPeakResident()
{
    // Writing 5 here makes the kernel drop the recorded peak to the present resident size. False
    // means that the kernel file is not available.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QByteArray times(const QByteArray& part, int n) { return part.repeated(n); }

TEST(HttpLimits, HostilePeersStreamingWithoutEndMeetALimitInBoundedMemory)
{
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 64 KB, which is 10000 in hexadecimal. The case of a chunked body without end writes that
    // number as its chunk header, so the two must change together.
    const QByteArray block(64 * 1024, 'a');
    // Which limit is met first depends on the shape of the stream. Header lines of 8 bytes reach
    // the 200-field limit after about 1.6 KB, while a single line without end never adds a field
    // and runs into the 256 KB limit. Trailers and chunk headers come after the head and meet
    // limits of their own.
    const struct {
        const char* name;
        QByteArray reply;  // sent once
        QByteArray repeat; // then again and again until the client closes
        QString text;
        bool announced = false; // refused from the announced size, before the body
        qint64 maxBody = Http::kDefaultMaxBody;
    } cases[] = {
        {"short header lines", "HTTP/1.1 200 OK\r\n", times("X-A: b\r\n", 8192),
            "Network error: The server's reply has more than 200 header fields"},
        {"one endless header line", "HTTP/1.1 200 OK\r\nX-A: ", block,
            "Network error: The server's reply headers exceed the limit of 256 KB"},
        {"folded header lines", "HTTP/1.1 200 OK\r\nX-A: b\r\n", times(" c\r\n", 16384),
            "Network error: The server's reply has more than 200 header fields"},
        {"empty lines before the status line", {}, times("\r\n", 32768),
            "Network error: The server's reply headers exceed the limit of 256 KB"},
        {"interim replies", {}, times("HTTP/1.1 100 Continue\r\n\r\n", 2048),
            "Network error: The server sent more than 10 interim (1xx) replies"},
        {"trailer lines", chunked + "0\r\n", times("X-T: 1\r\n", 8192),
            "Network error: The server's reply trailer has more than 200 fields"},
        {"one endless trailer line", chunked + "0\r\nX-T: ", block,
            "Network error: The server's reply trailer exceeds the limit of 256 KB"},
        {"one endless chunk size line", chunked + "5;", block,
            "Network error: A chunk header of the server's reply exceeds the limit of 256 KB"},
        {"chunked body without end", chunked, "10000\r\n" + block + "\r\n",
            "Network error: The server's reply body exceeds the limit of 64 MB"},
        {"body until close", "HTTP/1.1 200 OK\r\n\r\n", block,
            "Network error: The server's reply body exceeds the limit of 64 MB"},
        {"body until close, the caller asked for more", "HTTP/1.1 200 OK\r\n\r\n", block,
            "Network error: The server's reply body exceeds the limit of 80 MB", false, 80 * 1024 * 1024},
        {"huge announced length", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n", block,
            "Network error: The server's reply body exceeds the limit of 64 MB", true},
        {"huge announced chunk", chunked + "FFFFFFFFFF\r\n", block,
            "Network error: The server's reply body exceeds the limit of 64 MB", true},
    };
    const bool measured = resetPeakResident();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.reply, false, 0, false, c.repeat});
        // Memory used by an earlier case would otherwise hide the growth in this one. The server
        // and its blocks already exist at this point, so the reading that follows includes them.
        if (measured) resetPeakResident();
        const qint64 before = peakResidentKb().value_or(0); // the resident size now
        EXPECT_EQ(networkFailure(Http::send("GET", server.url(), {}, {}, {.maxBodyBytes = c.maxBody})).toStdString(),
            c.text.toStdString());
        EXPECT_EQ(server.connections(), 1);
        if (measured) {
            // 300 MB leaves room for the largest body limit of 80 MB with its buffers, but not for
            // a client that keeps whatever is sent.
            EXPECT_LT(peakResidentKb().value_or(0) - before, 300 * 1024) << "peak resident growth in KB";
        }
        // An announced size over the limit must be refused on sight, so at most 16 MB may have
        // been queued. Elsewhere the client has to read up to its limit, and the extra 8 MB cover
        // what the sockets and this server hold on the way: 72 MB for a limit of 64.
        EXPECT_LT(server.sent(), c.announced ? 16 * 1024 * 1024 : c.maxBody + 8 * 1024 * 1024)
            << "the client stopped reading at its limit";
    }
}

TEST(HttpLimits, LimitsAreExact)
{
    const auto fields = [](int n) { return times("X-F: v\r\n", n); };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray empty = "Content-Length: 0\r\n\r\n";
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // A head of exactly 256 KB: status line, one padded field, length field, blank line.
    const auto head = [&](qsizetype extra) {
        // The 7 bytes are "X-P: " and its line break. Together with the status line (17), the
        // length field and blank line (21) and the padding, the head comes to exactly the limit
        // plus `extra`.
        const qsizetype pad = Http::kMaxHeaderBytes - ok.size() - 7 - empty.size() + extra;
        return ok + "X-P: " + QByteArray(pad, 'p') + "\r\n" + empty;
    };
    // Each limit is tested at its last accepted value and one beyond. 199 filler fields and the
    // length field make 200; one more is refused. A folded line counts like a field, so 198 + 1 +
    // 1 still passes. Interim replies share the count: 100 + 100 + 1 is over. Chunks of 6 and 4
    // bytes fill a limit of 10, while 6 and 5 exceed it.
    const struct {
        const char* name;
        QByteArray reply;
        qint64 maxBody;
        QString text; // empty: a 200 with the body "0123456789" or none
    } cases[] = {
        {"200 fields", ok + fields(199) + empty, Http::kDefaultMaxBody, ""},
        {"201 fields", ok + fields(200) + empty, Http::kDefaultMaxBody,
            "Network error: The server's reply has more than 200 header fields"},
        {"200 lines with folding", ok + fields(198) + " folded\r\n" + empty, Http::kDefaultMaxBody, ""},
        {"201 lines with folding", ok + fields(199) + " folded\r\n" + empty, Http::kDefaultMaxBody,
            "Network error: The server's reply has more than 200 header fields"},
        {"fields counted over interim replies", interim.chopped(2) + fields(100) + "\r\n" + ok + fields(100) + empty,
            Http::kDefaultMaxBody, "Network error: The server's reply has more than 200 header fields"},
        {"10 interim replies", interim.repeated(10) + ok + empty, Http::kDefaultMaxBody, ""},
        {"11 interim replies", interim.repeated(11) + ok + empty, Http::kDefaultMaxBody,
            "Network error: The server sent more than 10 interim (1xx) replies"},
        {"head of 256 KB", head(0), Http::kDefaultMaxBody, ""},
        {"head of 256 KB and a byte", head(1), Http::kDefaultMaxBody,
            "Network error: The server's reply headers exceed the limit of 256 KB"},
        {"200 trailer fields", chunked + "0\r\n" + fields(200) + "\r\n", Http::kDefaultMaxBody, ""},
        {"201 trailer fields", chunked + "0\r\n" + fields(201) + "\r\n", Http::kDefaultMaxBody,
            "Network error: The server's reply trailer has more than 200 fields"},
        {"sized body at the limit", ok + "Content-Length: 10\r\n\r\n0123456789", 10, ""},
        {"sized body over the limit", ok + "Content-Length: 11\r\n\r\n0123456789!", 10,
            "Network error: The server's reply body exceeds the limit of 10 bytes"},
        {"chunked body at the limit", chunked + "6\r\n012345\r\n4\r\n6789\r\n0\r\n\r\n", 10, ""},
        {"chunked body over the limit", chunked + "6\r\n012345\r\n5\r\n6789!\r\n0\r\n\r\n", 10,
            "Network error: The server's reply body exceeds the limit of 10 bytes"},
        {"body until close at the limit", ok + "\r\n0123456789", 10, ""},
        {"body until close over the limit", ok + "\r\n0123456789!", 10,
            "Network error: The server's reply body exceeds the limit of 10 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server closes after the reply because the two until-close cases have no other end;
        // the sized and chunked ones finish by their framing.
        ScriptedServer server({c.reply, true});
        auto task = Http::send("GET", server.url(), {}, {}, {.maxBodyBytes = c.maxBody});
        if (c.text.isEmpty()) {
            const HttpResponse r = waitFor(std::move(task));
            EXPECT_EQ(r.status, 200);
            EXPECT_TRUE(r.body.isEmpty() || r.body == "0123456789") << r.body.toStdString();
        } else {
            EXPECT_EQ(networkFailure(std::move(task)).toStdString(), c.text.toStdString());
        }
    }
}

// ---- compressed replies ---------------------------------------------------------------------

TEST(HttpCompression, CompressedBodiesAreInflatedWhateverTheFraming)
{
    // Repeated JSON text shrinks strongly and the random hex digits much less, so the stream
    // contains both long matches and plain symbols. The accented letter takes two bytes and shows
    // that the body is handled as bytes.
    const QByteArray text = QByteArray("{\"documents\": \"caf\xc3\xa9\"}").repeated(2000) + randomBytes(5000).toHex();
    const QByteArray gz = compressed(text);
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";
    const auto chunks = [](const QByteArray& body) {
        QByteArray out;
        // The last chunk is shorter than 700 bytes and its header must say so, hence the minimum;
        // `mid` cuts the data in the same way.
        for (qsizetype at = 0; at < body.size(); at += 700)
            out += QByteArray::number(std::min<qsizetype>(700, body.size() - at), 16) + "\r\n" + body.mid(at, 700) + "\r\n";
        return out + "0\r\n\r\n";
    };
    // Beyond plain gzip, several members in a row are joined into one body, "deflate" means a zlib
    // stream, coding names are matched in any case, and an error status is inflated like a
    // success. An empty body is accepted although it is no valid gzip stream.
    const struct {
        const char* name;
        QByteArray reply;
        bool close;
        QByteArray body;
    } cases[] = {
        {"sized", sized(ok, gz), false, text},
        {"chunked", ok + "Transfer-Encoding: chunked\r\n\r\n" + chunks(gz), false, text},
        {"until close", ok + "\r\n" + gz, true, text},
        {"two gzip members", sized(ok, compressed("first, ") + compressed("second")), false, "first, second"},
        {"zlib stream named deflate", sized("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n", compressed(text, MAX_WBITS)),
            false, text},
        {"x-gzip, and an error status", sized("HTTP/1.1 404 Not Found\r\nContent-Encoding: X-GZIP\r\n", gz), false, text},
        {"identity", sized("HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n", "plain"), false, "plain"},
        {"empty compressed body", sized(ok, {}), false, {}},
        {"204: no body to inflate", "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\n\r\n", false, {}},
    };
    // Three bytes per turn cut the gzip header, the compressed data and the chunk headers at
    // arbitrary places, so inflating has to go on from one read to the next.
    for (const int piece : {0, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (piece ? " (in small pieces)" : ""));
            ScriptedServer server({c.reply, c.close, piece});
            const HttpResponse r = waitFor(Http::send("GET", server.url()));
            EXPECT_EQ(r.body, c.body);
        }
    }
}

TEST(HttpCompression, BadOrOverLimitCompressedBodiesAreRefused)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";
    const QByteArray full(1000, 'a');    // the limit below, a few bytes on the wire
    // One byte more than the limit once inflated, yet far below it on the wire, so only a check of
    // the inflated size can catch it.
    const QByteArray gz = compressed(full + "!");
    QByteArray corrupt = compressed(QByteArray("abcdefgh").repeated(100));
    // The mask is not zero, so the byte surely changes. The sound text would be 800 bytes, which
    // is under the limit, so the refusal has to come from the damage.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    const QString overLimit = "Network error: The server's reply body exceeds the limit of 1000 bytes once decompressed";
    const QString malformed = "Network error: The server's compressed reply body is malformed or cut short";
    // The limit covers all gzip members together: 600 + 401 is one too many. A gzip member ends
    // with 8 bytes of checksum and length, so cutting off 6 leaves the 1000 data bytes whole, and
    // the reply must still be refused for its unfinished trailer.
    const struct {
        const char* name;
        QByteArray reply;
        QString text; // empty: a 200 with the body `full`
    } cases[] = {
        {"inflated body at the limit", sized(ok, compressed(full)), ""},
        {"inflated body over the limit", sized(ok, gz), overLimit},
        {"inflated body over the limit, chunked",
            ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(gz.size(), 16) + "\r\n" + gz + "\r\n0\r\n\r\n",
            overLimit},
        {"over the limit in a second gzip member", sized(ok, compressed(full.first(600)) + compressed(full.first(401))), overLimit},
        {"cut short", sized(ok, compressed(full).chopped(6)), malformed},
        {"cut short, until close", ok + "\r\n" + compressed(full).chopped(6), malformed},
        {"corrupt", sized(ok, corrupt), malformed},
        {"not compressed at all", sized(ok, "0123456789"), malformed},
        {"garbage after the stream", sized(ok, compressed(full) + "xx"), malformed},
        {"a coding not asked for", sized("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n", "0123456789"),
            "Network error: Unsupported content coding in the server's reply"},
        {"two codings", sized("HTTP/1.1 200 OK\r\nContent-Encoding: gzip, gzip\r\n", compressed(compressed(full))),
            "Network error: Unsupported content coding in the server's reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({c.reply, true});
        auto task = Http::send("GET", server.url(), {}, {}, {.maxBodyBytes = 1000});
        if (c.text.isEmpty()) EXPECT_EQ(waitFor(std::move(task)).body, full);
        else EXPECT_EQ(networkFailure(std::move(task)).toStdString(), c.text.toStdString());
    }
}

TEST(HttpCompression, CompressionBombIsRefusedInBoundedMemory)
{
    // 4 GB of zeros in gzip members of 256 MB each, about 4 MB on the wire.
    const QByteArray member = [] {
        // The member is compressed from one reused megabyte of zeros, 256 times over, so the test
        // itself never holds the inflated data.
        z_stream zs{};
        deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        const QByteArray zeros(1 << 20, '\0');
        QByteArray out;
        char buf[1 << 16];
        for (int i = 0; i < 256; ++i) {
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            zs.avail_in = uInt(zeros.size());
            // A full output buffer means that deflate may have more to give for the same input, so
            // it is called until some room stays free. The last round passes Z_FINISH, which also
            // writes the trailer.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(buf);
                zs.avail_out = sizeof buf;
                deflate(&zs, i == 255 ? Z_FINISH : Z_NO_FLUSH);
                out.append(buf, qsizetype(sizeof buf - zs.avail_out));
            } while (zs.avail_out == 0);
        }
        deflateEnd(&zs);
        return out;
    }();
    // Gzip members may follow one another, so 16 copies form one valid body. On the wire it is
    // well under the 64 MB limit, so neither the announced length nor the chunk size gives it
    // away.
    const QByteArray bomb = member.repeated(16);
    const bool measured = resetPeakResident();
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "sized");
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";
        ScriptedServer server({chunked ? head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(bomb.size(), 16)
                                       + "\r\n" + bomb + "\r\n0\r\n\r\n"
                                       : sized(head, bomb),
            false});
        if (measured) resetPeakResident();
        const qint64 before = peakResidentKb().value_or(0);
        EXPECT_EQ(networkFailure(Http::send("GET", server.url())).toStdString(),
            "Network error: The server's reply body exceeds the limit of 64 MB once decompressed");
        if (measured) {
            // Inflating everything first and checking afterwards would need 4 GB. Staying below
            // 300 MB shows that the client checks while it inflates.
            EXPECT_LT(peakResidentKb().value_or(0) - before, 300 * 1024) << "peak resident growth in KB";
        }
    }
}

// ---- inactivity -----------------------------------------------------------------------------

class ShortInactivityLimit {
public:
    // The limit belongs to the whole process, so it is tied to a scope and is undone even when an
    // assertion leaves the test early.
    explicit ShortInactivityLimit(std::chrono::milliseconds limit) { Http::setInactivityLimit(limit); }
    // Goes back to the default, not to the value found before, so these objects must not be
    // nested.
    ~ShortInactivityLimit() { Http::setInactivityLimit(Http::kDefaultInactivityLimit); }
};

TEST(HttpInactivity, SilentPeersFailAfterTheLimitWhileSlowOnesAreWaitedFor)
{
    using namespace std::chrono_literals;
    const ShortInactivityLimit limit(500ms);
    const QString stopped = QStringLiteral("Network error: the service stopped answering.");
    // A failed write gets an extra sentence because the server may have carried it out before
    // falling silent. A failed read can simply be repeated.
    const QString stoppedWrite = stopped
        + QStringLiteral(" The change may or may not have been saved: reload to check before trying again.");
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // Without a value in `changesData` the method decides: GET is a read, PATCH a write. A given
    // value wins, as the POST marked as a read and the GET marked as a write show. The slow reply
    // has 40 bytes, sent 4 at a time with 9 pauses of 100 ms: about 900 ms in all, though no
    // single silence comes near 500 ms.
    const struct {
        const char* name;
        ScriptedServer::Script script;
        QByteArray method;
        QString scheme;
        std::optional<bool> changesData;
        QString text; // empty: the reply arrives
    } cases[] = {
        {"accepts and never answers", {"", false}, "GET", "http", {}, stopped},
        {"never finishes the TLS handshake", {"", false, 0, true}, "GET", "https", {}, stopped},
        {"stops in the middle of the headers", {"HTTP/1.1 200 OK\r\nContent-Len", false}, "GET", "http", {}, stopped},
        {"stops in the middle of a body", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false}, "GET", "http", {},
            stopped},
        {"a write that gets no answer", {"", false}, "PATCH", "http", {}, stoppedWrite},
        {"a POST the caller marks as a read", {"", false}, "POST", "http", false, stopped},
        {"a GET the caller marks as a write", {"", false}, "GET", "http", true, stoppedWrite},
        {"a slow reply whose bytes keep coming past the limit", {reply, false, 4, false, {}, 100}, "GET", "http", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        QElapsedTimer clock;
        clock.start();
        auto task = Http::send(c.method, server.url(QStringLiteral("/"), c.scheme), {}, {}, {.changesData = c.changesData});
        if (c.text.isEmpty()) {
            EXPECT_EQ(waitFor(std::move(task)).body, "ok");
            // Proves that the limit is on silence and not on the whole request: the reply took
            // longer than 500 ms and still arrived.
            EXPECT_GT(clock.elapsed(), 700) << "took longer than the limit in all";
        } else {
            EXPECT_EQ(networkFailure(std::move(task)).toStdString(), c.text.toStdString());
            // Slightly below the 500 ms limit, so a timer that fires a little early does not fail
            // the test.
            EXPECT_GE(clock.elapsed(), 450);
        }
        EXPECT_EQ(server.connections(), 1);
    }
}

// The TCP timer of the client's end of an established loopback connection to `serverPort`, from the
// kernel's table (Linux). Old connections in TIME_WAIT may hold the same local port: only the
// established one counts.
std::optional<int> tcpTimerOfConnection(quint16 clientPort, quint16 serverPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
    // An entry looks like "0100007F:1F90", with the port in hexadecimal after the colon: 1F90 is
    // 8080. Anything unreadable gives 0, which no real connection uses.
    const auto portOf = [](const QByteArray& address) {
        bool ok = false;
        const quint16 p = address.split(':').last().toUShort(&ok, 16);
        return ok ? p : quint16(0);
    };
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        // Also skips the table's title line, whose second column has no colon.
        if (cols.size() < 6 || !cols[1].contains(':')) continue;
        // A loopback connection is listed twice, once from each end. Asking for the client's port
        // on the local side picks the client's entry, and state 01 is an established connection.
        // The sixth column, such as "02:00000A5B", starts with the kind of timer.
        if (portOf(cols[1]) == clientPort && portOf(cols[2]) == serverPort && cols[3] == "01")
            return cols[5].split(':').first().toInt(nullptr, 16);
    }
    return std::nullopt;
}

TEST(HttpInactivity, ConnectionsKeepAlive)
{
    ScriptedServer server({"", false});
    auto task = Http::send("GET", server.url());
    // The task is started without being awaited, because the server never answers and the test
    // needs the connection to stay idle.
    task.start([] {});
    // The count is checked first, since `received` may be read only once a connection exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections() == 1 && !server.received().isEmpty(); }));
    const quint16 serverPort = quint16(server.url().port());
    if (!tcpTimerOfConnection(server.clientPort(), serverPort)) GTEST_SKIP() << "no kernel TCP table";
    // Until the request is acknowledged the retransmit timer runs; then the idle connection's
    // keep-alive timer (a loaded machine may take a while to acknowledge).
    std::optional<int> timer;
    // Kind 1 is the retransmit timer and kind 2 the keep-alive timer. The table is read again and
    // again for up to five seconds, and the last value is kept for the failure message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (timer = tcpTimerOfConnection(server.clientPort(), serverPort)) == 2; }, 5000))
        << "the keep-alive timer runs on the idle connection; timer " << timer.value_or(-1);
}

TEST(HttpReply, BodyTextUsesTheDeclaredCharset)
{
    // The charset is found with or without quotes and with other parameters behind it: byte E9 is
    // an accented e in ISO-8859-1, and byte 80 is the euro sign in windows-1252. With no charset,
    // or one that is unknown, the body is read as UTF-8.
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
    // Escapes in the path and query go out unchanged, and the fragment is left out. An empty path
    // becomes "/". The caller's headers come first, in their order, and a given User-Agent
    // replaces the default. Content-Length and Connection are set by the client alone: the
    // caller's 99 gives way to the real 3. A POST without a body still states a length of 0.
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
            "Content-Type: application/json\r\nUser-Agent: MiravonteAdmin (gzip)\r\nAccept-Encoding: gzip\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"},
        {"GET", QString(), {}, {}, "GET / HTTP/1.1\r\nHost: H\r\nUser-Agent: MiravonteAdmin (gzip)\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n"},
        {"GET", QStringLiteral("?q=1"), {{"User-Agent", "Agent/1.0"}}, {},
            "GET /?q=1 HTTP/1.1\r\nHost: H\r\nUser-Agent: Agent/1.0\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n"},
        {"POST", QStringLiteral("/p"), {}, {},
            "POST /p HTTP/1.1\r\nHost: H\r\nUser-Agent: MiravonteAdmin (gzip)\r\nAccept-Encoding: gzip\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"PATCH", QStringLiteral("/p"), {{"content-length", "99"}, {"Connection", "keep-alive"}}, "abc",
            "PATCH /p HTTP/1.1\r\nHost: H\r\nUser-Agent: MiravonteAdmin (gzip)\r\nAccept-Encoding: gzip\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.rest.toStdString());
        ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false});
        EXPECT_EQ(waitFor(Http::send(c.method, server.url(c.rest), c.headers, c.body)).status, 200);
        ASSERT_EQ(server.connections(), 1);
        QByteArray expected = c.head + c.body;
        // The port is known only at run time, so the table has a place-holder for it. Everything
        // else is compared byte for byte, including header order.
        expected.replace("Host: H", "Host: 127.0.0.1:" + QByteArray::number(server.url().port()));
        EXPECT_EQ(server.received(), expected);
    }
}

TEST(HttpRequest, UnusableRequestsFailWithoutAConnection)
{
    // The server would answer any request with 200, so an unusable one that got through would show
    // up as a missing failure as well as a connection.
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

// ---- hosted services ------------------------------------------------------------------------

TEST(HostedServices, PlainHttpOnlyToThisComputer)
{
    // The whole 127.x.x.x range, "localhost" and ::1 count as this computer. A private network
    // address does not, nor does one wrapped in IPv6 notation, nor a name that merely begins with
    // "localhost".
    const struct {
        QString endpoint;
        bool allowed;
    } endpoints[] = {
        {"https://firestore.example.com", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.8.9.10", true},
        {"http://localhost:9099", true},
        {"http://[::1]:8080", true},
        {"http://firestore.example.com", false},
        {"http://10.0.0.5:8080", false},
        {"http://[::ffff:10.0.0.5]", false},
        {"http://localhost.example.com", false},
    };
    for (const auto& c : endpoints) {
        SCOPED_TRACE(c.endpoint.toStdString());
        if (c.allowed) {
            // An accepted address comes back unchanged, without an added slash or port.
            EXPECT_EQ(DeploymentSettings::checkedServiceEndpoint(c.endpoint), c.endpoint);
        } else {
            EXPECT_THROW(DeploymentSettings::checkedServiceEndpoint(c.endpoint), NetworkException);
        }
    }

    // Every client of a hosted service refuses before anything is sent.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("r.pdf")));
    // A readable file has to exist, so that the upload below fails because of the address and not
    // because of the file. The assertion stands before the settings are changed, so leaving here
    // needs no restoring.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4);
    file.close();
    // A copy of the process-wide settings. The checks up to the restoring line are EXPECT and not
    // ASSERT, since an early return would leave later tests with the changed address.
    const DeploymentSettings saved = DeploymentSettings::instance();
    // Names under ".invalid" never resolve, so a client that skipped the check would give a
    // different error text instead of reaching a server.
    DeploymentSettings::instance().pointAllAt(QUrl(QStringLiteral("http://services.example.invalid")));
    const QString refused = QStringLiteral("Network error: The service address uses plain http, which is allowed only on "
                                           "this computer; it must use https");
    EXPECT_EQ(failureOf<NetworkException>(FirestoreRest::getDocument("admins", "a", "TOKEN")), refused);
    EXPECT_EQ(failureOf<NetworkException>(FirestoreRest::queryCollection("admins", "TOKEN")), refused);
    EXPECT_EQ(failureOf<NetworkException>(FirebaseAuthRest::signIn("a@b.c", "secret")), refused);
    EXPECT_EQ(failureOf<NetworkException>(FirebaseAuthRest::refreshToken("REFRESH")), refused);
    EXPECT_EQ(failureOf<NetworkException>(StorageRest::uploadFile("TOKEN", file.fileName(), "r.pdf")), refused);
    EXPECT_EQ(failureOf<NetworkException>(CounterService::generateCustomUID("TOKEN", "lab")), refused);
    DeploymentSettings::instance() = saved;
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
    // The connection drops both at once and after a short wait, since a client might treat the two
    // differently and try again in one of them.
    for (const int delayMs : {0, 30}) {
        SCOPED_TRACE(delayMs);
        emu().clearRequests();
        // Status 0 makes the emulator drop the connection instead of replying, and the request log
        // shows the same 0.
        emu().setFault(docs, emu::Emulator::Fault(0, delayMs));
        const QString text = networkFailure(Http::send("POST", QUrl(env.baseUrl().toString() + docs),
            {{"Content-Type", "application/json"}}, R"({"fields":{}})"));
        EXPECT_TRUE(text.startsWith("Network error: ")) << text.toStdString();
        // Exactly one logged request: sending the POST again could create the booking twice.
        ASSERT_EQ(emu().requests().size(), 1);
        EXPECT_EQ(emu().requests().first().method, "POST");
        EXPECT_EQ(emu().requests().first().status, 0);
        EXPECT_TRUE(emu().documentIds(QStringLiteral("bookings")).isEmpty());
    }
}

TEST_F(HttpEmulator, LargeUploadAndDownloadArriveIntact)
{
    const QString token = emu().idTokenFor(emu().addUser(QStringLiteral("big@miravonte.test"), QStringLiteral("secret-1")));
    // The odd size, 20 MB and 3 bytes, does not fall on a buffer boundary. It is also below the
    // client's default limit of 64 MB, which the download has to respect.
    const QByteArray payload = randomBytes(20 * 1024 * 1024 + 3);
    const QString objects = env.baseUrl().toString() + "/v0/b/" + emu().options().bucket + "/o";

    // The slash in the object name is sent as %2F and must stay that way. The emulator decodes it,
    // so the object is found below as "scans/big.bin".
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
    // The download sends no Authorization header; the token from the upload's reply, given in the
    // query, takes its place.
    const HttpResponse down = waitFor(Http::send("GET", QUrl(objects + "/scans%2Fbig.bin?alt=media&token=" + downloadToken)));
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.contentType, "application/octet-stream");
    EXPECT_EQ(down.body.size(), payload.size());
    EXPECT_TRUE(down.body == payload);
}

// ---- TLS ------------------------------------------------------------------------------------

TEST(HttpTls, PlainServerBehindAnHttpsAddressIsANetworkError)
{
    // The server answers on accept with plain text, so the client meets ordinary HTTP where it
    // expects a TLS handshake. It must report that and not try again without encryption.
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
    // The directory and its files are deleted on return, so the certificate and the key are read
    // into memory before that.
    QTemporaryDir dir;
    if (openssl.isEmpty() || !dir.isValid() || !QSslSocket::supportsSsl()) return std::nullopt;
    QProcess p;
    p.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                         "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                         dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    // A tool that is too old for these options, or hangs, ends in no certificate, and the callers
    // then skip their tests instead of failing.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
    QFile c(dir.filePath("cert.pem")), k(dir.filePath("key.pem"));
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return std::nullopt;
    TestCertificate out{QSslCertificate(c.readAll()), QSslKey(k.readAll(), QSsl::Ec)};
    // Qt reports unreadable PEM data as a null object and not as an error, so it has to be checked
    // here.
    if (out.certificate.isNull() || out.key.isNull()) return std::nullopt;
    return out;
}

// Trusts an extra authority for the sockets made while it lives.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const QSslCertificate& ca) : saved_(QSslConfiguration::defaultConfiguration())
    {
        // Works on a copy, so the extra authority is added to the usual ones and `saved_` stays as
        // it was for the destructor.
        QSslConfiguration conf = saved_;
        conf.addCaCertificate(ca);
        // The default is copied into sockets when they are made, so this must come before the
        // request that is to trust the certificate.
        QSslConfiguration::setDefaultConfiguration(conf);
    }
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(saved_); }

private:
    QSslConfiguration saved_;
};

std::unique_ptr<QSslServer> tlsServer(const TestCertificate& cert)
{
    auto tls = std::make_unique<QSslServer>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert.certificate);
    conf.setPrivateKey(cert.key);
    // Has to be set before the first client connects, because the handshake needs the certificate
    // and the key.
    tls->setSslConfiguration(conf);
    return tls;
}

TEST(HttpTls, PeerIsVerifiedByItsHostName)
{
    const auto cert = makeCertificate();
    if (!cert) GTEST_SKIP() << "no openssl tool or TLS backend";
    // One server serves all three attempts, so that its record shows at the end which of them got
    // as far as sending a request.
    ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure", false}, tlsServer(*cert));

    // Not trusted: refused before any request goes out.
    const QString untrusted = networkFailure(Http::send("GET", server.url(QStringLiteral("/a"), "https", "localhost")));
    EXPECT_TRUE(untrusted.contains("self-signed")) << untrusted.toStdString();

    // Trust starts here and lasts until the end of the test, so the last attempt can fail only
    // because of the name.
    TrustedAuthority trust(cert->certificate);
    const HttpResponse r = waitFor(Http::send("GET", server.url(QStringLiteral("/b?k=1"), "https", "localhost")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "secure");

    // Trusted certificate, other name: refused.
    const QString otherName = networkFailure(Http::send("GET", server.url(QStringLiteral("/c"), "https", "127.0.0.1")));
    EXPECT_TRUE(otherName.startsWith("Network error: ")) << otherName.toStdString();

    // Only the trusted exchange with the right name sent a request.
    QByteArray all;
    // Joined over all connections, because a refused attempt may or may not have been counted by
    // the server, and the index of the good one is not fixed.
    for (int i = 0; i < server.connections(); ++i) all += server.received(i);
    EXPECT_EQ(all.count("HTTP/1.1\r\n"), 1);
    EXPECT_TRUE(all.startsWith("GET /b?k=1 HTTP/1.1\r\nHost: localhost:")) << all.toStdString();
}

TEST(HttpTls, BodyEndingWithTheConnectionNeedsCloseNotify)
{
    const auto cert = makeCertificate();
    if (!cert) GTEST_SKIP() << "no openssl tool or TLS backend";
    TrustedAuthority trust(cert->certificate);
    // This reply has no length, so its end is the end of the connection. Anyone on the path can
    // forge a TCP FIN but not a close_notify, which is why the client must insist on the latter.
    // With the length of 9 in the second reply, the end is known from the headers.
    const QByteArray untilClose = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it";
    const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nall of it";
    // The long rows keep the connection open for Qt, write in one piece and set only the last
    // member, the bare FIN.
    const struct {
        const char* name;
        ScriptedServer::Script script;
        QString text; // empty: the reply "all of it"
    } cases[] = {
        {"close_notify, then the end of the connection", {untilClose, true}, ""},
        {"a bare end of the TCP stream", {untilClose, false, 0, false, {}, 0, true},
            "Network error: The secure connection ended without TLS close_notify; the reply may be cut short"},
        {"a sized body needs no close_notify", {sized, false, 0, false, {}, 0, true}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script, tlsServer(*cert));
        auto task = Http::send("GET", server.url(QStringLiteral("/"), "https", "localhost"));
        if (c.text.isEmpty()) {
            EXPECT_EQ(waitFor(std::move(task)).body, "all of it");
        } else {
            EXPECT_EQ(networkFailure(std::move(task)).toStdString(), c.text.toStdString());
        }
    }
}

// The upload's tail waits in the system's send queue while a slow peer takes it: that is moving.
TEST(HttpInactivity, UploadTakenSlowlyIsWaitedForOneLeftUnreadFails)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "the system's send queue is looked at on Linux only";
#endif
    using namespace std::chrono_literals;
    const ShortInactivityLimit limit(300ms);
    // 2 MB, much more than the peer takes in at once, so the rest waits in the system's queue
    // after the client has handed it over.
    const QByteArray upload(2 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        qint64 readUpTo; // the peer reads this much, 32 KB per 20 ms, and answers once it has all
        QString text;    // empty: the reply arrives
    } cases[] = {
        {"taken slowly", upload.size(), ""},
        {"left unread after half a megabyte", 512 * 1024,
            "Network error: the service stopped answering. The change may or may not have been saved: reload to check "
            "before trying again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> peer;
        qint64 read = 0;
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
            peer = server.nextPendingConnection();
            const int window = 128 * 1024; // keeps most of the upload on the client's side
            ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            // Without this limit Qt would keep reading into its own buffer and empty the system's
            // queue, and the client would see a fast peer whatever the timer below does.
            peer->setReadBufferSize(32 * 1024);
        });
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            // Past its share the peer stays connected but takes nothing more. The client then sees
            // its send queue stand still, which is what has to count as silence.
            if (!peer || read >= c.readUpTo) return;
            // 32 KB every 20 ms takes 64 rounds for 2 MB, about 1.3 seconds and so well beyond the
            // 300 ms limit. The second case stops after 16 rounds.
            read += peer->read(32 * 1024).size();
            if (read >= upload.size()) peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        });
        reader.start(20);
        // A POST counts as a change unless the caller says otherwise, hence the longer error text
        // in the table.
        auto task = Http::send("POST", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), {}, upload);
        if (c.text.isEmpty()) {
            EXPECT_EQ(waitFor(std::move(task)).body, "ok");
        } else {
            EXPECT_EQ(networkFailure(std::move(task)).toStdString(), c.text.toStdString());
            // The peer never reached the point where it answers, so the failure comes from the
            // stalled upload and not from a lost reply.
            EXPECT_LT(read, upload.size());
        }
    }
}

} // namespace
