// Shared list controls and form pieces.

#include "core/errors.h"
#include "core/number_input.h"
#include "core/theme.h"
#include "widgets/elided_label.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/list_page.h"
#include "widgets/progress_ring.h"
#include "widgets/row_list.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A number field drops typed characters it does not take, but keeps a paste whole, so the
// form's check names the field instead of the paste vanishing and the field saving as 0.
TEST(NumberKeys, TypedCharactersAreFilteredAndPastesKeptWhole)
{
    // A case either types or pastes: `typed` goes in key by key after `start`, `pasted` goes in at
    // once, and `after` is the text expected at the end. Typing "7a2" into a digits-only field
    // gives "72", while pasting "abc" behind "500" gives "500abc".
    const struct {
        const char *allowed, *start, *typed, *pasted, *after;
    } cases[] = {
        {"0-9", "", "7a2", "", "72"},
        {"0-9", "", "", "5 years", "5 years"},
        {"0-9", "", "", "₹1500", "₹1500"},
        {"0-9.,", "500", "x", "", "500"},
        {"0-9.,", "500", "", "abc", "500abc"},
        {"0-9.,", "", "", "1,500.5", "1,500.5"},
    };
    for (const auto& c : cases) {
        QLineEdit edit(QString::fromUtf8(c.start));
        // The field is the validator's parent, so the validator is deleted along with the field at
        // the end of each round.
        edit.setValidator(new NumberKeys(QString::fromLatin1(c.allowed), &edit));
        edit.setCursorPosition(edit.text().size());
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        // An empty `pasted` skips the paste, since the clipboard may still hold the text of an
        // earlier case.
        if (*c.pasted) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            edit.paste();
        }
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.after)) << c.typed << c.pasted;
    }
    // What a paste left in can be corrected key by key.
    QLineEdit edit;
    // The pasted "5 yr" holds characters outside 0-9, yet editing goes on: two Backspaces leave "5
    // ", typing "2x" adds just the 2, and Home then Delete removes the 5 and leaves " 2".
    edit.setValidator(new NumberKeys(QStringLiteral("0-9"), &edit));
    QApplication::clipboard()->setText(QStringLiteral("5 yr"));
    edit.paste();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "5 ");
    QTest::keyClicks(&edit, "2x");
    EXPECT_EQ(edit.text(), "5 2");
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), " 2");
}

TEST(StatusBadge, ColoursAndTextByTheExactStatusWord)
{
    // Amber is shared by "pending" and by the words the badge has no colours for.
    const QColor amberText(0xD9, 0x77, 0x06), amberFill(0xFE, 0xF3, 0xC7);
    struct Case {
        QString status, text;
        QColor textColor, fill;
    };
    // Matching is case-sensitive: "confirmed" is blue, but "Confirmed" falls back to amber
    // although both show the same text. The text is the status with its first letter raised and
    // the rest untouched, so "en_route" becomes "En_route"; an empty status shows a dash.
    const Case cases[] = {
        {"confirmed", "Confirmed", QColor(0x25, 0x63, 0xEB), QColor(0xDB, 0xEA, 0xFE)},
        {"completed", "Completed", QColor(0x05, 0x96, 0x69), QColor(0xD1, 0xFA, 0xE5)},
        {"cancelled", "Cancelled", QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xE2, 0xE2)},
        {"pending", "Pending", amberText, amberFill},
        {"Confirmed", "Confirmed", amberText, amberFill},
        {"en_route", "En_route", amberText, amberFill},
        {"x", "X", amberText, amberFill},
        {"", "—", amberText, amberFill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        StatusBadge badge(c.status);
        EXPECT_EQ(badge.text(), c.text);
        EXPECT_EQ(badge.textColor(), c.textColor);
        EXPECT_EQ(badge.fillColor(), c.fill);
    }
}

TEST(ElidedLabel, ALongNameEndsWithAnEllipsisAndKeepsItsWholeText)
{
    const QString name = QStringLiteral("Dr. Venkatanarasimharajuvaripeta Subrahmanya Chandrasekharan Iyer");
    ElidedLabel label(name);
    // A visible widget gets its resize event at once, a hidden one not until it is shown, so the
    // label is shown before the sizes below are tried.
    label.show();
    // The text's own width plus 4 px of slack is enough for the whole name, which proves that
    // nothing is cut without need.
    label.resize(label.fontMetrics().horizontalAdvance(name) + 4, 20);
    EXPECT_EQ(label.text(), name);
    label.resize(120, 20);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 120);
    // After the cut, text() returns the shortened form, so a caller that needs the real name must
    // read fullText(); the tooltip carries it too.
    EXPECT_EQ(label.fullText(), name);
    EXPECT_EQ(label.toolTip(), name);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

