// Seed file format (emulator/seed/demo.json):
//
// {
//   "accounts": [ {"email": "...", "password": "...", "localId": "...", "disabled": false}, ... ],
//   "collections": {
//     "<collection path>": { "<document id>": { "<field>": <plain value>, ... }, ... },
//     ...
//   }
// }
//
// Plain values become typed values: null -> nullValue, true/false -> booleanValue,
// "text" -> stringValue, a JSON integer (no fraction, no exponent) -> integerValue, any
// other JSON number -> doubleValue, [..] -> arrayValue, {..} -> mapValue, and the tagged
// objects {"$ts": "2026-12-01T10:00:00Z"} -> timestampValue, {"$double": 5} -> doubleValue,
// {"$int": "9007199254740993"} -> integerValue, {"$ref": "collection/id"} -> referenceValue,
// {"$geo": [lat, lng]} -> geoPointValue, {"$fileUrl": "<object name>"} -> stringValue of the
// download address of a file seeded under the top-level "files" ({"<object name>": {"base64":
// ..., "contentType": ..., "downloadToken": ...}}), and dates relative to the day the seed is loaded:
// {"$rel": "today-3d 10:30"} -> timestampValue of that local time (the time of day is
// optional, midnight when left out), {"$relText": "today+1d 09:15"} -> stringValue of the
// local ISO-8601 text without a zone. A "localId" left out is generated. A collection path
// may name a sub-collection ("doctors/<id>/slots").

#include "geo.h"
#include "impl.h"
#include "values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>

