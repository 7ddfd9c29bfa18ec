// The shared list page, the in-window dialogs over their barrier, and the form-dialog flow.

#include "core/errors.h"
#include "core/state/dialog_barrier.h"
#include "core/state/notifications.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/form_dialog.h"
#include "widgets/list_controls.h"
#include "widgets/list_page.h"
#include "widgets/progress_ring.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Rows of 40 px with one action, "open", at the card's right end; counts painted rows.
class CountingDelegate : public RowDelegate {
public:
    using RowDelegate::RowDelegate;
    // The height is the same for each index, so the distance between two rows depends only on the
    // gaps that RowDelegate adds around the card.
    int cardHeight(const QModelIndex&) const override { return 40; }
    std::vector<RowAction> actions(const QRect& card, const QModelIndex&) const override
    {
        // The rectangle is worked out from the card passed in, so it moves with the row. It is 30
        // px high and starts 5 px down, which leaves 5 px below it in a 40 px card.
        return {{QStringLiteral("open"), QRect(card.right() - 40, card.top() + 5, 30, 30), QStringLiteral("Open")}};
    }
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Draws nothing and only notes the row. As this is a set, a row painted twice still counts
        // once, and its size is the number of distinct rows painted.
        painted.insert(index.row());
    }
    // Mutable because paint() is const but has to record its calls here.
    mutable QSet<int> painted;
};

// A shown list page with its model and delegate, ready for geometry checks and clicks. Names built
// from the prefix "thing", such as "thingRows" or "thingRetry", are how the tests find the page's
// parts.
struct Page {
    // Fills the model with "0" to rows - 1, so the text of a row is its own index.
    Page(int rows)
    {
        QStringList items;
        for (int i = 0; i < rows; ++i) items.append(QString::number(i));
        model.setStringList(items);
        page = new ListPage({.prefix = QStringLiteral("thing"), .searchHint = QStringLiteral("Search..."),
                             .emptyIcon = QStringLiteral("people")});
        delegate = new CountingDelegate(page);
        page->setRows(&model, delegate);
        page->resize(900, 600);
        page->show();
        page->showRows();
        // Lets the pending show and layout events run, so the tests read final positions.
        QApplication::processEvents();
    }
    // The destructor body runs before the members are destroyed, so the page is gone while the
    // model that it shows still exists.
    ~Page() { delete page; }
    QStringListModel model;
    ListPage* page;
    CountingDelegate* delegate;
};

TEST(ListPage, PaintsOnlyTheVisibleRowsOfALongList)
{
    Page p(10000);
    // Showing the page may have painted rows already. Clearing the set leaves only the repaint
    // below to be counted.
    p.delegate->painted.clear();
    // repaint() paints before it returns, unlike update(), so the set can be read on the next
    // line.
    p.page->view()->viewport()->repaint();
    EXPECT_FALSE(p.delegate->painted.isEmpty());
    // With 40 px cards and 8 px gaps a row takes 48 px, so a page 600 px high has room for about
    // 13 rows. The limit of 40 leaves a wide margin yet is far below the whole list.
    EXPECT_LT(p.delegate->painted.size(), 40) << "of 10,000 rows";
    EXPECT_TRUE(p.delegate->painted.contains(0));
    // The row geometry: 20 px above the first card, 8 px between cards, 24 px at the sides.
    const QRect first = p.page->view()->visualRect(p.model.index(0));
    const QRect second = p.page->view()->visualRect(p.model.index(1));
    // The item's rectangle includes the gap above its card, so the distance from the item's top to
    // the card's top is the gap itself.
    EXPECT_EQ(RowDelegate::cardRect(first, p.model.index(0)).top() - first.top(), 20);
    EXPECT_EQ(RowDelegate::cardRect(second, p.model.index(1)).top() - second.top(), 8);
    EXPECT_EQ(RowDelegate::cardRect(first, p.model.index(0)).left(), first.left() + 24);
}

TEST(ListPage, RowActionsAreClickedWhereTheyAreDrawn)
{
    Page p(500);
    QSignalSpy spy(p.page, &ListPage::actionTriggered);
    // Row 300 lies roughly 14,400 px down at 48 px a row, far outside the page. The rectangle
    // returned is in viewport coordinates after scrolling, so it can be clicked directly.
    const QRect far = p.page->actionRect(300, QStringLiteral("open")); // scrolled into view
    ASSERT_FALSE(far.isEmpty());
    EXPECT_TRUE(p.page->view()->viewport()->rect().contains(far));
    QTest::mouseClick(p.page->view()->viewport(), Qt::LeftButton, {}, far.center());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<QModelIndex>().row(), 300);
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("open"));

    // Elsewhere on the card, or an action that the row does not have: nothing.
    QTest::mouseClick(p.page->view()->viewport(), Qt::LeftButton, {}, far.center() - QPoint(200, 0));
    // Still the one signal from the first click: 200 px to the left is on the card but outside the
    // 30 px action.
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(p.page->actionRect(300, QStringLiteral("delete")).isEmpty());
    // The model has rows 0 to 499, so a row beyond the end gives an empty rectangle, just as an
    // unknown action does.
    EXPECT_TRUE(p.page->actionRect(900, QStringLiteral("open")).isEmpty());
}

