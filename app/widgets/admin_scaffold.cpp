/*
 * Builds the frame around a staff page: a fixed-width side bar next to a header and the page body.
 * Frames share one installed session, which supplies the staff member, the side-bar entries and
 * the sign-out. The constructor builds both halves first; rebuildSession then fills the user card
 * and the entry list, and runs again when the observed staff member changes. Bringing the
 * highlighted entry into view is kept as a pending request, because the list may have no size yet
 * when it is built; range changes and viewport resizes try it again.
 */
#include "widgets/admin_scaffold.h"

#include "core/assets.h"
#include "core/icons.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "core/text.h"
#include "widgets/color_pane.h"
#include "widgets/scrolling.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace {

using AppTheme::pixelFont;

// Logo, caption, user card and entry icons share one left edge; entry bars are inset from both
// sides of the side bar by the same amount, whether or not the entry list's scroll bar shows.
constexpr int kEdge = 20, kBarInset = 8;
const QColor kIndigo(AppTheme::kSeed);
const QColor kPaleText(AppTheme::kPaleIndigo);
const QColor kWhite(AppTheme::kWhite);

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text)
    {
        setTextFormat(Qt::PlainText);
        setText(shownText(text));
    }
    // A minimum width of zero lets the layout squeeze the label below its text width. With
    // QLabel's own minimum a long name would push against the fixed width of the side bar.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // The cut happens at paint time and text() keeps the whole string, so a wider label shows
        // more of it again.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// Returns the same label so that calls can be nested. The palette colour is needed besides
// setTextColour because ElidedLabel paints with the palette's WindowText.
QLabel* coloredLabel(QLabel* label, const QColor& color, const QFont& font)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    AppTheme::setTextColour(label, color.rgba());
    label->setFont(font);
    return label;
}

// One side-bar entry: icon and label on a rounded bar, indigo when highlighted.
class NavItem : public QAbstractButton {
public:
    NavItem(QString iconName, const QString& label, bool active, std::function<void()> onTap,
            QWidget* parent = nullptr)
        : QAbstractButton(parent), iconName_(std::move(iconName)), active_(active)
    {
        setText(label);
        setObjectName(QStringLiteral("nav") + QString(label).remove(QRegularExpression(QStringLiteral("\\s"))));
        // The painting uses active_; the property makes the same state readable from outside the
        // class, and revealActiveEntry finds the highlighted entry by it.
        setProperty("active", active);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves; the hover fill depends on
        // underMouse() at paint time.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] {
            if (fn) fn();
        });
    }
    QSize sizeHint() const override { return {200, 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The right gap is left by the container (the entry list's scroll bar sits in it).
        const QRectF bar = QRectF(rect()).adjusted(kBarInset, 2, 0, -2);
        // Publishes the painted bar's rectangle as a property; it is set by painting, so it does
        // not exist before the first paint.
        setProperty("barRect", bar.toRect());
        if (active_) {
            p.setPen(Qt::NoPen);
            p.setBrush(kIndigo);
            p.drawRoundedRect(bar, 8, 8);
        } else if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(isDown() ? AppTheme::kNavPressedOverlay : AppTheme::kNavHoverOverlay));
            p.drawRoundedRect(bar, 8, 8);
        }
        const QColor fg = active_ ? kWhite : kPaleText;
        p.setPen(fg);
        const int left = kEdge;
        p.setFont(Icons::font(18));
        p.drawText(QRect(left, 0, 18, height()), Qt::AlignCenter, Icons::glyph(iconName_));
        const QFont labelFont = pixelFont(font(), 13, active_ ? QFont::DemiBold : QFont::Normal);
        p.setFont(labelFont);
        // Icon 18 wide and a gap of 12 put the text at 20 + 18 + 12 = 50. In an entry 222 wide
        // (230 less the right gap of 8) the bar ends at 222, which leaves 222 - 12 - 50 = 160 for
        // the text.
        const int textLeft = left + 18 + 12;
        const int textWidth = int(bar.right()) - 12 - textLeft;
        const QString shown = QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, textWidth);
        p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString iconName_;
    bool active_;
};

QWidget* divider()
{
    auto* line = new ColorPane(QColor(AppTheme::kIndigoDivider));
    line->setFixedHeight(1);
    return line;
}

// One session for the whole process, created on first use and shared by the frames.
AdminScaffold::Session& installedSession()
{
    static AdminScaffold::Session session;
    return session;
}

// The staff member's observable of the session, while its owner lives.
Observable<std::shared_ptr<const AdminModel>>* staffOfSession()
{
    // staff is a plain pointer that cannot tell when its target is gone. The QPointer owner
    // becomes null when the owner is destroyed, so it is tested before staff is handed out.
    const AdminScaffold::Session& s = installedSession();
    return s.owner ? s.staff : nullptr;
}

} // namespace