namespace emu {

using namespace detail;

namespace {

// Cap on the request log. onRequest drops the oldest entry once this is exceeded and raises
// logBase by one, so sequence numbers handed out earlier still point at the right entry.
constexpr qsizetype kMaxLoggedRequests = 20000;

// The bound of 62 is 26 + 26 + 10 characters, which leaves out the terminating NUL of the array.
// Changing the alphabet means changing the bound with it.
QString randomAlnum(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i) s += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return s;
}

// `bytes` must be a multiple of 4: the buffer starts uninitialized and is filled in 32-bit words,
// so a remainder would keep whatever was in memory. The callers use 36 bytes (48 characters of
// text) and 48 bytes (64 characters). The URL-safe alphabet without padding lets the token stand
// in a query unescaped.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// createAccount stores this digest and passwordMatches recomputes it, so the order of salt and
// password and the UTF-8 encoding must stay the same for both.
QByteArray hashPassword(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QString methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// Builds the reply of a fault that does not pass through to the real handlers. A status of zero or
// less means that the connection is cut without an answer, an empty body gets a generated error in
// the service's JSON shape, and a given body is sent unchanged.
Reply faultReply(const Emulator::Fault& f)
{
    Reply r;
    r.status = f.status;
    if (f.status <= 0) {
        r.drop = true;
        return r;
    }
    if (f.body.isEmpty()) {
        r = googleError(f.status, QStringLiteral("Injected fault."), statusNameFor(f.status));
        return r;
    }
    r.body = f.body;
    // The parse serves only to pick the content type: a body that parses as JSON is labelled as
    // such, anything else goes out as HTML, like an error page from a proxy.
    QJsonParseError err;
    QJsonDocument::fromJson(f.body, &err);
    r.contentType = err.error == QJsonParseError::NoError ? "application/json; charset=UTF-8" : "text/html; charset=UTF-8";
    return r;
}

// "today", "today+7d", "today-3d 10:30" -> that local date-time; invalid when malformed.
QDateTime relativeDate(const QString& text)
{
    // Group 1 is the signed day offset, groups 2 and 3 the hour and minute: "today-3d 10:30" gives
    // "-3", "10" and "30". The sign is required, so "today3d" does not match, while "today 10:30"
    // does, with an offset of 0.
    static const QRegularExpression form(QStringLiteral("^today(?:([+-]\\d+)d)?(?:\\s+(\\d{1,2}):(\\d{2}))?$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return {};
    const QDate day = QDate::currentDate().addDays(m.captured(1).isEmpty() ? 0 : m.captured(1).toInt());
    // The pattern checks digits, not ranges. "today 25:00" matches it, gives an invalid QTime, and
    // is turned away by the check below.
    const QTime time = m.captured(2).isEmpty() ? QTime(0, 0) : QTime(m.captured(2).toInt(), m.captured(3).toInt());
    if (!time.isValid()) return {};
    return QDateTime(day, time);
}

// A seeded download address of the file store ({"$fileUrl": "<object name>"}) waits under this
// mark until the emulator knows its port.
constexpr const char* kFileUrlMark = "emulator-file:";

// Replaces every marked text in the documents with the object's download address.
void resolveFileUrls(DocStore& docs, const QMap<QString, StoredObject>& objects, const QString& bucketBase)
{
    // Texts are found by this prefix alone, so the mark must be the one plainToTyped writes. Once
    // replaced, a text no longer starts with it, and a further run over the same documents leaves
    // it as it is.
    const QString mark = QString::fromLatin1(kFileUrlMark);
    // One walk serves both shapes it meets, a map from field names to typed values and a typed
    // value itself. A document field that happens to be called "stringValue" holds an object, for
    // which toString() gives an empty text, so it goes on to the object branch.
    std::function<void(QJsonObject&)> walk = [&](QJsonObject& typed) {
        for (auto it = typed.begin(); it != typed.end(); ++it) {
            if (it.key() == u"stringValue" && it.value().toString().startsWith(mark)) {
                // The name is percent-encoded as a single path segment: "a/b.png" becomes
                // "a%2Fb.png". onRequest splits the path before decoding, so the slash does not
                // cut the name in two.
                const QString name = it.value().toString().mid(mark.size());
                const auto object = objects.constFind(name);
                // An unknown object keeps its mark, so a later run can still resolve it, for
                // example after another seed has brought the file.
                if (object == objects.constEnd()) continue;
                *it = bucketBase + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name, "!*'()"))
                    + QStringLiteral("?alt=media&token=") + object->downloadToken;
            } else if (it.value().isObject()) {
                // toObject() returns a copy. The walk changes that copy, which then has to be
                // written back, and the same goes for arrays below.
                QJsonObject inner = it.value().toObject();
                walk(inner);
                *it = inner;
            } else if (it.value().isArray()) {
                QJsonArray items = it.value().toArray();
                // Expects typed arrays, whose items are objects. An item of another kind would be
                // replaced by an empty object, because toObject() yields one for it.
                for (auto item = items.begin(); item != items.end(); ++item) {
                    QJsonObject inner = item->toObject();
                    walk(inner);
                    *item = inner;
                }
                *it = items;
            }
        }
    };
    // References are needed here, as the walk edits the stored fields in place. The update times
    // of the documents are not touched.
    for (auto& collection : docs)
        for (auto& doc : collection) walk(doc.fields);
}

// Plain seed value -> typed value.
bool plainToTyped(const nlohmann::json& v, QJsonObject& out, QString& error, const QString& documentPrefix)
{
    using nlohmann::json;
    const auto qs = [](const json& j) { return QString::fromStdString(j.get<std::string>()); };
    QJsonObject typed;
    switch (v.type()) {
    case json::value_t::null: typed.insert(QStringLiteral("nullValue"), QJsonValue::Null); break;
    case json::value_t::boolean: typed.insert(QStringLiteral("booleanValue"), v.get<bool>()); break;
    case json::value_t::string: typed.insert(QStringLiteral("stringValue"), qs(v)); break;
    // The parser reports non-negative integers as unsigned, so this case sees the negative ones
    // and a plain 5 takes the next case.
    case json::value_t::number_integer: typed = integerValue(v.get<qint64>()); break;
    case json::value_t::number_unsigned:
        // integerValue takes a signed 64-bit number. 9223372036854775807 still fits;
        // 9223372036854775808 is refused here, before the cast could turn it negative.
        if (v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            error = QStringLiteral("integer out of range");
            return false;
        }
        typed = integerValue(qint64(v.get<quint64>()));
        break;
    case json::value_t::number_float: typed = doubleValue(v.get<double>()); break;
    case json::value_t::array: {
        QJsonArray values;
        for (const auto& item : v) {
            QJsonObject t;
            // The first bad item ends the whole conversion, and its error text travels up
            // unchanged through the recursion.
            if (!plainToTyped(item, t, error, documentPrefix)) return false;
            values.append(t);
        }
        QJsonObject arr;
        // An empty list becomes an arrayValue without a "values" key, and an empty map below
        // likewise has no "fields" key. Readers must take the missing key as empty.
        if (!values.isEmpty()) arr.insert(QStringLiteral("values"), values);
        typed.insert(QStringLiteral("arrayValue"), arr);
        break;
    }
    case json::value_t::object: {
        // An object counts as tagged when it has exactly one key and that key starts with '$'. An
        // unknown tag, or a known one with a value of the wrong type, is an error and does not
        // fall back to a map. With a second key beside it, the object is converted as a plain map.
        if (v.size() == 1 && v.begin().key().starts_with('$')) {
            const std::string tag = v.begin().key();
            const json& x = v.begin().value();
            // The texts of "$ts" and "$int" are copied unparsed, which leaves normalizeValue at
            // the end as the step that can still refuse them.
            if (tag == "$ts" && x.is_string()) typed.insert(QStringLiteral("timestampValue"), qs(x));
            else if (tag == "$double" && x.is_number()) typed = doubleValue(x.get<double>());
            else if (tag == "$int" && (x.is_string() || x.is_number_integer()))
                typed.insert(QStringLiteral("integerValue"), x.is_string() ? qs(x) : QString::number(x.get<qint64>()));
            else if ((tag == "$rel" || tag == "$relText") && x.is_string() && relativeDate(qs(x)).isValid()) {
                // The condition above has already tested that the date is valid, so a malformed
                // text such as "tomorrow" ends up in the "bad tagged value" branch.
                const QDateTime at = relativeDate(qs(x));
                // Both tags start from the same local time. In a zone two hours ahead of UTC,
                // "today 10:30" is stored as ...T08:30:00.000Z for "$rel" and as ...T10:30:00.000
                // for "$relText".
                if (tag == "$rel")
                    typed.insert(QStringLiteral("timestampValue"), at.toUTC().toString(Qt::ISODateWithMs));
                else
                    typed.insert(QStringLiteral("stringValue"), at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
            }
            else if (tag == "$ref" && x.is_string()) typed.insert(QStringLiteral("referenceValue"), documentPrefix + qs(x));
            else if (tag == "$fileUrl" && x.is_string())
                typed.insert(QStringLiteral("stringValue"), QString::fromLatin1(kFileUrlMark) + qs(x));
            else if (tag == "$geo" && x.is_array() && x.size() == 2 && x[0].is_number() && x[1].is_number())
                typed.insert(QStringLiteral("geoPointValue"), QJsonObject{{QStringLiteral("latitude"), x[0].get<double>()},
                                                                          {QStringLiteral("longitude"), x[1].get<double>()}});
            else {
                error = QStringLiteral("bad tagged value %1").arg(QString::fromStdString(tag));
                return false;
            }
            break;
        }
        QJsonObject fields;
        for (auto it = v.begin(); it != v.end(); ++it) {
            QJsonObject t;
            if (!plainToTyped(it.value(), t, error, documentPrefix)) return false;
            fields.insert(QString::fromStdString(it.key()), t);
        }
        QJsonObject map;
        if (!fields.isEmpty()) map.insert(QStringLiteral("fields"), fields);
        typed.insert(QStringLiteral("mapValue"), map);
        break;
    }
    default: error = QStringLiteral("unsupported JSON value"); return false;
    }
    // Recursive calls end here too, so the nested parts of a list or map have been normalized
    // before the enclosing value is. normalizeValue therefore has to accept its own results.
    return normalizeValue(typed, out, error);
}

}  // namespace

// ---- Emulator ----

Emulator::Emulator(Options options, QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // The back pointer gives Impl a QObject to tie its timers to; onRequest uses it for delayed
    // answers.
    d->q = this;
    d->options = std::move(options);
}

Emulator::~Emulator()
{
    d->server.reset();  // no request may reach the state while it goes away
}

const Emulator::Options& Emulator::options() const { return d->options; }

QString Emulator::lastError() const { return d->lastError; }

QString Emulator::demoSeedPath() { return QStringLiteral(MIRAVONTE_EMULATOR_DEMO_SEED); }

// Returns the bound port, or 0 with lastError set. While a server is running, a further call
// ignores its argument and returns the port in use.
quint16 Emulator::listen(quint16 port)
{
    if (d->server) return d->port;
    // Held in a local until it is bound. A failed attempt leaves d->server empty, so that listen
    // can be called again with another port.
    auto server = std::make_unique<HttpServer>([this](const QHttpServerRequest& r, QTcpSocket* s) { d->onRequest(r, s); }, this);
    const quint16 bound = server->listen(QHostAddress::LocalHost, port);
    if (bound == 0) {
        d->lastError = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        return 0;
    }
    d->server = std::move(server);
    d->port = bound;
    // Seeds loaded before this point still carry file marks, because their address needs the port.
    // Seeds loaded later are resolved by loadSeedJson itself.
    resolveFileUrls(d->docs, d->objects, QStringLiteral("http://127.0.0.1:%1/v0/b/%2/o").arg(d->port).arg(d->options.bucket));
    return bound;
}

// Useful after a successful listen, which is what sets the port.
QUrl Emulator::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port)); }

