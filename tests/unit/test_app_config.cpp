/*
 * Checks how the text of an .env file is split into keys and values, and how AppConfig loads such
 * a file and answers lookups. The parser is tested alone through a parameter table, one text and
 * its expected pairs per case. The loading tests write a real file into a temporary directory to
 * which Assets is pointed, then call load and read the values back. AppConfig keeps its values in
 * state shared by the whole process, so the fixture resets it before and after each test.
 */
#include "core/app_config.h"
#include "core/assets.h"
#include "core/errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Pairs = std::vector<std::pair<QString, QString>>;

struct ParseCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    QString text;
    Pairs expected;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Parses)
{
    // Pairs are compared as a list, so the order of the keys in the text matters as well as their
    // values.
    EXPECT_EQ(AppConfig::parse(GetParam().text), GetParam().expected);
}

static QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// References see only keys defined above them: in "A=[$C]" followed by "C=1", A becomes "[]".
// Inserted text is not expanded again, and single quotes prevent expansion altogether. A key given
// twice yields one pair with the first value. The string literals around the byte order mark and
// the wide blanks are split on purpose, because a following A or B would otherwise be read as
// another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(EnvFile, ParseTable,
    ::testing::Values(
        ParseCase{"BlanksAroundEquals", s("  KEY  =  value  "), {{"KEY", "value"}}},
        ParseCase{"ExportPrefix", s("export KEY=v\nexport\tOTHER=w"), {{"KEY", "v"}, {"OTHER", "w"}}},
        ParseCase{"InnerBlanksAndEqualsInValue", s("MY KEY=b=c"), {{"MY KEY", "b=c"}}},
        ParseCase{"UnquotedEndsAtHash", s("A=abc#def\nB=abc #def\nC=x#y'z"), {{"A", "abc"}, {"B", "abc"}, {"C", "x"}}},
        ParseCase{"HashInsideQuotes", s("A=\"abc # def\"\nB='x#y' # comment"), {{"A", "abc # def"}, {"B", "x#y"}}},
        ParseCase{"CommentWithQuoteAfterClosingQuote", s("A=\"v\" # it's"), {{"A", "v"}}},
        ParseCase{"TextAfterClosingQuoteDropped", s("A=\"v\"trailing"), {{"A", "v"}}},
        ParseCase{"UnclosedQuoteIsUnquoted", s("A=\"abc"), {{"A", "\"abc"}}},
        ParseCase{"SingleQuotesDoNotExpand", s("B=1\nA='$B \\n'"), {{"B", "1"}, {"A", "$B \\n"}}},
        ParseCase{"ExpansionInDoubleQuotesAndUnquoted", s("B=1\nA=\"x$B\"\nC=${B}y"),
            {{"B", "1"}, {"A", "x1"}, {"C", "1y"}}},
        ParseCase{"LoneBraces", s("B=1\nA=${B-\nC=$B}-"), {{"B", "1"}, {"A", "1-"}, {"C", "1-"}}},
        ParseCase{"LaterDefinitionDoesNotCount", s("A=[$C]\nC=1"), {{"A", "[]"}, {"C", "1"}}},
        ParseCase{"BackslashKeepsReference", s("B=1\nA=\\$B\nC=\"\\${B}\"\nD=5\\$"),
            {{"B", "1"}, {"A", "$B"}, {"C", "${B}"}, {"D", "5$"}}},
        ParseCase{"DollarWithoutName", s("A=$ 1 $5"), {{"A", "$ 1 $5"}}},
        ParseCase{"ReplacedTextNotRescanned", s("D=d\nC='$D'\nB=$C"), {{"D", "d"}, {"C", "$D"}, {"B", "$D"}}},
        ParseCase{"EscapedQuotes", s("A=\"say \\\"hi\\\"\"\nB='it\\'s'"), {{"A", "say \"hi\""}, {"B", "it's"}}},
        ParseCase{"NewlineEscapeInDoubleQuotes", s("A=\"a\\nb\""), {{"A", "a\nb"}}},
        ParseCase{"FirstDefinitionWins", s("A=1\nA=2\nB=$A"), {{"A", "1"}, {"B", "1"}}},
        ParseCase{"EmptyValues", s("A=\nB=\"\"\nC=''\nD= # none"), {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}}},
        ParseCase{"SkippedLines", s("no equals\n=value\n   \n# A=1\nexport =x\nK=v"), {{"K", "v"}}},
        ParseCase{"HashLineWithQuoteIsAKey", s("#A='x'"), {{"#A", "x"}}},
        ParseCase{"CrLf", s("A=1\r\nB=\"2\"\r\n"), {{"A", "1"}, {"B", "2"}}},
        ParseCase{"ByteOrderMarkAndUnicodeBlanks", s("\xEF\xBB\xBF" "A=1\n\xC2\xA0" "B\xE2\x80\x83=\xE3\x80\x80v\xC2\xA0"),
            {{"A", "1"}, {"B", "v"}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class AppConfigLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppConfig::resetForTesting();
        ASSERT_TRUE(dir.isValid());
        // Must come before a test writes or loads, since both writeEnv and load find the file
        // through Assets.
        Assets::setDirectory(dir.path());
    }
    void TearDown() override { AppConfig::resetForTesting(); }
    void writeEnv(const QByteArray& bytes)
    {
        // Opening for writing empties the file, so a second call in one test replaces the first
        // content. The file is closed when f goes out of scope, so the bytes are on disk before
        // load runs.
        QFile f(Assets::path(QStringLiteral(".env")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QString failureOf(void (*fn)())
    {
        try {
            fn();
        } catch (const AppException& e) {
            return e.text();
        }
        // An empty result means that nothing was thrown, which lets a test use it to expect
        // success too.
        return {};
    }
    QTemporaryDir dir;
};

TEST_F(AppConfigLoad, MissingOrEmptyFileFails)
{
    EXPECT_EQ(failureOf(&AppConfig::load), "file not found");
    writeEnv("");
    EXPECT_EQ(failureOf(&AppConfig::load), "empty file");
    // Neither failed load leaves the configuration marked as ready, and a lookup in that state
    // throws instead of returning an absent value.
    EXPECT_FALSE(AppConfig::isInitialized());
    EXPECT_THROW(AppConfig::value(QStringLiteral("A")), AppException);
}

TEST_F(AppConfigLoad, ReadsValuesTrimmedAndAbsentAsEmpty)
{
    writeEnv("SMS_API_KEY=\"  key  \"\nWS_SERVER_URL=http://x:1\n");
    AppConfig::load();
    ASSERT_TRUE(AppConfig::isInitialized());
    // Quotes keep the blanks around the key. value returns them as stored, while get trims them
    // and turns an absent key into an empty text.
    EXPECT_EQ(AppConfig::value(QStringLiteral("SMS_API_KEY")), QStringLiteral("  key  "));
    EXPECT_EQ(AppConfig::get(QStringLiteral("SMS_API_KEY")), "key");
    EXPECT_EQ(AppConfig::get(QStringLiteral("WS_SERVER_URL")), "http://x:1");
    EXPECT_EQ(AppConfig::value(QStringLiteral("SHARE_BASE_URL")), std::nullopt);
    EXPECT_EQ(AppConfig::get(QStringLiteral("SHARE_BASE_URL")), "");
}

TEST_F(AppConfigLoad, FileOfOnlyAByteOrderMarkLoadsEmpty)
{
    // Gives A a value first, so its absence afterwards proves that load replaced the old content
    // rather than adding to it.
    AppConfig::loadText(QStringLiteral("A=1"));
    // The mark is three bytes long, so the file does not count as empty although it holds no text.
    writeEnv("\xEF\xBB\xBF");
    EXPECT_EQ(failureOf(&AppConfig::load), "");
    EXPECT_TRUE(AppConfig::isInitialized());
    EXPECT_EQ(AppConfig::value(QStringLiteral("A")), std::nullopt);
    writeEnv("\xEF\xBB\xBF" "SMS_API_KEY=k\n");
    AppConfig::load();
    EXPECT_EQ(AppConfig::get(QStringLiteral("SMS_API_KEY")), "k") << "the mark is not part of the first key";
}

TEST_F(AppConfigLoad, CommentOnlyFileLoadsEmptyAndReloadClears)
{
    AppConfig::loadText(QStringLiteral("A=1"));
    writeEnv("# only comments\n\n");
    AppConfig::load();
    EXPECT_TRUE(AppConfig::isInitialized());
    EXPECT_EQ(AppConfig::value(QStringLiteral("A")), std::nullopt);
}

TEST_F(AppConfigLoad, ShippedFileHoldsNoValues)
{
    // Replaces the temporary directory set by the fixture. The macro must expand to a string
    // literal, as it is joined to "/assets" at compile time.
    Assets::setDirectory(QStringLiteral(MIRAVONTE_SOURCE_DIR "/assets"));
    AppConfig::load();
    QFile f(Assets::path(QStringLiteral(".env")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Stricter than the lookups below: get returns an empty text for an absent key as well as for
    // an empty one, while this demands that the file defines no key at all.
    EXPECT_TRUE(AppConfig::parse(QString::fromUtf8(f.readAll())).empty());
    for (const char* key : {"WS_SERVER_URL", "WS_API_SECRET", "SMS_GATEWAY_URL", "SMS_API_KEY", "SHARE_BASE_URL",
             "LOCATION_SHARE_SECRET"})
        EXPECT_EQ(AppConfig::get(QString::fromLatin1(key)), "") << key;
}
