// The program pelomar, started offscreen from a copy of the bundle: the window, the entry
// arguments, the exit codes, and the real application's first screen.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the built program as a child process and judges it by what it leaves behind: exit status,
// standard error and two report files. Each program test builds a temporary bundle, taking the
// binaries from copyProgram and adding the data/ its case needs, so the real bundle is not
// changed. runProgram then sets the environment, waits and gathers the results in a ProgramRun.
// The last test starts no pelomar; it runs the build's asset script several times on one folder to
// see which files a rebuild replaces.
const QString kBundle = QStringLiteral(MIRAVONTE_BUNDLE_DIR);

// QFile::copy refuses to overwrite, so an existing target is removed first, and missing parent
// folders are made. The results of those two steps are not checked because a failure there makes
// the copy itself fail. The permissions are set again on the copy, since the program must stay
// executable.
bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

bool copyTree(const QString& from, const QString& to)
{
    // Hidden is needed for data/assets/.env, whose name begins with a dot; without it the copy
    // would lack that file. Empty folders are not carried over, as only files are listed.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!copyFile(file, QDir(to).filePath(QDir(from).relativeFilePath(file)))) return false;
    }
    return true;
}

// The program and the engine libraries, without data/.
bool copyProgram(const QString& target)
{
    for (const char* name : {"pelomar", "libpelomar_engine.so", "libpelomar_updater_plugin.so",
                             "libpelomar_url_launcher_plugin.so"})
        if (!copyFile(QDir(kBundle).filePath(name), QDir(target).filePath(name))) return false;
    return true;
}

// A file that cannot be opened gives an empty list, the same as an empty file. SkipEmptyParts
// removes the piece after the last newline; an empty argument still counts, because its line is
// "arg " and not blank.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The defaults describe a failed run. An empty window or app list can also mean that the report
// was not written at all.
struct ProgramRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString errors;
    QStringList window;  // the window report: title, frame, visible widgets
    QStringList app;     // what the stand-in application was given
};