// Loads the main file first and then its parts, stopping at the first failure with lastError set.
// What the earlier files brought in stays loaded. A later part replaces documents, files and
// accounts with the same keys.
bool Emulator::loadSeed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d->lastError = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (!loadSeedJson(f.readAll())) return false;
    // "x.json" is followed by every "x.d/*.json", in name order.
    const QFileInfo info(path);
    // completeBaseName drops just the last suffix: "demo.json" looks for "demo.d", and "a.b.json"
    // for "a.b.d". A missing directory is not an error.
    const QDir extra(info.dir().filePath(info.completeBaseName() + QStringLiteral(".d")));
    if (!extra.exists()) return true;
    for (const QString& name : extra.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile part(extra.filePath(name));
        if (!part.open(QIODevice::ReadOnly)) {
            d->lastError = QStringLiteral("cannot read %1: %2").arg(part.fileName(), part.errorString());
            return false;
        }
        if (!loadSeedJson(part.readAll())) {
            // The message from loadSeedJson does not say which part it came from, so the file name
            // is put in front.
            d->lastError = name + QStringLiteral(": ") + d->lastError;
            return false;
        }
    }
    return true;
}

bool Emulator::loadSeedJson(const QByteArray& json)
{
    // The last argument turns exceptions off. Malformed text then comes back as a discarded value,
    // which the next check handles together with a top level that is not an object.
    const auto seed = nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (seed.is_discarded() || !seed.is_object()) {
        d->lastError = QStringLiteral("seed is not a JSON object");
        return false;
    }
    const auto fail = [this](const QString& message) {
        d->lastError = QStringLiteral("seed: ") + message;
        return false;
    };
    // Check everything first so that a bad seed changes nothing.
    struct Doc {
        QString collection, id;
        QJsonObject fields;
    };
    QList<Doc> docs;
    // An empty relative path gives the name prefix with its trailing slash, ready for a "$ref"
    // such as "doctors/d1" to be appended.
    const QString prefix = d->documentName(QString());
    if (seed.contains("collections")) {
        const auto& cols = seed["collections"];
        if (!cols.is_object()) return fail(QStringLiteral("\"collections\" must be an object"));
        for (auto c = cols.begin(); c != cols.end(); ++c) {
            const QString collection = QString::fromStdString(c.key());
            // A collection path has an odd number of segments: "doctors" has 1 and
            // "doctors/d1/slots" has 3. "doctors/d1" has 2, which names a document, and is
            // refused.
            if (collection.isEmpty() || collection.split(u'/').size() % 2 == 0 || !c.value().is_object())
                return fail(QStringLiteral("bad collection %1").arg(collection));
            for (auto doc = c.value().begin(); doc != c.value().end(); ++doc) {
                const QString id = QString::fromStdString(doc.key());
                if (id.isEmpty() || id.contains(u'/') || !doc.value().is_object())
                    return fail(QStringLiteral("bad document %1/%2").arg(collection, id));
                QJsonObject typed;
                QString error;
                if (!plainToTyped(doc.value(), typed, error, prefix))
                    return fail(QStringLiteral("%1/%2: %3").arg(collection, id, error));
                // The conversion wraps the document in mapValue and fields, while the store keeps
                // just the inner fields. For an empty document the missing "fields" key reads as
                // an empty object.
                docs.append({collection, id, typed.value(u"mapValue").toObject().value(u"fields").toObject()});
            }
        }
    }
    struct Acc {
        QString email, password, localId;
        bool disabled;
    };
    QList<Acc> accounts;
    if (seed.contains("accounts")) {
        const auto& accs = seed["accounts"];
        if (!accs.is_array()) return fail(QStringLiteral("\"accounts\" must be a list"));
        for (const auto& a : accs) {
            if (!a.is_object() || !a.contains("email") || !a["email"].is_string() || !a.contains("password") || !a["password"].is_string())
                return fail(QStringLiteral("an account needs \"email\" and \"password\" texts"));
            // A localId that is absent or not a text becomes empty, which makes createAccount
            // generate one. A "disabled" that is not a boolean counts as false.
            const QString localId = a.contains("localId") && a["localId"].is_string() ? QString::fromStdString(a["localId"].get<std::string>()) : QString();
            const bool disabled = a.contains("disabled") && a["disabled"].is_boolean() && a["disabled"].get<bool>();
            accounts.append({QString::fromStdString(a["email"].get<std::string>()), QString::fromStdString(a["password"].get<std::string>()), localId, disabled});
        }
    }
    for (const Acc& a : accounts) addUser(a.email, a.password, a.disabled, a.localId);
    // Stored files: {"<object name>": {"base64": ..., "contentType": ..., "downloadToken": ...}}.
    struct File {
        QString name, contentType, token;
        QByteArray data;
    };
    QList<File> files;
    if (seed.contains("files")) {
        const auto& fs = seed["files"];
        if (!fs.is_object()) return fail(QStringLiteral("\"files\" must be an object"));
        for (auto f = fs.begin(); f != fs.end(); ++f) {
            const auto& v = f.value();
            if (!v.is_object() || !v.contains("base64") || !v["base64"].is_string() || !v.contains("downloadToken")
                || !v["downloadToken"].is_string())
                return fail(QStringLiteral("a file needs \"base64\" and \"downloadToken\" texts"));
            const std::string type = v.contains("contentType") && v["contentType"].is_string()
                ? v["contentType"].get<std::string>() : std::string("application/octet-stream");
            files.append({QString::fromStdString(f.key()), QString::fromStdString(type),
                          QString::fromStdString(v["downloadToken"].get<std::string>()),
                          QByteArray::fromBase64(QByteArray::fromStdString(v["base64"].get<std::string>()))});
        }
    }
    for (const Doc& doc : docs) putDocument(doc.collection, doc.id, doc.fields);
    for (const File& f : files) {
        // One stamp fills the three numbers of the object. writeMicros gives a larger value at
        // every call, so seeding the same name again replaces the object with higher numbers.
        const qint64 now = d->writeMicros();
        StoredObject& o = d->objects[f.name];
        o = StoredObject{f.data, f.contentType, now, now, now, f.token};
    }
    // Has to come after the files are stored, since the address contains the object's token. The
    // run covers the whole store, so it also settles marks left by earlier seeds.
    if (d->port != 0) resolveFileUrls(d->docs, d->objects, QStringLiteral("http://127.0.0.1:%1/v0/b/%2/o").arg(d->port).arg(d->options.bucket));
    return true;
}

