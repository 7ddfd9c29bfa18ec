/*
 * Turns the text of the .env asset into a process-wide table of settings. load reads and decodes
 * the file, loadText clears the table and refills it from parse, and value and get look keys up in
 * it. parse touches no shared state: it goes line by line, strips comments and quotes, and expands
 * references from the definitions above. Lookups throw while no load has succeeded, so loading
 * must come first.
 */
#include "core/app_config.h"

#include "core/assets.h"
#include "core/errors.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace {

struct Store {
    QHash<QString, QString> values;
    bool initialized = false;
};

// The static is created at first use, so the store does not depend on the initialisation order of
// other globals.
Store& store()
{
    static Store s;
    return s;
}

// Unicode White_Space, plus the byte-order mark.
bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680) return true;
    if (u >= 0x2000 && u <= 0x200A) return true;
    return u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimmed(const QString& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isTrimmed(s[from])) ++from;
    while (to > from && isTrimmed(s[to - 1])) --to;
    return s.mid(from, to - from);
}

bool isNameStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9'); }

// Cuts the line at the first "#" that no quote character follows.
QString withoutComment(const QString& line)
{
    // A # before the last quote may belong to a quoted value, so the search starts behind that
    // quote: in A="x#y" # note the cut falls before the second #.
    const qsizetype lastQuote = std::max(line.lastIndexOf(u'\''), line.lastIndexOf(u'"'));
    const qsizetype hash = line.indexOf(u'#', lastQuote + 1);
    return hash >= 0 ? line.left(hash) : line;
}

// $NAME / ${NAME} (either brace optional) replaced by earlier definitions; \$ stays literal.
QString expand(const QString& value, const QHash<QString, QString>& defined)
{
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        // An escaped dollar is read as a whole reference too, so that its name is copied instead
        // of replaced; the final replace drops the backslash.
        const bool escaped = value[i] == u'\\' && i + 1 < n && value[i + 1] == u'$';
        const qsizetype dollar = escaped ? i + 1 : i;
        if (value[dollar] != u'$') {
            out += value[i++];
            continue;
        }
        qsizetype j = dollar + 1;
        if (j < n && value[j] == u'{') ++j;
        if (j >= n || !isNameStart(value[j])) {
            // Not a reference: keep the characters and go on after the "$".
            out += value.mid(i, dollar + 1 - i);
            i = dollar + 1;
            continue;
        }
        const qsizetype nameStart = j;
        while (j < n && isNameChar(value[j])) ++j;
        const QString name = value.mid(nameStart, j - nameStart);
        if (j < n && value[j] == u'}') ++j;
        // With B=1 defined, a$B and a${B} both become a1; an unknown name becomes nothing.
        if (escaped) out += value.mid(i, j - i);
        else out += defined.value(name);
        i = j;
    }
    out.replace(QStringLiteral("\\$"), QStringLiteral("$"));
    return out;
}

} // namespace

std::vector<std::pair<QString, QString>> AppConfig::parse(const QString& text)
{
    std::vector<std::pair<QString, QString>> out;
    QHash<QString, QString> defined;
    const QStringList lines = text.split(u'\n');
    for (const QString& rawLine : lines) {
        // Trimming also removes the carriage return that a Windows line end leaves after the
        // split.
        const QString line = trimmed(withoutComment(rawLine));
        const qsizetype eq = line.indexOf(u'=');
        if (line.isEmpty() || eq < 0) continue;

        QString key = line.left(eq);
        if (key.startsWith(QLatin1String("export"))) {
            key.remove(0, 6);
            if (!key.isEmpty() && isTrimmed(key[0])) key.remove(0, 1);
        }
        key = trimmed(key);
        if (key.isEmpty()) continue;

        const QString raw = trimmed(line.mid(eq + 1));
        QString value;
        const QChar quote = raw.isEmpty() ? QChar() : raw[0];
        qsizetype close = -1;
        if (quote == u'\'' || quote == u'"') {
            // The search starts at 2, so at least one character lies between the quotes; the empty
            // pair has its own branch below. Text after the closing quote is dropped.
            for (qsizetype k = 2; k < raw.size(); ++k) {
                if (raw[k] == quote && raw[k - 1] != u'\\') {
                    close = k;
                    break;
                }
            }
        }
        if (close > 0) {
            value = raw.mid(1, close - 1);
            if (quote == u'\'') {
                value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
            } else {
                value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                // Expansion runs after the \n step, so a backslash-n inside an inserted value is
                // not turned into a line break.
                value = expand(value, defined);
            }
        } else if (raw == QLatin1String("''") || raw == QLatin1String("\"\"")) {
            // Two quotes with nothing between them: the empty text.
        } else {
            // A quote inside the comment keeps withoutComment from finding the #: for A=1 # don't,
            // raw is still 1 # don't and becomes 1 here. An opening quote without a partner also
            // lands here and stays in the value.
            const qsizetype hash = raw.indexOf(u'#');
            value = expand(trimmed(hash >= 0 ? raw.left(hash) : raw), defined);
        }

        if (defined.contains(key)) continue; // the first definition wins
        // A key enters the table after its own value is expanded, so A=$A yields an empty value.
        defined.insert(key, value);
        out.emplace_back(key, value);
    }
    return out;
}

void AppConfig::loadText(const QString& text)
{
    // The check comes before the clear, so an empty text leaves an earlier configuration in place.
    if (text.isEmpty()) throw AppException(QStringLiteral("empty file"));
    auto& s = store();
    s.values.clear();
    s.initialized = false;
    for (auto& [key, value] : parse(text)) s.values.insert(key, value);
    // Set last, so a parse that throws leaves the store uninitialised. A text of comments alone
    // still counts as loaded, with no values.
    s.initialized = true;
}

void AppConfig::load()
{
    QFile file(Assets::path(QStringLiteral(".env")));
    if (!file.exists()) throw AppException(QStringLiteral("file not found"));
    if (!file.open(QIODevice::ReadOnly)) throw AppException(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw AppException(file.errorString());
    // A byte-order mark is a character of the text (trimmed from the first line), so a file
    // holding only one is not empty.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    loadText(decode(bytes));
}

std::optional<QString> AppConfig::value(const QString& key)
{
    const auto& s = store();
    if (!s.initialized) throw AppException(QStringLiteral("AppConfig is not initialized"));
    const auto it = s.values.constFind(key);
    if (it == s.values.constEnd()) return std::nullopt;
    return *it;
}

// An absent key and a blank value look the same here; value tells them apart.
QString AppConfig::get(const QString& key) { return trimmed(value(key).value_or(QString())); }

bool AppConfig::isInitialized() { return store().initialized; }

void AppConfig::resetForTesting()
{
    store().values.clear();
    store().initialized = false;
}