// Rows draw their texts and constant pieces from caches: the pixels are those drawn directly.
TEST(ListPage, CachedTextsAndPiecesDrawWhatDirectDrawingDraws)
{
    // Runs a drawing function on a fresh canvas with the same size and background each time, so
    // two results can be compared pixel by pixel.
    const auto image = [](const std::function<void(QPainter&)>& draw) {
        QImage out(320, 60, QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(AppTheme::kPageBackground));
        QPainter p(&out);
        draw(p);
        return out;
    };
    const QFont font = AppTheme::pixelFont(QApplication::font(), 13, QFont::Medium);
    const QColor colour(AppTheme::kDarkText);
    // One cache serves all the texts below, so a picture stored for one text or width must not be
    // returned for another.
    RowTextCache cache;
    // The cases cover a text that fits, one that is cut short, right-to-left script, direction
    // control characters, a line break and an empty string.
    const struct {
        const char* text;
        int width;
    } texts[] = {{"Priya Sharma", 200},
                 {"A patient name far too long for its column", 90},
                 {"\u0645\u0631\u064a\u0636 \u0639\u0631\u0628\u064a", 120},
                 {"\u202e\u202dreversed", 100},
                 {"two\nlines", 100},
                 {"", 50}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        const QString text = QString::fromUtf8(t.text);
        // The rectangle starts away from the corner of the canvas, so a cached picture placed at
        // the wrong offset would make the images differ.
        const QRect r(7, 21, t.width, 17);
        // The expected picture: the text goes through shownText() first and is then shortened to
        // the width. The order matters, as the shortening has to measure the characters that are
        // really drawn.
        const QImage direct = image([&](QPainter& p) {
            p.setFont(font);
            p.setPen(colour);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(font).elidedText(shownText(text), Qt::ElideRight, r.width()));
        });
        EXPECT_EQ(image([&](QPainter& p) { cache.draw(&p, r, font, colour, text); }), direct);
        // The same arguments a second time, now that the first call has had the chance to store
        // its result. Both calls have to match the direct drawing exactly.
        EXPECT_EQ(image([&](QPainter& p) { cache.draw(&p, r, font, colour, text); }), direct) << "from the cache";
    }

    const QRect button(11, 9, 120, 32);
    const auto drawButton = [](QPainter& p, const QRectF& r) {
        ActionBtn::paint(p, r, QStringLiteral("Confirm"), QColor(AppTheme::kSuccess), QStringLiteral("check"),
                         QApplication::font(), false, false);
    };
    const QImage direct = image([&](QPainter& p) { drawButton(p, QRectF(button)); });
    // The first pass can build the piece and the second can reuse it under the same key, so both
    // ways are compared with the direct drawing.
    for (int twice = 0; twice < 2; ++twice) {
        const QImage cached = image([&](QPainter& p) { paintCachedPiece(&p, button, QStringLiteral("testButton"), drawButton); });
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y), b = cached.pixel(x, y);
                // Keeps the largest difference found in any colour channel of any pixel. Alpha is
                // left out because the canvas is filled with the page background first.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        // Unlike the texts, a piece may differ slightly: a channel of 100 drawn directly may come
        // out as 98 to 102.
        EXPECT_LE(worst, 2) << "of 255";
    }
}