ProgramRun runProgram(const QString& dir, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Needs no display. Nobody closes the window in such a run either, so the program has to end
    // by itself before the wait below gives up after 60 seconds.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("PELOMAR_EXIT_AFTER_FIRST_FRAME_MS", "100");
    // Both reports go into the bundle copy, so runs in different folders cannot read each other's
    // results.
    environment.insert("PELOMAR_WIDGET_REPORT", QDir(dir).filePath("window.txt"));
    environment.insert("PELOMAR_TEST_APP_REPORT", QDir(dir).filePath("app.txt"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());  // the bundle is found from the executable, not from here
    process.start(QDir(dir).filePath("pelomar"), arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(60000);
    // finished stays false after a timeout; the tests assert it before they look at the other
    // fields.
    if (!run.finished) process.kill();
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    run.window = readLines(QDir(dir).filePath("window.txt"));
    run.app = readLines(QDir(dir).filePath("app.txt"));
    return run;
}

}  // namespace

TEST(Program, ShowsTheApplicationAndEndsWithZeroWhenItsWindowCloses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(copyProgram(dir.path()));
    ASSERT_TRUE(copyFile(HOST_TEST_APP_PATH, dir.filePath("data/app.so")));
    QDir(dir.path()).mkpath("data/assets");

    // Options Qt knows ("-platform") are the application's too: Qt must not act on them.
    const QStringList arguments{"one", "zwei drei", QString::fromUtf8("\xC3\xBCn\xC3\xAF"), "", "-platform", "xcb"};
    const ProgramRun run = runProgram(dir.path(), arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    // The empty argument counts towards the six and is reported as "arg " with nothing behind it.
    QStringList expectedApp{"assets " + QDir(dir.path()).filePath("data/assets"), "argc 6"};
    for (const QString& argument : arguments) expectedApp << "arg " + argument;
    EXPECT_EQ(run.app, expectedApp) << run.app.join("|").toStdString();

    EXPECT_TRUE(run.window.contains("title pelomar")) << run.window.join('|').toStdString();
    // The same four figures that the Windows logic test expects at 96 DPI.
    EXPECT_TRUE(run.window.contains("frame 10 10 1280 720")) << run.window.join('|').toStdString();
    EXPECT_TRUE(run.window.contains("widget pelomarEngineView"));
    EXPECT_TRUE(run.window.contains("widget testAppLabel"));
}

TEST(Program, EndsWithOneWithoutTheApplicationLibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(copyProgram(dir.path()));
    // The asset folder is there, so the missing library is the one thing left to fail on.
    QDir(dir.path()).mkpath("data/assets");

    const ProgramRun run = runProgram(dir.path(), {});
    ASSERT_TRUE(run.finished);
    // Exit code 1 must come from an orderly end, not from a crash.
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("Failed to create view controller.")) << run.errors.toStdString();
    EXPECT_TRUE(run.window.isEmpty());  // no window was shown
}

TEST(Program, RealBundleShowsTheSignInScreenOnlyWithItsConfigurationFile)
{
    // Without the real library both runs below would fail for a reason that has nothing to do with
    // the configuration.
    ASSERT_TRUE(QFileInfo::exists(QDir(kBundle).filePath("data/app.so")));
    for (const bool withConfiguration : {true, false}) {
        SCOPED_TRACE(withConfiguration ? "with .env" : "without .env");
        QTemporaryDir dir;
        ASSERT_TRUE(copyProgram(dir.path()));
        ASSERT_TRUE(copyTree(QDir(kBundle).filePath("data"), dir.filePath("data")));
        // Asserting the removal makes sure the file was there before; otherwise the two rounds
        // would test the same bundle.
        if (!withConfiguration) ASSERT_TRUE(QFile::remove(dir.filePath("data/assets/.env")));
        else ASSERT_TRUE(QFileInfo::exists(dir.filePath("data/assets/.env")));

        const ProgramRun run = runProgram(dir.path(), {});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.window.contains("title pelomar"));
        // Both rounds have to end with 0: a missing .env does not stop the program, it only keeps
        // the loginScreen widget away.
        EXPECT_EQ(run.window.contains("widget loginScreen"), withConfiguration) << run.window.join('|').toStdString();
    }
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker keeps a missing file from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Bundle, ABuildCopiesTheConfigurationFileOnlyWhenTheBundleHasNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = QStringLiteral(MIRAVONTE_SOURCE_DIR "/assets");
    const QString assets = dir.filePath(QStringLiteral("data/assets"));
    const QString logo = assets + QStringLiteral("/images/miravonte_logo.png");
    // The build's asset step, as the bundle target runs it.
    const auto build = [&] {
        QProcess p;
        // CMake needs the -D definitions before -P, or the script would not see them.
        p.start(QStringLiteral(MIRAVONTE_CMAKE_COMMAND),
                {"-DSOURCE=" + source, "-DDESTINATION=" + assets, "-P", QStringLiteral(MIRAVONTE_SOURCE_DIR "/app/copy_assets.cmake")});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };

    ASSERT_TRUE(build());
    EXPECT_EQ(readAll(assets + "/.env"), readAll(source + "/.env"));
    EXPECT_EQ(readAll(logo), readAll(source + "/images/miravonte_logo.png"));

    // The deployment puts its keys in; a rebuild keeps them and still refreshes the other assets.
    QFile env(assets + "/.env");
    ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
    env.write("WS_API_SECRET=the deployment's own\n");
    env.close();
    // Deleting the logo makes the refresh visible: it can only be back if the second build copied
    // it.
    ASSERT_TRUE(QFile::remove(logo));
    ASSERT_TRUE(build());
    EXPECT_EQ(readAll(assets + "/.env"), "WS_API_SECRET=the deployment's own\n");
    EXPECT_EQ(readAll(logo), readAll(source + "/images/miravonte_logo.png"));

    // Without one, the next build brings the shipped file back.
    ASSERT_TRUE(QFile::remove(assets + "/.env"));
    ASSERT_TRUE(build());
    EXPECT_EQ(readAll(assets + "/.env"), readAll(source + "/.env"));
}