QString Emulator::addUser(const QString& email, const QString& password, bool disabled, const QString& localId)
{
    return d->createAccount(email, password, disabled, localId);
}

// E-mail addresses are indexed in lower case, so the lookup ignores case. Every id in
// accountByEmail must exist in accounts, because operator[] on the mutable map would insert a
// blank record for a missing one.
std::optional<Emulator::Account> Emulator::account(const QString& email) const
{
    const auto id = d->accountByEmail.constFind(email.toLower());
    if (id == d->accountByEmail.constEnd()) return std::nullopt;
    const AccountRecord& a = d->accounts[*id];
    return Account{a.localId, a.email, a.disabled};
}

// Changes the flag alone and ignores an unknown id. Tokens issued earlier stay in their tables.
void Emulator::setUserDisabled(const QString& localId, bool disabled)
{
    if (auto it = d->accounts.find(localId); it != d->accounts.end()) it->disabled = disabled;
}

// Issues a new token at each call and leaves older ones in place. An unknown account gives an
// empty string.
QString Emulator::idTokenFor(const QString& localId)
{
    return d->accounts.contains(localId) ? d->issueIdToken(localId) : QString();
}

QString Emulator::refreshTokenFor(const QString& localId)
{
    return d->accounts.contains(localId) ? d->issueRefreshToken(localId) : QString();
}