TEST(ListPage, StatesAndToolbar)
{
    Page p(3);
    QSignalSpy retry(p.page, &ListPage::retryClicked), refresh(p.page, &ListPage::refreshClicked),
        search(p.page, &ListPage::searchEdited);
    auto* stack = p.page->findChild<QWidget*>(QStringLiteral("thingList"));
    // Tells whether a named part would be seen inside the list area, whatever the state of the
    // windows around it. A name that finds no widget counts as not shown.
    auto shownName = [&](const char* name) {
        auto* w = p.page->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(stack);
    };
    p.page->showLoading();
    EXPECT_TRUE(shownName("thingLoading"));
    EXPECT_FALSE(shownName("thingRows"));
    p.page->showEmpty(QStringLiteral("Nothing here"));
    EXPECT_TRUE(shownName("thingEmpty"));
    EXPECT_EQ(p.page->findChild<QLabel*>(QStringLiteral("thingEmpty"))->text(), QStringLiteral("Nothing here"));
    p.page->showError(QStringLiteral("Query failed (500): boom"));
    EXPECT_EQ(p.page->state(), ListPage::State::Error);
    EXPECT_EQ(p.page->findChild<QLabel*>(QStringLiteral("thingError"))->text(), QStringLiteral("Query failed (500): boom"));
    // The retry button is clicked while the error state is showing, before showRows() replaces it.
    QTest::mouseClick(p.page->findChild<QPushButton*>(QStringLiteral("thingRetry")), Qt::LeftButton);
    EXPECT_EQ(retry.size(), 1);
    p.page->showRows();
    EXPECT_TRUE(shownName("thingRows"));

    QTest::mouseClick(p.page->findChild<QToolButton*>(QStringLiteral("thingRefresh")), Qt::LeftButton);
    EXPECT_EQ(refresh.size(), 1);
    QTest::keyClicks(p.page->findChild<QLineEdit*>(QStringLiteral("thingSearch")), QStringLiteral("ab"));
    // Each typed character gives its own signal with the whole text so far: "a", then "ab".
    ASSERT_EQ(search.size(), 2);
    EXPECT_EQ(search[1][0].toString(), QStringLiteral("ab"));
    p.page->setCount(QStringLiteral("3 things"));
    EXPECT_EQ(p.page->findChild<QLabel*>(QStringLiteral("thingCount"))->text(), QStringLiteral("3 things"));
}

// A form dialog whose write is the test's: succeeds or fails after `ms`.
class ProbeDialog : public FormDialog {
public:
    // Builds the form with two fields to tab between, then the error label and the two buttons.
    // render() comes last, when all of them are in place.
    ProbeDialog(CoroutineScope& scope, bool fail, int ms) : FormDialog(QStringLiteral("Probe"), 12), scope_(scope), fail_(fail), ms_(ms)
    {
        setObjectName(QStringLiteral("probeDialog"));
        auto* first = new QLineEdit;
        first->setObjectName(QStringLiteral("probeFirst"));
        auto* second = new QLineEdit;
        second->setObjectName(QStringLiteral("probeSecond"));
        content()->addWidget(first);
        content()->addWidget(second);
        // Has to come before the lines that use error_, which this class gets from FormDialog.
        setErrorLabel(formErrorLabel(false));
        error_->setObjectName(QStringLiteral("probeError"));
        content()->addWidget(error_);
        addActions(QStringLiteral("probeCancel"), QStringLiteral("Save"), QStringLiteral("probeSave"));
        render();
    }
    void submit() override
    {
        // The write is launched in the test's scope rather than one owned by the dialog, so it can
        // go on after the dialog has been closed.
        saveThenClose([this](Task<void> t) { scope_.launch(std::move(t)); }, write(fail_, ms_), QStringLiteral("Saved"),
                      QStringLiteral("Probe saved."));
    }
    // Static and with its arguments taken by value, so the coroutine keeps its own copies and does
    // not touch the dialog when it resumes, even if the dialog has been deleted.
    static Task<void> write(bool fail, int ms)
    {
        // The wait comes before the throw, so a failure arrives later, as a server's reply would,
        // and the busy state can be seen meanwhile.
        co_await sleepFor(ms);
        if (fail) throw AppException(QStringLiteral("Update failed (500): nope"));
    }
    CoroutineScope& scope_;
    bool fail_;
    int ms_;
};

// A window with a button, standing for the page behind, and the router's root widget below it.
// Dialogs opened through the router land in this window.
class InWindowDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(window.get());
        behind = new QPushButton(QStringLiteral("Behind"));
        behind->setObjectName(QStringLiteral("behind"));
        QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
        col->addWidget(behind);
        col->addWidget(Router::instance().rootWidget());
        window->resize(1280, 720);
        window->show();
        // Keyboard focus exists only in the active window, so this comes before setFocus(). The
        // button then holds the focus that a closed dialog has to give back.
        QApplication::setActiveWindow(window.get());
        behind->setFocus();
    }
    void TearDown() override
    {
        // Notices and routes are cleared while the window still exists, then the window goes, and
        // last the objects queued with deleteLater() are deleted so that none reaches the next
        // test.
        clearNoticesForTesting();
        Router::instance().resetForTesting();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Carries out pending deleteLater() calls at once. Without it a closed dialog would stay alive
    // until the event loop ran.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    std::unique_ptr<QWidget> window;
    QPushButton* behind = nullptr;
    int behindClicks = 0;
    CoroutineScope scope;
};