// A name followed by a tag in a row: a short name keeps the tag beside it, a long one is cut
// with an ellipsis so that the tag stays whole inside the row.
TEST(ElidedLabel, ANameBeforeATagIsCutAndTheTagStaysWhole)
{
    for (const QString& name : {QStringLiteral("Anand Kumar"),
                                QStringLiteral("Aaravindakshan Parameswaran Thiruvananthapuram Krishnamurthy Iyengar")}) {
        QWidget row;
        auto* h = new QHBoxLayout(&row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        QLabel* label = elidedTextLabel(name, 14, AppTheme::kDarkText, QFont::DemiBold);
        auto* tag = new Pill(QStringLiteral("DV101"), QColor(AppTheme::kSeed), QColor(AppTheme::kWhite));
        h->addWidget(label);
        h->addWidget(tag);
        // The stretch takes the width that the name and the tag leave over, so spare room ends up
        // behind the tag and not between the two.
        h->addStretch(1);
        row.resize(300, 30);
        row.show();
        // Pending layout work has to run before the geometry below is read.
        QCoreApplication::processEvents();
        // Whether a name fits depends on the font in use, so it is worked out here from the name's
        // width, the 8 px spacing and the tag's wanted width. The check below then works both
        // ways: a name that fits must be whole, one that does not must be cut.
        const bool fits = label->fontMetrics().horizontalAdvance(name) + 8 + tag->sizeHint().width() <= 300;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(label->text() == name, fits) << label->text().toStdString();
        if (!fits) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
        }
        // QRect::right() is the last column inside the rectangle, hence the + 1. A label at 0 that
        // is 100 px wide has right() 99, and its tag must start at 108.
        EXPECT_EQ(tag->geometry().left(), label->geometry().right() + 1 + 8);
        // Columns of the 300 px row run from 0 to 299.
        EXPECT_LE(tag->geometry().right(), 299);
        EXPECT_EQ(tag->width(), tag->sizeHint().width());
    }
}

TEST(TabChip, TapOnTheSelectedChipStillRunsItsActionAndKeepsItsLook)
{
    // The counter is captured by reference, so it is declared before the chip and outlives it.
    int taps = 0;
    TabChip chip(QStringLiteral("Fleet"), true, [&] { ++taps; });
    // mouseClick aims at the middle of the widget, so the chip first gets a real size.
    chip.resize(chip.sizeHint());
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
    EXPECT_TRUE(chip.isSelected());
}