// Replaces the shared session but does not redraw frames that already exist. They read it at their
// next rebuild, and stay subscribed to the observable they found when they were constructed.
void AdminScaffold::setSession(Session session) { installedSession() = std::move(session); }

AdminScaffold::AdminScaffold(QString section, QString title, QWidget* body, QWidget* actions, QWidget* parent)
    : QWidget(parent), section_(std::move(section))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Must come before rebuildSession(), which fills the cardBox_ and entryScroll_ created in
    // here.
    row->addWidget(buildSideBar());
    row->addWidget(buildMain(title, body, actions), 1);

    rebuildSession();
    if (auto* staff = staffOfSession())
        staff->listen(this, [this](const std::shared_ptr<const AdminModel>&) { rebuildSession(); });
}

QString AdminScaffold::initials(const QString& name)
{
    return initialsOf(name);
}

QWidget* AdminScaffold::buildSideBar()
{
    auto* bar = new ColorPane(QColor(AppTheme::kDarkIndigo));
    bar->setObjectName(QStringLiteral("adminSideBar"));
    bar->setFixedWidth(230);
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(0, 20, 0, 12);
    col->setSpacing(0);

    // Logo and caption.
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(kEdge, 0, kEdge, 16);
    brand->setSpacing(6);
    QPixmap logo(Assets::path(QStringLiteral("images/miravonte_logo.png")));
    QLabel* logoLabel;
    if (!logo.isNull()) {
        logoLabel = plainLabel();
        const qreal dpr = devicePixelRatioF();
        // The logo is scaled in device pixels and then marked with the ratio. At ratio 2 it is
        // fitted into 380 x 80 pixels and drawn within 190 x 40, so it stays sharp.
        QPixmap scaled = logo.scaled(QSize(190, 40) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        logoLabel->setPixmap(scaled);
        logoLabel->setFixedHeight(40);
    } else {
        logoLabel = Icons::label(QStringLiteral("local_hospital"), kWhite, 40);
        logoLabel->setFixedSize(40, 40);
    }
    logoLabel->setObjectName(QStringLiteral("navLogo"));
    brand->addWidget(logoLabel, 0, Qt::AlignLeft);
    brand->addWidget(coloredLabel(plainLabel(QStringLiteral("Admin & Reception")), kPaleText, pixelFont(font(), 11)));
    col->addLayout(brand);

    // User card, rebuilt with the session.
    auto* card = new QWidget;
    // This box stays for the life of the frame; rebuildSession swaps the card_ inside it.
    cardBox_ = new QVBoxLayout(card);
    cardBox_->setContentsMargins(kEdge, 4, kEdge, 16);
    col->addWidget(card);

    col->addWidget(divider());

    entryScroll_ = new QScrollArea;
    entryScroll_->setObjectName(QStringLiteral("navEntries"));
    entryScroll_->setWidgetResizable(true);
    entryScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThrough(entryScroll_);
    setThinScrollBars(entryScroll_, QColor(AppTheme::kIndigoDivider)); // dark on the dark bar
    col->addWidget(entryScroll_, 1);
    // The scroll bar takes the right gap of the entries when it shows; without it the list keeps
    // that gap itself. The highlighted entry is brought into view once the list has its size.
    connect(entryScroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        // There is no list before the first rebuildSession() and for a moment while one is
        // exchanged, and the range can change then.
        if (QWidget* list = entryScroll_->widget())
            list->layout()->setContentsMargins(0, 8, max > 0 ? 0 : kBarInset, 8);
        revealActiveEntry();
    });
    // The viewport, not the scroll area, receives the resize that gives the list its visible
    // height, so the filter watches the viewport.
    entryScroll_->viewport()->installEventFilter(this);

    col->addWidget(divider());
    col->addSpacing(8);
    auto* logoutRow = new QHBoxLayout;
    logoutRow->setContentsMargins(0, 0, kBarInset, 0);
    logoutRow->addWidget(new NavItem(QStringLiteral("logout"), QStringLiteral("Logout"), false, [] {
        // The session is looked up at the click rather than when the bar is built, so a session
        // installed later is the one signed out. Once the owner is gone the click does nothing.
        const Session& s = installedSession();
        if (s.owner && s.logout) s.logout();
    }));
    col->addLayout(logoutRow);
    return bar;
}