// Takes typed fields, not plain seed values. They replace the whole field set of an existing
// document; nothing is merged. Fields that fail to normalize are reported as a warning and the
// store stays as it was, so the caller gets no result to test.
void Emulator::putDocument(const QString& collection, const QString& id, const QJsonObject& fields)
{
    QJsonObject normalized;
    QString error;
    if (!normalizeFields(fields, normalized, error)) {
        qWarning("emulator: putDocument %s/%s: %s", qPrintable(collection), qPrintable(id), qPrintable(error));
        return;
    }
    const qint64 now = d->writeMicros();
    // operator[] creates the collection when it is missing. It comes after the normalization so
    // that a refused document does not leave an empty collection behind.
    auto& coll = d->docs[collection];
    auto it = coll.find(id);
    // A new document gets the same stamp for creation and update. An existing one keeps its
    // creation time.
    if (it == coll.end()) coll.insert(id, StoredDoc{normalized, now, now});
    else {
        it->fields = normalized;
        it->updateMicros = now;
    }
}

// An absent document gives nullopt, while one without fields gives an empty object, so callers can
// tell the two apart.
std::optional<QJsonObject> Emulator::document(const QString& collection, const QString& id) const
{
    const auto c = d->docs.constFind(collection);
    if (c == d->docs.constEnd()) return std::nullopt;
    const auto doc = c->constFind(id);
    if (doc == c->constEnd()) return std::nullopt;
    return doc->fields;
}

