// The sign-in page against the emulator: refusals, blank input, trimming, the password eye.

#include "ui_support.h"

#include "modules/auth/login_screen.h"
#include "widgets/progress_ring.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Drives the sign-in page through its named widgets. They are looked up afresh on each call, so no
// pointer is kept across a change of page.
class LoginScreenTest : public UiTest {
protected:
    QLineEdit* email() { return find<QLineEdit>(QStringLiteral("loginEmail")); }
    QLineEdit* password() { return find<QLineEdit>(QStringLiteral("loginPassword")); }
    BusyButton* button() { return find<BusyButton>(QStringLiteral("loginButton")); }
    QLabel* error() { return find<QLabel>(QStringLiteral("loginError")); }

    // Clears both fields first, so nothing is left from an earlier case. An empty string types
    // nothing and leaves its field empty.
    void type(const QString& mail, const QString& pass)
    {
        email()->clear();
        password()->clear();
        QTest::keyClicks(email(), mail);
        QTest::keyClicks(password(), pass);
    }
    // Clicks "Sign in" and waits for the attempt to end (button usable again, or page left).
    void submit()
    {
        click(button());
        QPointer<QWidget> page = router().currentPage();
        // The order of the tests matters: once the page is gone or the route has changed there may
        // be no button to find, and the earlier conditions stop the evaluation before it is used.
        waitUntil([&] { return !page || router().currentRoute() != QLatin1String("/") || button()->isEnabled(); });
    }
};

TEST_F(LoginScreenTest, StartsOnTheSignInPageWithTheHintAndNoError)
{
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/"));
    ASSERT_NE(email(), nullptr);
    EXPECT_EQ(email()->placeholderText(), DeploymentSettings::instance().loginHint);
    EXPECT_EQ(password()->placeholderText(), QStringLiteral("••••••••"));
    EXPECT_FALSE(error()->isVisible());
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(LoginScreenTest, RefusalsShowTheirOwnMessagesAndStayOnThePage)
{
    // Three accounts that fail at different points: one is disabled, one has no record in
    // "admins", and one has a record that lacks the active flag.
    emulator().addUser(QStringLiteral("gone@miravonte.in"), QStringLiteral("demo1234"), true);
    emulator().addUser(QStringLiteral("nodoc@miravonte.in"), QStringLiteral("demo1234"), false, QStringLiteral("nodoc1"));
    emulator().addUser(QStringLiteral("noactive@miravonte.in"), QStringLiteral("demo1234"), false, QStringLiteral("noact1"));
    // Only a name and a role are stored. The missing flag has to count as deactivated, not as
    // active.
    emulator().putDocument(QStringLiteral("admins"), QStringLiteral("noact1"),
                           QJsonObject{{"name", typedString(QStringLiteral("No Flag"))},
                                       {"role", typedString(QStringLiteral("manager"))}});
    struct Case {
        QString email, password, message;
    };
    // The first three refusals come from the sign-in itself and show its code as it is. In the
    // last three the password is accepted and the admin record decides.
    const Case cases[] = {
        {QStringLiteral("nobody@miravonte.in"), QStringLiteral("demo1234"), QStringLiteral("EMAIL_NOT_FOUND")},
        {QStringLiteral("admin@miravonte.in"), QStringLiteral("wrong-pass"), QStringLiteral("INVALID_PASSWORD")},
        {QStringLiteral("gone@miravonte.in"), QStringLiteral("demo1234"), QStringLiteral("USER_DISABLED")},
        {QStringLiteral("nodoc@miravonte.in"), QStringLiteral("demo1234"), QStringLiteral("Account not found in admin records.")},
        {QStringLiteral("deepak.nair@miravonte.in"), QStringLiteral("demo1234"), QStringLiteral("This account has been deactivated.")},
        {QStringLiteral("noactive@miravonte.in"), QStringLiteral("demo1234"), QStringLiteral("This account has been deactivated.")},
    };
    // All the cases run on the same page, so each one also shows that the form can be used again
    // after a refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        type(c.email, c.password);
        submit();
        EXPECT_EQ(router().currentRoute(), QStringLiteral("/"));
        EXPECT_TRUE(error()->isVisible());
        EXPECT_EQ(error()->text(), c.message);
        EXPECT_TRUE(button()->isEnabled());
        // Holds even where the password was right: a refused record must not leave an admin signed
        // in.
        EXPECT_EQ(auth().currentAdmin(), nullptr);
    }
}