// Adding body and actions to the layouts makes them part of this frame's widget tree, which then
// deletes them. Either may be null and is then left out; the empty page still takes the remaining
// height.
QWidget* AdminScaffold::buildMain(const QString& title, QWidget* body, QWidget* actions)
{
    auto* main = new QWidget;
    auto* col = new QVBoxLayout(main);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new ColorPane(kWhite);
    header->setObjectName(QStringLiteral("pageHeader"));
    header->setBottomLine(QColor(AppTheme::kInputBorder), 0.5);
    header->setMinimumHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 10, 24, 10);
    headerRow->setSpacing(12);
    auto* titleLabel = coloredLabel(plainLabel(title), QColor(AppTheme::kDarkText), pixelFont(font(), 16, QFont::DemiBold));
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    headerRow->addWidget(titleLabel);
    headerRow->addStretch(1);
    if (actions) headerRow->addWidget(actions);
    col->addWidget(header);

    auto* page = new ColorPane(QColor(AppTheme::kPageBackground));
    page->setObjectName(QStringLiteral("pageBody"));
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(0, 0, 0, 0);
    pageBox->setSpacing(0);
    if (body) pageBox->addWidget(body);
    col->addWidget(page, 1);
    return main;
}

// Replaces card and entries as a whole instead of updating them, so it can run at any time after
// buildSideBar(). With no staff member the card shows an empty name and whatever label an empty
// role gives.
void AdminScaffold::rebuildSession()
{
    auto* staff = staffOfSession();
    const std::shared_ptr<const AdminModel> admin = staff ? staff->value() : nullptr;

    // User card.
    if (card_) {
        // Hidden and detached at once so that old and new card are not shown together; deletion
        // waits for the event loop, in case an event of the old card is still being handled.
        card_->hide();
        card_->setParent(nullptr);
        card_->deleteLater();
    }
    card_ = new QWidget;
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* circle = new InitialsCircle(initials(admin ? admin->name : QString()), 32, kIndigo, kWhite, 11);
    circle->setObjectName(QStringLiteral("navInitials"));
    row->addWidget(circle);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = coloredLabel(new ElidedLabel(admin ? admin->name : QString()), kWhite,
                              pixelFont(font(), 13, QFont::Medium));
    name->setObjectName(QStringLiteral("navUserName"));
    auto* role = coloredLabel(plainLabel(AdminModel::roleLabel(admin ? admin->role : QString())), kPaleText, pixelFont(font(), 10));
    role->setObjectName(QStringLiteral("navUserRole"));
    texts->addWidget(name);
    texts->addWidget(role);
    row->addLayout(texts, 1);
    cardBox_->addWidget(card_);

    // Entries.
    auto* list = new QWidget;
    auto* col = new QVBoxLayout(list);
    // Applies the same rule as the rangeChanged handler. That signal stays silent when the new
    // list has the same range as the old one, and the margin would then be wrong.
    col->setContentsMargins(0, 8, entryScroll_->verticalScrollBar()->maximum() > 0 ? 0 : kBarInset, 8);
    col->setSpacing(2);
    const Session& session = installedSession();
    // A null staff member is still passed on to entries(), which decides what to show for nobody
    // signed in. The empty list is for a missing owner or function.
    const std::vector<NavEntry> entries = session.owner && session.entries ? session.entries(admin.get())
                                                                           : std::vector<NavEntry>{};
    for (const NavEntry& e : entries) {
        const QString route = e.route;
        // The entry keeps its own copy of the route, because the vector of entries ends with this
        // function.
        col->addWidget(new NavItem(e.icon, e.label, e.keys.contains(section_), [this, route] { go(route); }));
    }
    col->addStretch(1);
    // setWidget() would delete the previous list immediately, perhaps with an entry inside whose
    // click led here. Taking it out first allows a deferred deletion.
    if (QWidget* old = entryScroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    entryScroll_->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turns it on
    revealPending_ = true;
    revealActiveEntry();
}

// Safe to call repeatedly: it returns early while there is no list or no height, and after the
// request has been met. Clearing the flag also keeps later resizes from undoing the user's own
// scrolling.
void AdminScaffold::revealActiveEntry()
{
    QWidget* list = entryScroll_->widget();
    if (!revealPending_ || !list || entryScroll_->viewport()->height() <= 0) return;
    for (auto* item : list->findChildren<QAbstractButton*>())
        if (item->property("active").toBool()) {
            // Forces the pending layout now; the entry's position would otherwise be out of date
            // when the scroll offset is computed.
            list->layout()->activate();
            entryScroll_->ensureWidgetVisible(item, 0, 8);
            // An attempt made before the area is visible may use a provisional size, so the
            // request stays open for the next resize or range change.
            if (entryScroll_->isVisible()) revealPending_ = false;
            return;
        }
    // No entry is highlighted, so there is nothing left to wait for.
    revealPending_ = false;
}

// Only observes the resize; the event goes on to the viewport as usual.
bool AdminScaffold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == entryScroll_->viewport() && event->type() == QEvent::Resize) revealActiveEntry();
    return QWidget::eventFilter(watched, event);
}

void AdminScaffold::go(const QString& route)
{
    Router& router = Router::instance();
    // Tapping the entry of the current route leaves the page, and anything typed into it, as it
    // is.
    if (router.currentRoute() == route) return;
    router.offAllNamed(route);
}
