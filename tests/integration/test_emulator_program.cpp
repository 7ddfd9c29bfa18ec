// The program miravonte-emulator: its side services' secrets given through the environment, so
// that no command line (readable by every local user) carries them.

#include "core/http.h"
#include "services/location_share_service.h"
#include "test_support.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class EmulatorProgram : public ::testing::Test {
protected:
    // Asks the program to end and waits up to 10 seconds before killing it, so that a failed
    // assertion leaves no emulator running behind the test.
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) process.kill();
        }
    }

    // Starts the program with these variables and arguments; its base address, or "".
    QString start(const QStringList& variables, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first '=' only, so a value may itself contain '='. "A=b=c" sets A to
        // "b=c".
        for (const QString& v : variables) env.insert(v.section('=', 0, 0), v.section('=', 1));
        process.setProcessEnvironment(env);
        // Port 0 lets the system pick a free port, so the real address has to be read from the
        // program's output. The caller's arguments come after the fixed ones.
        process.start(QStringLiteral(MIRAVONTE_BIN_DIR "/miravonte-emulator"),
                      QStringList{"--port", "0", "--seed", "", "--drivers-client", "off"} + arguments);
        if (!process.waitForStarted(10000)) return {};
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(20000)) out += process.readAllStandardOutput();
        // The address ends at the first white space. Output without this phrase gives "", which
        // the tests treat as a failed start.
        const auto m = QRegularExpression("listening on (http://\\S+)").match(QString::fromUtf8(out));
        return m.hasMatch() ? m.captured(1) : QString();
    }
    // The JSON body stays the same for both services, so a differing status comes from the header
    // or the address.
    int post(const QString& url, const QByteArray& header, const QByteArray& value)
    {
        return waitFor(Http::send("POST", QUrl(url), HttpHeaders{{"Content-Type", "application/json"}, {header, value}},
                                    R"({"to": "1", "body": "t"})"))
            .status;
    }
    // A link signed with `secret`: 404 when the signature holds (no request carries it), 403 otherwise.
    int shareStatus(const QString& base, const QString& secret)
    {
        // The time lies 900 seconds ahead, so a link cannot run out during the test and a 403
        // points to the signature.
        const QString token = LocationShareService::buildToken("bk1", "CB1", QDateTime::currentDateTime().addSecs(900), secret,
                                                               "0a1b2c3d");
        return waitFor(Http::send("GET", QUrl(base + "/share-loc/" + token), {}, {})).status;
    }
    // Linux keeps a process's arguments under /proc, separated by NUL bytes.
    QString commandLine() const
    {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QProcess process;
};

TEST_F(EmulatorProgram, TakesItsSecretsFromTheEnvironment)
{
    const QString base = start({"MIRAVONTE_EMULATOR_NOTIFY_SECRET=env-notify", "MIRAVONTE_EMULATOR_SMS_KEY=env-sms",
                                "MIRAVONTE_EMULATOR_SHARE_SECRET=env-share"});
    ASSERT_FALSE(base.isEmpty()) << process.readAllStandardError().toStdString();
    // The three secrets share the prefix "env-", so one search covers them all.
    EXPECT_FALSE(commandLine().contains("env-"));

    EXPECT_EQ(post(base + "/notify/notify-driver", "x-api-secret", "env-notify"), 200);
    // The refusal matters as much as the 200 above: it shows that the secret is really compared.
    EXPECT_EQ(post(base + "/notify/notify-driver", "x-api-secret", "demo-notify-secret"), 401);
    EXPECT_EQ(post(base + "/sms", "Authorization", "Bearer env-sms"), 200);
    EXPECT_EQ(post(base + "/sms", "Authorization", "Bearer demo-sms-key"), 401);
    // Here 404 is the good result: the signature passed and the lookup went on to find no request.
    EXPECT_EQ(shareStatus(base, "env-share"), 404);
    EXPECT_EQ(shareStatus(base, "demo-share-secret"), 403);
}

TEST_F(EmulatorProgram, AnOptionOnTheCommandLineStillWins)
{
    // The key is given both ways with different values, so the two posts show which one is in
    // force. The option replaces the variable's value and does not add a second valid key.
    const QString base = start({"MIRAVONTE_EMULATOR_SMS_KEY=env-sms"}, {"--sms-key", "cli-sms"});
    ASSERT_FALSE(base.isEmpty()) << process.readAllStandardError().toStdString();
    EXPECT_EQ(post(base + "/sms", "Authorization", "Bearer cli-sms"), 200);
    EXPECT_EQ(post(base + "/sms", "Authorization", "Bearer env-sms"), 401);
}

} // namespace