TEST_F(LoginScreenTest, RefusalWithoutMessageShowsTheFallbackText)
{
    // The reply is an error with a code but no message, so there is no text to take from it.
    emulator().setFault(QStringLiteral("/v1/accounts:signInWithPassword"), {400, 0, QByteArray(R"({"error":{"code":400}})")});
    type(QStringLiteral("admin@miravonte.in"), QStringLiteral("demo1234"));
    submit();
    EXPECT_EQ(error()->text(), QStringLiteral("Login failed"));
}

TEST_F(LoginScreenTest, BlankInputAsksForBothAndSendsNothing)
{
    // Each field is tried empty and then with spaces only, so the check has to look at the trimmed
    // text.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("demo1234")},
        {QStringLiteral("admin@miravonte.in"), QString()},
        {QStringLiteral("   "), QStringLiteral("demo1234")},
        {QStringLiteral("admin@miravonte.in"), QStringLiteral("    ")},
    };
    for (const auto& [mail, pass] : cases) {
        SCOPED_TRACE((mail + u'|' + pass).toStdString());
        // Cleared for each case, so the list read at the end holds only what this case sent.
        emulator().clearRequests();
        type(mail, pass);
        click(button());
        EXPECT_EQ(error()->text(), QStringLiteral("Please enter email and password."));
        EXPECT_TRUE(error()->isVisible());
        EXPECT_TRUE(button()->isEnabled()) << "loading stays off";
        // Gives a request time to reach the emulator. Without the wait an empty list could just
        // mean that it was read too early.
        QTest::qWait(50);
        EXPECT_TRUE(emulator().requests().isEmpty());
    }
}

TEST_F(LoginScreenTest, SendsTrimmedCredentialsAndLandsOnTheDashboard)
{
    // Both fields carry outer spaces, and the password is trimmed as well: " demo1234 " is sent as
    // "demo1234".
    type(QStringLiteral("  admin@miravonte.in "), QStringLiteral(" demo1234 "));
    click(button());
    // Checked right after the click, before the wait below lets the attempt finish. The ring takes
    // the place of the button's text meanwhile.
    EXPECT_FALSE(button()->isEnabled()) << "disabled while signing in";
    EXPECT_TRUE(button()->ring()->isVisible());
    EXPECT_TRUE(button()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return router().currentRoute() == QLatin1String("/dashboard"); }));

    const auto sent = requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/accounts:signInWithPassword"));
    // Exactly one request, so a click starts a single attempt.
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    EXPECT_EQ(body["email"].toString(), QStringLiteral("admin@miravonte.in"));
    EXPECT_EQ(body["password"].toString(), QStringLiteral("demo1234"));
    ASSERT_NE(auth().currentAdmin(), nullptr);
    EXPECT_EQ(auth().currentAdmin()->name, QStringLiteral("Ananya Rao"));
}

TEST_F(LoginScreenTest, EnterInEitherFieldSignsIn)
{
    type(QStringLiteral("admin@miravonte.in"), QString());
    // Return is pressed with the password still empty, so the message shows that the key started
    // an attempt without any request being needed.
    QTest::keyClick(email(), Qt::Key_Return);
    EXPECT_EQ(error()->text(), QStringLiteral("Please enter email and password."));

    // Only the password is typed, as the failed attempt leaves the email in its field.
    QTest::keyClicks(password(), QStringLiteral("demo1234"));
    QTest::keyClick(password(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return router().currentRoute() == QLatin1String("/dashboard"); }));
}

TEST_F(LoginScreenTest, ErrorClearsWhenANewAttemptStarts)
{
    type(QStringLiteral("admin@miravonte.in"), QString());
    click(button());
    ASSERT_TRUE(error()->isVisible());
    type(QStringLiteral("admin@miravonte.in"), QStringLiteral("demo1234"));
    click(button());
    // The old message has to go when the attempt starts, not when it succeeds, so this is checked
    // before waiting for the dashboard.
    EXPECT_FALSE(error()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return router().currentRoute() == QLatin1String("/dashboard"); }));
}

TEST_F(LoginScreenTest, EyeFlipsThePasswordMask)
{
    auto* eye = find<QToolButton>(QStringLiteral("loginEye"));
    ASSERT_NE(eye, nullptr);
    QAction* action = eye->defaultAction();
    ASSERT_NE(action, nullptr);
    QTest::keyClicks(password(), QStringLiteral("secret"));

    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    // The action's data holds the name of the icon, which is compared here because the drawn
    // picture is hard to check.
    EXPECT_EQ(action->data().toString(), QStringLiteral("visibility")) << "open eye while hidden";
    click(eye);
    EXPECT_EQ(password()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(action->data().toString(), QStringLiteral("visibility_off")) << "crossed eye while shown";
    click(eye);
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    // Both flips change only how the text is displayed, not the text itself.
    EXPECT_EQ(password()->text(), QStringLiteral("secret"));
}

} // namespace