TEST_F(InWindowDialogs, DimmedCentredAndKeepingTheFocus)
{
    // Taken before the dialog opens, at a corner that the centred dialog does not reach, for
    // comparison with the dimmed colour.
    const QColor before = window->grab().toImage().pixelColor(2, 2);
    auto* d = new ProbeDialog(scope, false, 10);
    Router::instance().showDialog(d);
    auto* barrier = window->findChild<DialogBarrier*>();
    ASSERT_NE(barrier, nullptr);
    EXPECT_FALSE(d->isWindow());
    EXPECT_EQ(window->findChild<ProbeDialog*>(QStringLiteral("probeDialog")), d) << "found by object name";
    EXPECT_EQ(barrier->geometry(), window->rect());
    const QImage shot = window->grab().toImage();
    const QColor corner = shot.pixelColor(2, 2);
    // A barrier with 54 % opacity lets 46 % through, so a red value of 240 should come out near
    // 110.
    EXPECT_NEAR(corner.red(), before.red() * 0.46, 2) << "the window under the barrier is dimmed to about 46 %";
    EXPECT_NEAR(qAlpha(AppTheme::kDialogBarrier) / 255.0, 0.54, 0.005);
    EXPECT_NEAR(d->geometry().center().x(), barrier->rect().center().x(), 1);
    EXPECT_NEAR(d->geometry().center().y(), barrier->rect().center().y(), 1);

    // The page behind takes no click; Tab and Shift+Tab go round the dialog's own widgets.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, behind->geometry().center());
    EXPECT_EQ(behindClicks, 0);
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
        // Each press goes to the widget that holds the focus at that moment. If the focus were
        // lost there would be no target for the next press, so the check below stops the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(d->isAncestorOf(f)) << f->objectName().toStdString();
        visited.append(f->objectName());
    }
    EXPECT_TRUE(visited.contains(QStringLiteral("probeFirst")) && visited.contains(QStringLiteral("probeSecond")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget()));
    behind->setFocus(); // focus taken from outside comes back
    EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget()));

    // Resizing the window keeps it covered and the dialog centred.
    window->resize(1000, 800);
    EXPECT_EQ(barrier->geometry(), window->rect());
    EXPECT_NEAR(d->geometry().center().x(), 500, 1);

    // Becomes null when the barrier is deleted, so the check below needs no access to a dead
    // object.
    QPointer<DialogBarrier> gone = barrier;
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("probeCancel")), Qt::LeftButton);
    settle();
    // A second round, so that a deletion queued by another deletion is carried out too.
    settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(QApplication::focusWidget(), behind) << "focus goes back";
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(behindClicks, 1);
}

TEST_F(InWindowDialogs, FormFlowSavingFailureAndClose)
{
    // Failure: the text under the form, both buttons usable again.
    QPointer<ProbeDialog> d = new ProbeDialog(scope, true, 10);
    Router::instance().showDialog(d);
    auto* save = d->findChild<BusyButton*>(QStringLiteral("probeSave"));
    QTest::mouseClick(save, Qt::LeftButton);
    // Can be checked straight after the click because the write is still in its 10 ms wait.
    EXPECT_TRUE(save->isBusy());
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("probeCancel"))->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !save->isBusy(); }, 2000));
    // The text of the exception reaches the label unchanged.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("probeError"))->text(), QStringLiteral("Update failed (500): nope"));
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("probeError"))->isVisibleTo(d));
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("probeCancel"))->isEnabled());
    // A failed save leaves the dialog open, so it is closed here before the next part counts open
    // dialogs.
    Router::instance().closeTopRoute();
    settle();

    // Success: closes, then the notice.
    d = new ProbeDialog(scope, false, 10);
    Router::instance().showDialog(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("probeSave")), Qt::LeftButton);
    // Each poll also carries out pending deletions, so d becomes null soon after the dialog closes
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return d.isNull(); }, 2000));
    EXPECT_EQ(Router::instance().openDialogCount(), 0);
    ASSERT_NE(currentNotice(), nullptr);
    EXPECT_EQ(currentNotice()->findChild<QLabel*>(QStringLiteral("noticeTitle"))->text(), QStringLiteral("Saved"));
    // Removed so that the last check, which expects no notice, does not find this one.
    clearNoticesForTesting();

    // Closed while its failing write runs: the reply finds no dialog and nothing shows.
    d = new ProbeDialog(scope, true, 40);
    Router::instance().showDialog(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("probeSave")), Qt::LeftButton);
    // Closes the dialog through the router well inside the 40 ms that the write takes, so the
    // failure arrives after the dialog is gone.
    Router::instance().closeTopRoute();
    settle();
    EXPECT_TRUE(d.isNull());
    // Waits for the write to finish first. Looking for a notice earlier would prove nothing, as
    // the failure would not have happened yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.activeCount() == 0; }, 2000));
    EXPECT_EQ(currentNotice(), nullptr);
}

} // namespace