QStringList Emulator::documentIds(const QString& collection) const
{
    QStringList ids = d->docs.value(collection).keys();
    // Sorted with compareUtf8 because QString's own order goes by UTF-16 code units, which can
    // place characters beyond U+FFFF differently.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return compareUtf8(a, b) < 0; });
    return ids;
}

void Emulator::removeDocument(const QString& collection, const QString& id)
{
    auto c = d->docs.find(collection);
    if (c == d->docs.end()) return;
    c->remove(id);
    // Removing the last document also removes its collection, so no empty entry remains under that
    // path.
    if (c->isEmpty()) d->docs.erase(c);
}

std::optional<QByteArray> Emulator::object(const QString& name) const
{
    const auto it = d->objects.constFind(name);
    if (it == d->objects.constEnd()) return std::nullopt;
    return it->data;
}

// Moves the emulated clock and not the system's. Advancing by 3600 seconds expires the id tokens
// issued so far. A negative value sets the clock back, but writeMicros still keeps its stamps
// rising.
void Emulator::advanceClock(qint64 seconds) { d->clockOffsetSeconds += seconds; }

QList<Emulator::Request> Emulator::requests() const { return d->log; }

void Emulator::clearRequests()
{
    // Keeps sequence numbers valid for answers still waiting. With logBase 0 and five entries, a
    // delayed request has number 4; after clearing, logBase is 5, its index becomes -1, and the
    // answer skips the log.
    d->logBase += d->log.size();
    d->log.clear();
}

// Holds one fault per prefix. Setting it again restarts its counters but keeps its place in the
// list, which matters because onRequest takes the first match: a broad prefix set earlier hides a
// narrower one added later.
void Emulator::setFault(const QString& pathPrefix, Fault fault)
{
    for (auto& entry : d->faults) {
        if (entry.first == pathPrefix) {
            entry.second = fault;
            return;
        }
    }
    d->faults.append({pathPrefix, fault});
}

void Emulator::clearFaults() { d->faults.clear(); }

// ---- Impl: clock, accounts, dispatch ----

qint64 Emulator::Impl::clockMicros() const
{
    return QDateTime::currentMSecsSinceEpoch() * 1000 + clockOffsetSeconds * 1'000'000;
}

