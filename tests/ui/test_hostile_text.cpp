// Hostile stored text on every page of the super admin (markup; a long value with a
// right-to-left override and a NUL), and the text helpers that keep it plain.

#include "hostile_text.h"

namespace {

using hostile::HostileTextTest;

TEST(ShownText, CutsLongTextAndClosesOffBidiControls)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("Ananya Rao"), QStringLiteral("Ananya Rao")},
        {QStringLiteral("<b>X</b>"), QStringLiteral("<b>X</b>")},
        {QString(1000, u'a'), QString(1000, u'a')},
        {QString(1001, u'a'), QString(1000, u'a') + QChar(0x2026)},
        // A surrogate pair is never split.
        {QString(999, u'a') + emoji, QString(999, u'a') + QChar(0x2026)},
        {QStringLiteral("\u202Eevil"), QStringLiteral("\u2068\u202Eevil\u2069")},
        {QStringLiteral("a\u2066b"), QStringLiteral("\u2068a\u2066b\u2069")},
    };
    for (const Case& c : cases) EXPECT_EQ(shownText(c.in), c.out) << c.in.left(20).toStdString();

    // Tooltips: plain text stays as it is; text Qt would take for markup is escaped.
    EXPECT_EQ(plainToolTip(QStringLiteral("Edit")), "Edit");
    const QString tip = plainToolTip(QStringLiteral("<b>X</b> & co"));
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), "<b>X</b> & co");

    std::unique_ptr<QLabel> label(plainLabel(QStringLiteral("<b>X</b>")));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>X</b>");
}

TEST_P(HostileTextTest, SuperAdminPages) { sweep(QStringLiteral("admin@miravonte.in")); }

INSTANTIATE_TEST_SUITE_P(Values, HostileTextTest, ::testing::Values<std::size_t>(0, 3), hostile::valueName);

} // namespace