TEST(ActionBtn, TapRunsTheActionAndTheColourFollowsTheCaller)
{
    int taps = 0;
    ActionBtn complete(QStringLiteral("Complete trip"), QColor(0x05, 0x96, 0x69), QStringLiteral("check"), [&] { ++taps; });
    // This button is never tapped; it is here to compare colour and width, so its action is empty.
    ActionBtn cancel(QStringLiteral("Cancel"), QColor(0xDC, 0x26, 0x26), QStringLiteral("close"), [] {});
    complete.resize(complete.sizeHint());
    complete.show();
    QTest::mouseClick(&complete, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(complete.color(), QColor(0x05, 0x96, 0x69));
    EXPECT_EQ(cancel.color(), QColor(0xDC, 0x26, 0x26));
    // The longer caption must ask for more room, which would fail if buttons had one fixed width.
    EXPECT_GT(complete.sizeHint().width(), cancel.sizeHint().width()) << "as wide as its content";
}

// A painted row draws its note button with a fill and then its actions: an action keeps its own
// light fill instead of the brush left in the painter.
TEST(ActionBtn, PaintedInARowIgnoresTheBrushLeftInThePainter)
{
    QImage image(120, 32, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // This stands for the note button's fill, left set when the action is painted.
    p.setBrush(QColor(0xFE, 0xF3, 0xC7));
    ActionBtn::paint(p, QRectF(0, 0, 120, 32), QStringLiteral("Cancel"), QColor(0xDC, 0x26, 0x26), QStringLiteral("close"),
                     QApplication::font(), false, false);
    p.end();
    // The sample lies 10 px from the right end at half height. The leftover amber is (254, 243,
    // 199), so it would pass the red and green limits and fail on blue, 199 against 230. The
    // action's full red would already fail on red, 220 against 240.
    const QColor inside = image.pixelColor(110, 16);
    EXPECT_GT(inside.red(), 240);
    EXPECT_GT(inside.green(), 230) << "not the note's amber";
    EXPECT_GT(inside.blue(), 230) << "not the note's amber";
}

TEST(FormPieces, FormStateSteps)
{
    // One state runs through all the steps, so each check also depends on what the steps before it
    // left behind.
    FormState s;
    EXPECT_TRUE(s.obscurePassword);
    setRequiredFieldsError(s);
    EXPECT_EQ(s.errorText, QStringLiteral("Name, email and password are required."));
    EXPECT_FALSE(s.saving);
    // Starting a submit sets `saving` and clears the previous error in one step.
    markSubmitting(s);
    EXPECT_TRUE(s.saving);
    EXPECT_EQ(s.errorText, QString());
    // The validation errors set the text alone and do not touch `saving`; a failed submit is what
    // resets it.
    setPasswordTooShortError(s);
    EXPECT_EQ(s.errorText, QStringLiteral("Password must be at least 6 characters."));
    EXPECT_TRUE(s.saving) << "left as it was";

    // The failure arrives as an exception_ptr, and the message of the AppException inside becomes
    // the error text unchanged.
    markSubmitFailed(s, std::make_exception_ptr(AppException(QStringLiteral("EMAIL_EXISTS"))));
    EXPECT_FALSE(s.saving);
    EXPECT_EQ(s.errorText, QStringLiteral("EMAIL_EXISTS"));
    markSubmitFailed(s, std::make_exception_ptr(AppException(QString())));
    EXPECT_EQ(s.errorText, QString()) << "an empty failure text clears the error area";

    togglePasswordVisibility(s);
    EXPECT_FALSE(s.obscurePassword);
    togglePasswordVisibility(s);
    EXPECT_TRUE(s.obscurePassword);
    selectRoleOrDoctor(s, QStringLiteral("manager"));
    EXPECT_EQ(s.chosen, QStringLiteral("manager"));
}

TEST(FormPieces, CaptionsSeparatorAndSearchText)
{
    // The input starts without a parent; formField makes it a child of the field, so the
    // unique_ptr below deletes both. The "old" placeholder is there to show that formField clears
    // it.
    auto* input = new QLineEdit;
    input->setPlaceholderText(QStringLiteral("old"));
    std::unique_ptr<QWidget> field(formField(QStringLiteral("Full name"), input, Keyboard::Phone));
    EXPECT_EQ(field->findChild<QLabel*>()->text(), QStringLiteral("Full name")) << "shown unchanged";
    EXPECT_EQ(input->parentWidget(), field.get());
    EXPECT_TRUE(input->placeholderText().isEmpty());

    std::unique_ptr<QLabel> title(sectionTitle(QStringLiteral("Account details")));
    EXPECT_EQ(title->text(), QStringLiteral("ACCOUNT DETAILS"));

    std::unique_ptr<QWidget> gap(listSeparator());
    // Equal minimum and maximum heights fix the separator at 8 px, whatever a layout would give
    // it.
    EXPECT_EQ(gap->minimumHeight(), 8);
    EXPECT_EQ(gap->maximumHeight(), 8);

    Observable<QString> query;
    // The surrounding spaces survive, so code that wants a trimmed query has to trim it itself.
    setSearchText(query, QStringLiteral("  man "));
    EXPECT_EQ(query(), QStringLiteral("  man "));
}

// How wide the dark drawing inside `area` of `w` is, in pixels.
int inkWidth(QWidget& w, const QRect& area)
{
    // grab() renders the widget even when it was never shown, so callers need only give it a size.
    const QImage img = w.grab().toImage();
    // The bounds start crossed over so that the first dark pixel sets both. With no dark pixel the
    // result is negative, for example -60 for columns 0 to 59, and fails the lower limits that
    // callers check.
    int left = area.right() + 1, right = area.left() - 1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(img.pixel(x, y)) < 170) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right - left + 1;
}

// Icons inside inputs: 24 px (the eye spans about 22 of them, the magnifier 17), 18 px in the
// dense fields of the forms.
TEST(FormPieces, IconsInsideInputsFollowTheFieldsDensity)
{
    // The sizes measured below are those of the themed fields, so the theme is applied before any
    // of them is made.
    AppTheme::apply(*qApp);
    QLineEdit plain;
    showPasswordMask(&plain, addPasswordEye(&plain, QStringLiteral("plainEye")), true);
    auto* dense = new QLineEdit;
    std::unique_ptr<QWidget> field(formField(QStringLiteral("Password"), dense));
    showPasswordMask(dense, addPasswordEye(dense, QStringLiteral("denseEye")), true);
    plain.resize(300, plain.sizeHint().height());
    field->resize(300, field->sizeHint().height());
    // The field is never shown, so its layout is run by hand; otherwise the input would not yet
    // have the width used for measuring.
    field->layout()->activate();
    // The eye sits at the right end, so just the last 60 px are measured.
    const int plainEye = inkWidth(plain, QRect(plain.width() - 60, 0, 60, plain.height()));
    const int denseEye = inkWidth(*dense, QRect(dense->width() - 60, 0, 60, dense->height()));
    // Scaled from 24 to 18 px, an eye of about 22 px becomes 22 * 18 / 24 = 16.5. The two accepted
    // ranges, 20 to 24 and 15 to 18, do not overlap, so an icon of the wrong size fails.
    EXPECT_GE(plainEye, 20);
    EXPECT_LE(plainEye, 24);
    EXPECT_GE(denseEye, 15);
    EXPECT_LE(denseEye, 18);

    ListPage page({QStringLiteral("probe"), QStringLiteral("Search"), 280, QString()});
    page.resize(900, 400);
    QLineEdit* search = page.searchBox();
    // The placeholder is drawn in the same area as the magnifier and could be counted as part of
    // its width.
    search->setPlaceholderText(QString());
    search->resize(search->width(), search->sizeHint().height());
    // The magnifier is at the left end. Four rows are left out at the top and bottom, so that a
    // horizontal frame line there cannot count as ink.
    const int magnifier = inkWidth(*search, QRect(0, 4, 60, search->height() - 8));
    EXPECT_GE(magnifier, 16);
    EXPECT_LE(magnifier, 19);

    // A field without icons is as high as its text needs, lower than one that holds an icon.
    QLineEdit bare;
    EXPECT_LT(bare.sizeHint().height(), plain.sizeHint().height());
    EXPECT_EQ(bare.sizeHint().height(), QLineEdit().sizeHint().height());
}

// A busy button keeps its own fill behind the ring (never the indigo of the default look), and
// its look is whole again afterwards.
TEST(BusyButton, BusyKeepsTheButtonsOwnFill)
{
    AppTheme::apply(*qApp);
    struct Case {
        const char* name;
        std::function<void(BusyButton&)> look;
        QRgb fill;
    };
    // Each look is applied before the button is drawn, and `fill` is the colour it must show while
    // idle. The looks come in by different routes: none at all, a property, and setFilledButton.
    const Case cases[] = {
        {"plain", [](BusyButton&) {}, AppTheme::kSeed},
        {"destructive", [](BusyButton& b) { b.setProperty("destructive", true); }, AppTheme::kDanger},
        {"filledRed", [](BusyButton& b) { AppTheme::setFilledButton(&b, AppTheme::kDanger); }, AppTheme::kDanger},
        {"filledGreen", [](BusyButton& b) { AppTheme::setFilledButton(&b, AppTheme::kSuccess); }, AppTheme::kSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusyButton b(QStringLiteral("Save"));
        b.setObjectName(QString::fromLatin1(c.name));
        c.look(b);
        // Taken after the look is applied, so the later comparison covers what the look itself put
        // in the sheet.
        const QString sheet = b.styleSheet();
        b.resize(160, 44);
        // Each call renders the button anew and therefore sees its current state. The point is 12
        // px from the left at half of the 44 px height.
        const auto edge = [&b] { return b.grab().toImage().pixelColor(12, 22); }; // clear of the ring
        EXPECT_EQ(edge(), QColor(c.fill));

        b.setBusy(true);
        EXPECT_FALSE(b.isEnabled());
        const QColor busy = edge();
        // The busy fill may differ in lightness but must stay within 8 degrees of the button's own
        // hue.
        EXPECT_NEAR(busy.hslHue(), QColor(c.fill).hslHue(), 8) << busy.name().toStdString();
        EXPECT_NE(busy, QColor(c.fill)) << "lighter while busy";

        b.setBusy(false);
        EXPECT_EQ(b.styleSheet().toStdString(), sheet.toStdString()) << "the button's own look stays";
        EXPECT_EQ(edge(), QColor(c.fill));
        EXPECT_EQ(b.text(), QStringLiteral("Save"));
    }
}

} // namespace

// Rows of their own heights: each sits under the one before it with the gap between, only the
// rows in view (and a few around them) are built, and the last one ends 20 px above the end.
TEST(RowList, RowsOfTheirOwnHeightsFollowOneAnother)
{
    // The arguments are the default row height, 100, and the gap between rows, 8.
    RowList list(100, 8);
    list.resize(400, 300);
    const auto heightOf = [](int i) { return i % 3 == 0 ? 60 : 100; };
    // The expected top is 20 px of padding plus the heights and gaps of the rows before. Rows 0 to
    // 3 start at 20, 88, 196 and 304.
    const auto topOf = [&](int i) {
        int y = 20;
        for (int k = 0; k < i; ++k) y += heightOf(k) + 8;
        return y;
    };
    list.reset(1000, [](int) { return new QWidget; }, heightOf);
    // Row 3 starts at 304, just below the 300 px view, and must still be built as one of the rows
    // around it.
    for (int i : {0, 1, 2, 3}) {
        ASSERT_NE(list.rowAt(i), nullptr) << i;
        EXPECT_EQ(list.rowAt(i)->geometry().top(), topOf(i)) << i;
        EXPECT_EQ(list.rowAt(i)->height(), heightOf(i)) << i;
    }
    EXPECT_LT(list.builtCount(), 10);

    list.scrollBar()->setValue(list.scrollBar()->maximum());
    // The scroll range is the content height less the view. Every three rows take 60 + 100 + 100 +
    // 24 = 284 px, so row 999 starts at 20 + 333 * 284 = 94592; with its 60 px and the 20 px
    // below, the maximum is 94672 - 300 = 94372.
    EXPECT_EQ(list.scrollBar()->maximum(), topOf(999) + heightOf(999) + 20 - 300);
    ASSERT_NE(list.rowAt(999), nullptr);
    // Row positions are relative to the view, so at the end of the list the last row stops at 280.
    EXPECT_EQ(list.rowAt(999)->geometry().bottom() + 1, 300 - 20);
    // Jumping to the end must not leave rows built in the middle.
    EXPECT_EQ(list.rowAt(500), nullptr);
    EXPECT_LT(list.builtCount(), 10);

    // Without heights every row takes the list's own.
    list.reset(3, [](int) { return new QWidget; });
    // Positions move with scrolling, so the list goes back to the top before row 2 is expected at
    // 236.
    list.scrollBar()->setValue(0);
    ASSERT_NE(list.rowAt(2), nullptr);
    EXPECT_EQ(list.rowAt(2)->geometry().top(), 20 + 2 * 108);
    EXPECT_EQ(list.rowAt(2)->height(), 100);
}

// A reset with keys keeps each built row whose key comes back at its index, and the scroll position.
TEST(RowList, AResetWithTheSameKeysKeepsItsRows)
{
    RowList list(100, 8);
    list.resize(400, 300);
    // Builds keys "row 0", "row 1" and so on; the row at `changed` gets a "new" key instead. The
    // default of -1 matches no index.
    const auto keys = [](int n, int changed = -1) {
        QStringList k;
        for (int i = 0; i < n; ++i) k << (i == changed ? QStringLiteral("new %1") : QStringLiteral("row %1")).arg(i);
        return k;
    };
    const auto make = [](int) { return new QWidget; };
    list.reset(50, make, {}, keys(50));
    list.scrollBar()->setValue(1000);
    // Row 9 covers 992 to 1092 and so holds offset 1000. The two rows after it start at 1100 and
    // 1208, inside the view of 1000 to 1300, so they are sure to be built.
    const int first = (1000 - 20) / 108;
    // A QPointer turns null when its widget is deleted. A new row that happened to get the old
    // address could therefore not pass for the old one.
    QPointer<QWidget> kept = list.rowAt(first + 1), changed = list.rowAt(first + 2);
    ASSERT_TRUE(kept && changed);

    list.reset(50, make, {}, keys(50));
    EXPECT_EQ(list.scrollBar()->value(), 1000);
    EXPECT_EQ(list.rowAt(first + 1), kept.data());
    EXPECT_EQ(list.rowAt(first + 2), changed.data());

    // Only the key of row 11 differs, so that row alone must be replaced while its neighbour
    // stays.
    list.reset(50, make, {}, keys(50, first + 2));
    EXPECT_EQ(list.rowAt(first + 1), kept.data());
    EXPECT_NE(list.rowAt(first + 2), changed.data());

    // Without keys every row is made again.
    list.reset(50, make);
    // If the old row is already deleted, kept.data() is null, so this also demands that a new row
    // exists at the index.
    EXPECT_NE(list.rowAt(first + 1), kept.data());
}