// Gives strictly rising stamps. The clock ticks in milliseconds, so two writes in the same one
// would tie; the second gets the last value plus 1, for example 5000 and then 5001.
qint64 Emulator::Impl::writeMicros()
{
    lastMicros = std::max(clockMicros(), lastMicros + 1);
    return lastMicros;
}

// Creates an account, or resets the password and disabled flag of the one with the same e-mail,
// and returns its id. accounts and accountByEmail must change together here.
QString Emulator::Impl::createAccount(const QString& email, const QString& password, bool disabled, const QString& localId)
{
    const QString key = email.toLower();
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes of the salt.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    // A known e-mail keeps its existing id and the localId argument is ignored, so callers must
    // use the returned id.
    if (const auto existing = accountByEmail.constFind(key); existing != accountByEmail.constEnd()) {
        AccountRecord& a = accounts[*existing];
        a.salt = salt;
        a.passwordHash = hashPassword(salt, password);
        a.disabled = disabled;
        return a.localId;
    }
    AccountRecord a;
    a.localId = localId.isEmpty() ? randomAlnum(28) : localId;
    a.email = key;
    a.salt = salt;
    a.passwordHash = hashPassword(salt, password);
    a.disabled = disabled;
    // The id may already belong to an account with another e-mail, which the insert below
    // replaces. Its old index entry has to go first, or the old address would lead to the new
    // account. Stored e-mails are lower case, so they match the index keys.
    if (const auto old = accounts.constFind(a.localId); old != accounts.constEnd()) accountByEmail.remove(old->email);
    accounts.insert(a.localId, a);
    accountByEmail.insert(key, a.localId);
    return a.localId;
}

bool Emulator::Impl::passwordMatches(const AccountRecord& a, const QString& password) const
{
    return hashPassword(a.salt, password) == a.passwordHash;
}

QString Emulator::Impl::issueIdToken(const QString& localId)
{
    const QString token = QStringLiteral("emu-id.") + randomToken(36);
    // Valid for an hour of the emulated clock, held in microseconds.
    idTokens.insert(token, IdToken{localId, clockMicros() + qint64(3600) * 1'000'000});
    return token;
}

// Unlike an id token, this one is stored without an expiry time.
QString Emulator::Impl::issueRefreshToken(const QString& localId)
{
    const QString token = QStringLiteral("emu-rt.") + randomToken(48);
    refreshTokens.insert(token, localId);
    return token;
}

std::optional<QString> Emulator::Impl::userForIdToken(const QString& token) const
{
    const auto it = idTokens.constFind(token);
    // The token counts as expired at the exact moment of its expiry, not just after it. Unknown
    // and expired tokens give the same result, and expired ones stay in the table.
    if (it == idTokens.constEnd() || it->expiresMicros <= clockMicros()) return std::nullopt;
    return it->localId;
}

QString Emulator::Impl::documentName(const QString& relativePath) const
{
    return QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(options.projectId, relativePath);
}

// Turns the HTTP request into an Incoming, logs it, looks for a matching fault, and answers
// through route or faultReply, at once or after the fault's delay.
void Emulator::Impl::onRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Incoming in;
    in.method = methodName(request.method());
    const QUrl url = request.url();
    in.rawPath = url.path(QUrl::FullyEncoded);
    in.query = request.query();
    const QStringList raw = in.rawPath.split(u'/');
    // Splitting comes before decoding, so an encoded slash stays inside its segment:
    // "/v0/b/x/o/a%2Fb.png" gives "v0", "b", "x", "o" and "a/b.png". The loop starts at 1 because
    // the leading slash makes the first piece empty.
    for (qsizetype i = 1; i < raw.size(); ++i) in.segments << QUrl::fromPercentEncoding(raw[i].toUtf8());
    for (const auto& [name, value] : request.headers()) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString v = QString::fromUtf8(value);
        // Names are stored in lower case, so handlers must look them up that way. A repeated
        // header is joined with ", " in order of arrival.
        in.headers.insert(key, in.headers.contains(key) ? in.headers.value(key) + QStringLiteral(", ") + v : v);
    }
    in.body = request.body();

    // Logged before any handling, with status 0 until the answer is known. A delayed or dropped
    // request therefore shows up in the log too.
    log.append(Request{in.method, in.rawPath, in.query.toString(QUrl::FullyDecoded), in.headers, in.body, 0});
    if (log.size() > kMaxLoggedRequests) {
        log.removeFirst();
        ++logBase;
    }
    // A running number that survives trimming. After 20001 requests the log holds 20000 and
    // logBase is 1, so the newest has number 20000, at index 19999.
    const qint64 seq = logBase + log.size() - 1;

    std::optional<Fault> hit;
    // The first fault with a matching prefix and uses left decides. `after` lets that many
    // matching requests through: with 2, the third one is hit. A request let through this way ends
    // the search, so later faults are not tried. A negative `remaining` never runs out.
    for (qsizetype i = 0; i < faults.size(); ++i) {
        Fault& f = faults[i].second;
        if (!in.rawPath.startsWith(faults[i].first) || f.remaining == 0) continue;
        if (f.after > 0) {
            --f.after;
            break;
        }
        // Copied before the counter changes, because f refers into the list and removeAt
        // invalidates it.
        hit = f;
        if (f.remaining > 0 && --f.remaining == 0) faults.removeAt(i);
        break;
    }

    // The client may disconnect during a delay and the socket be deleted; the guarded pointer then
    // reads as null.
    const QPointer<QTcpSocket> guard(socket);
    // The hosted document database, identity service and file store compress their JSON when asked.
    const QString service = in.segments.value(0);
    const bool gzip = (service == u"v1" || service == u"v0") && wantsGzip(in);
    const auto answer = [this, guard, seq, gzip](const Reply& reply) {
        // The status is written even if the client has gone. The index is checked because the
        // entry may have been trimmed or cleared meanwhile; a dropped reply is recorded as 0.
        if (const qint64 i = seq - logBase; i >= 0 && i < log.size()) log[i].status = reply.drop ? 0 : reply.status;
        if (!guard || !guard->isOpen()) return;
        if (reply.drop) guard->abort();
        else writeReply(guard, reply, gzip && reply.contentType.startsWith("application/json"));
    };
    if (!hit) {
        answer(route(in));
        return;
    }
    const Fault fault = *hit;
    // Captures copies, since a delayed call runs after onRequest has returned. With passThrough
    // the request is really handled, so its changes to the state stand even when dropReply then
    // withholds the answer.
    const auto handle = [this, in, fault]() {
        if (!fault.passThrough) return faultReply(fault);
        Reply r = route(in);
        if (fault.dropReply) r.drop = true;
        return r;
    };
    if (fault.delayMs <= 0) {
        answer(handle());
        return;
    }
    // With q as context, a pending answer is cancelled when the emulator is destroyed, which keeps
    // the captured `this` valid. Routing happens after the delay and so sees the state of that
    // moment.
    QTimer::singleShot(fault.delayMs, q, [handle, answer]() { answer(handle()); });
}

// Picks the handler by the shape of the decoded path alone; the HTTP method is not looked at here.
// Paths that fit no shape, including other "v1" ones, get the not-found page.
Reply Emulator::Impl::route(const Incoming& in)
{
    const QStringList& s = in.segments;
    if (s.size() >= 2 && s[0] == u"v1") {
        // "accounts:" has 9 characters, so "accounts:signUp" passes "signUp" on as the action.
        if (s.size() == 2 && s[1].startsWith(u"accounts:")) return identity(in, s[1].mid(9));
        if (s.size() == 2 && s[1] == u"token") return secureToken(in);
        if (s[1] == u"projects") return firestore(in);
    }
    if (s.size() >= 3 && s[0] == u"v0" && s[1] == u"b") return storage(in);
    if (!s.isEmpty() && s[0] == u"notify") return notifyServer(in);
    if (s.size() == 1 && s[0] == u"sms") return smsGateway(in);
    if (!s.isEmpty() && s[0] == u"geo") return geoService(in);
    if (!s.isEmpty() && s[0] == u"tiles") return tileService(in);
    if (!s.isEmpty() && s[0] == u"share-loc") return sharePage(in);
    return notFoundPage(in.rawPath);
}

}  // namespace emu
