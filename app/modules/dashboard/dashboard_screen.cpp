/*
 * Builds the home dashboard page and keeps it in step with the controller's observables. The
 * constructor gets the controller first, because the build methods read it for their first values
 * and then listen to it, and showState chooses between the loading, error and content pages.
 * Status tiles and recent bookings are thrown away and rebuilt as widgets on a change. Today's
 * bookings by doctor go through a list model instead, whose delegate draws the rows with one row
 * widget that is never shown and caches the pictures. The stat cards wrap, and the two lists move
 * side by side, according to the width they are given.
 */
#include "modules/dashboard/dashboard_screen.h"

#include "core/icons.h"
#include "core/local_time.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/analytics/analytics_metrics.h"
#include "modules/auth/auth_controller.h"
#include "modules/dashboard/dashboard_controller.h"
#include "root/screens.h"
#include "widgets/admin_scaffold.h"
#include "widgets/breakdown_item.h"
#include "widgets/charts/figure_card.h"
#include "widgets/color_pane.h"
#include "widgets/elided_label.h"
#include "widgets/list_controls.h"
#include "widgets/list_frame.h"
#include "widgets/record_list_model.h"
#include "widgets/scrolling.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QWheelEvent>


namespace {

QString rupees(double amount) { return QStringLiteral("\u20B9") + Analytics::fixedText(amount, 0); }

// Children of equal fixed width laid out in rows that wrap when the width runs out.
class WrapRow : public QWidget {
public:
    WrapRow(int itemWidth, int gap) : itemWidth_(itemWidth), gap_(gap)
    {
        // The fixed vertical policy keeps the surrounding layout from stretching the row; its
        // height is set in resizeEvent from the width alone.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Takes `w` over as a child, so it is deleted with the row. Cards should be added before the
    // row is shown: setParent hides a widget, and one added to a visible row would need its own
    // show().
    void add(QWidget* w)
    {
        w->setParent(this);
        w->setFixedWidth(itemWidth_);
        items_.append(w);
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // n cards need n widths but only n - 1 gaps, so one gap is added to both sides of the
        // division. At width 700 with cards of 220 and a gap of 16 that is 716 / 236, or 3 a row.
        // The floor of 1 lets a row narrower than a card still hold one and prevents a division by
        // zero below.
        const int perRow = std::max(1, (width + gap_) / (itemWidth_ + gap_));
        // Rounds up: 5 cards at 3 a row give (5 + 2) / 3 = 2 rows, with one gap between them. With
        // no cards there are 0 rows and the height is 0.
        const int rows = int((items_.size() + perRow - 1) / perRow);
        return rows * rowHeight() + std::max(0, rows - 1) * gap_;
    }
    QSize sizeHint() const override { return QSize(itemWidth_, heightForWidth(std::max(width(), itemWidth_))); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        place();
        // Setting the height can bring on another resize event. That one has the same width and so
        // arrives at the same height, which ends the exchange.
        setFixedHeight(heightForWidth(width()));
    }

private:
    int rowHeight() const
    {
        int h = 0;
        // The tallest card sets the height of every row, so cards in different rows line up alike.
        for (QWidget* w : items_) h = std::max(h, w->sizeHint().height());
        return h;
    }
    void place()
    {
        const int perRow = std::max(1, (width() + gap_) / (itemWidth_ + gap_));
        const int h = rowHeight();
        // The remainder gives the column and the quotient the row: at 3 a row, card 4 goes to
        // column 1 of row 1, at x = 236 and y = h + 16 for cards of 220 and a gap of 16. This must
        // use the same count per row as heightForWidth, or the last row would fall outside the
        // widget.
        for (int i = 0; i < items_.size(); ++i)
            items_[i]->setGeometry((i % perRow) * (itemWidth_ + gap_), (i / perRow) * (h + gap_), itemWidth_, h);
    }
    int itemWidth_, gap_;
    QList<QWidget*> items_;
};

// A stat card: icon on a tile of its colour, the value in large bold type over the label and
// the subtitle, each on one line.
class StatCard : public IconCard {
public:
    StatCard(const QString& label, const QString& icon, QRgb color) : IconCard(icon, color, 44, 24)
    {
        QVBoxLayout* col = texts();
        col->setSpacing(1);
        value = textLabel({}, 22, AppTheme::kDarkText, QFont::Bold);
        value->setObjectName(QStringLiteral("statValue"));
        col->addWidget(value);
        label_ = textLabel(label, 12, AppTheme::kGreyText);
        subtitle = textLabel({}, 11, AppTheme::kGreyText);
        subtitle->setObjectName(QStringLiteral("statSubtitle"));
        // Long texts must not widen the card, so their width is left out of the layout's reckoning
        // and elide() cuts them to the space there is.
        for (QLabel* l : {label_, subtitle}) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(label_);
        col->addWidget(subtitle);
        labelText_ = label;
    }
    void set(const QString& v, const QString& s)
    {
        value->setText(v);
        // The whole text is kept apart from the label's, because each resize has to cut it afresh;
        // cutting what the label shows could never bring letters back when the card grows.
        subtitleText_ = s;
        elide();
    }
    QLabel* value;
    QLabel* subtitle;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        IconCard::resizeEvent(e);
        elide();
    }

private:
    void elide()
    {
        // What the card leaves for text: a card of 220 has 220 - 88 = 132 pixels. The 44 matches
        // the size handed to IconCard in the constructor, so the two have to change together.
        // Below a width of 128 the floor of 40 applies.
        const int w = std::max(40, width() - 16 - 16 - 44 - 12);
        label_->setText(QFontMetrics(label_->font()).elidedText(shownText(labelText_), Qt::ElideRight, w));
        subtitle->setText(QFontMetrics(subtitle->font()).elidedText(shownText(subtitleText_), Qt::ElideRight, w));
        subtitle->setToolTip(plainToolTip(subtitleText_));
    }
    QLabel* label_;
    QString labelText_, subtitleText_;
};

// One row of today's bookings by doctor: the name cut with "…" over the confirmed and pending
// counts, the total over the revenue at the right, a line under it. The list keeps one and paints
// every row with it.
class DoctorStatRow : public ColorPane {
public:
    DoctorStatRow() : ColorPane(QColor(AppTheme::kWhite))
    {
        setBottomLine(QColor(AppTheme::kInputBorder), 1);
        auto* r = new QHBoxLayout(this);
        r->setContentsMargins(0, 8, 0, 8);
        auto* left = new QVBoxLayout;
        left->setSpacing(0);
        name_ = new ElidedLabel({});
        name_->setFont(AppTheme::pixelFont(name_->font(), 13, QFont::Medium));
        AppTheme::setTextColour(name_, AppTheme::kDarkText);
        left->addWidget(name_);
        counts_ = textLabel({}, 11, AppTheme::kGreyText);
        left->addWidget(counts_);
        r->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(0);
        total_ = textLabel({}, 15, AppTheme::kSeed, QFont::Bold);
        total_->setAlignment(Qt::AlignRight);
        right->addWidget(total_);
        revenue_ = textLabel({}, 11, AppTheme::kSuccess);
        revenue_->setAlignment(Qt::AlignRight);
        right->addWidget(revenue_);
        r->addLayout(right);
        // Qt polishes a widget when it is first shown, which never happens to this one. Doing it
        // here applies the style and fonts before the delegate reads the size hints.
        ensurePolished();
    }
    void set(const DashboardStat& s)
    {
        name_->setFullText(s.doctorName);
        counts_->setText(QString::number(s.confirmed) + QStringLiteral(" confirmed \u00B7 ") + QString::number(s.pending)
                         + QStringLiteral(" pending"));
        total_->setText(QString::number(s.total));
        revenue_->setText(rupees(s.revenue));
    }
    // Lays the row out at `size`, as a shown row would be.
    void place(const QSize& size)
    {
        resize(size);
        // Without a show, neither the layout nor the pending resize events would run by
        // themselves. activate() gives the children their geometry, and the event sent below has
        // equal old and new sizes because only its handler is wanted.
        layout()->activate();
        QResizeEvent e(name_->size(), name_->size());
        QCoreApplication::sendEvent(name_, &e); // cuts the name to its width
    }

private:
    ElidedLabel* name_;
    QLabel *counts_, *total_, *revenue_;
};

// Serves only the name, as text and as tool tip. The delegate takes the counts and the revenue
// straight from records(), so they have no role here.
class DoctorStatsModel : public RecordListModel<DashboardStat, &DashboardStat::doctorName> {
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= records().size()) return {};
        if (role == Qt::DisplayRole) return records().at(index.row()).doctorName;
        if (role == Qt::ToolTipRole) return plainToolTip(records().at(index.row()).doctorName);
        return {};
    }
};

// Draws the list's rows with a single DoctorStatRow. The const methods may refill it because only
// the pointer is const to them, so its contents are scratch: whoever measures or renders it must
// call set() first, as the last caller may have left another doctor in it.
class DoctorStatsDelegate : public QStyledItemDelegate {
public:
    explicit DoctorStatsDelegate(QObject* parent) : QStyledItemDelegate(parent)
    {
        // One sample record gives the height used for every row. The list's uniform item sizes and
        // its fixed height, rows times rowHeight(), both rest on it.
        row_->set(DashboardStat{QStringLiteral("Dr"), 1, 1, 0, 0});
        rowHeight_ = row_->sizeHint().height();
    }
    // The row has no parent that would delete it.
    ~DoctorStatsDelegate() override { delete row_; }
    int rowHeight() const { return rowHeight_; }
    // The widths the rows ask for and need at least, as a column of row widgets would.
    QSize widths(const QList<DashboardStat>& stats) const
    {
        QSize w(0, 0);
        for (const DashboardStat& s : stats) {
            row_->set(s);
            w = w.expandedTo({row_->sizeHint().width(), row_->minimumSizeHint().width()});
        }
        return w;
    }
    // The width of 0 makes no demand, since the list view stretches its rows to the viewport.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, rowHeight()}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast holds only while the list uses DoctorStatsModel directly; a proxy model in
        // between would break it.
        const DashboardStat& s = static_cast<const DoctorStatsModel*>(index.model())->records().at(index.row());
        const qreal dpr = p->device()->devicePixelRatioF();
        // The picture depends on the row's size and the screen's pixel ratio as well as on the
        // record, so a resized list or a move to another screen draws it anew, while plain
        // scrolling finds it in the cache. A value newly shown in the row has to be added here
        // too.
        const QString key = QStringLiteral("doctorStat|%1|%2|%3|%4|%5|%6x%7@%8")
                                .arg(s.doctorName)
                                .arg(s.total)
                                .arg(s.confirmed)
                                .arg(s.pending)
                                .arg(s.revenue)
                                .arg(option.rect.width())
                                .arg(option.rect.height())
                                .arg(dpr);
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            row_->set(s);
            row_->place(option.rect.size());
            // The pixmap is sized in device pixels and the rectangle in logical ones: a row of 300
            // by 40 at a ratio of 2 needs 600 by 80. Setting the ratio afterwards lets the row be
            // rendered, and the pixmap drawn, in logical units.
            pixmap = QPixmap(option.rect.size() * dpr);
            pixmap.setDevicePixelRatio(dpr);
            pixmap.fill(Qt::transparent);
            // Leaving out DrawWindowBackground keeps the palette's background away, so whatever
            // the row does not paint itself stays transparent.
            row_->render(&pixmap, {}, {}, QWidget::DrawChildren);
            QPixmapCache::insert(key, pixmap);
        }
        p->drawPixmap(option.rect.topLeft(), pixmap);
    }

private:
    DoctorStatRow* row_ = new DoctorStatRow;
    int rowHeight_ = 0;
};

} // namespace

// Today's bookings by doctor: one painted row a doctor in a list as high as its rows (the page
// scrolls), so only the rows in view are drawn and a reload reports only what changed.
class DoctorStatsList : public QListView {
public:
    DoctorStatsList()
    {
        setObjectName(QStringLiteral("doctorStatList"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        // Lets the view measure one row instead of each, which holds because the delegate gives
        // them all the same height.
        setUniformItemSizes(true);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        delegate_ = new DoctorStatsDelegate(this);
        setItemDelegate(delegate_);
        setModel(&model_);
    }
    void setStats(const QList<DashboardStat>& stats)
    {
        model_.setRecords(stats);
        widths_ = delegate_->widths(stats);
        setFixedHeight(int(stats.size()) * delegate_->rowHeight());
        // Needed when the number of doctors stays the same but their names or figures do not:
        // setFixedHeight then changes nothing, and the layout would not learn of the new widths.
        updateGeometry();
    }
    QSize sizeHint() const override { return {widths_.width(), height()}; }
    QSize minimumSizeHint() const override { return {widths_.height(), height()}; }

protected:
    void wheelEvent(QWheelEvent* e) override { e->ignore(); } // the page scrolls

private:
    DoctorStatsModel model_;
    DoctorStatsDelegate* delegate_;
    QSize widths_; // width: asked for; height: the least
};

QString DashboardScreen::initials(const QString& name)
{
    return initialsOf(name, QStringLiteral("?"));
}

DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardScreen"));
    // Has to precede the build methods, which use controller_ to fill their cards and to listen.
    controller_ = &Registry::instance().put<DashboardController>([] { return new DashboardController; });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboardContent"));
    scroll->setWidgetResizable(true);
    setSeeThrough(scroll);
    setThinScrollBars(scroll);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(16);
    col->addWidget(buildTopStats());
    col->addWidget(buildTodayBreakdown());
    listsArea_ = new QWidget;
    listsArea_->setObjectName(QStringLiteral("dashboardLists"));
    listsBox_ = new QBoxLayout(QBoxLayout::TopToBottom, listsArea_);
    listsBox_->setContentsMargins(0, 0, 0, 0);
    listsBox_->setSpacing(16);
    // The order of these two matters, because eventFilter sets their stretch by index: 0 is the
    // recent bookings, 1 the doctors.
    listsBox_->addWidget(buildRecentBookings(), 0, Qt::AlignTop);
    listsBox_->addWidget(buildDoctorBreakdown(), 0, Qt::AlignTop);
    // listsArea_ is a plain QWidget, so its resizes are caught by a filter instead of an override.
    listsArea_->installEventFilter(this);
    col->addWidget(listsArea_);
    col->addStretch(1);
    scroll->setWidget(content);
    // Must follow setWidget, which turns the content's background fill on.
    content->setAutoFillBackground(false);
    pages_ = new ListStates(QStringLiteral("dashboard"), scroll, {}, {AppTheme::kGreyText, false});
    pages_->setObjectName(QStringLiteral("dashboardBody"));
    pages_->setPageNames(QStringLiteral("dashboardLoadingPage"), QStringLiteral("dashboardFailed"));
    connect(pages_, &ListStates::retryClicked, this, [this] { controller_->run(controller_->loadDashboard()); });

    // The date of the day the page was built.
    auto* chip = new ColorPane(QColor(AppTheme::kTrackGrey), 16);
    chip->setObjectName(QStringLiteral("dashboardDateChip"));
    auto* chipBox = new QHBoxLayout(chip);
    chipBox->setContentsMargins(12, 6, 12, 6);
    auto* date = textLabel(LocalTime::format(QDateTime::currentDateTime(), QStringLiteral("ddd, d MMM yyyy")), 12, AppTheme::kGreyText);
    date->setObjectName(QStringLiteral("dashboardDate"));
    chipBox->addWidget(date);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("dashboard"), QStringLiteral("Dashboard"), pages_, chip));

    controller_->isLoading.listen(this, [this](bool) { showState(); });
    controller_->errorText.listen(this, [this](const QString&) { showState(); });
    // Sets the first page from the values as they stand, without waiting for one of them to
    // change.
    showState();
}

// Runs on a change of isLoading or of errorText and looks at both each time, so the page shown at
// the end does not depend on which the controller sets first.
void DashboardScreen::showState()
{
    // A failure stays on screen until a load succeeds.
    if (!controller_->errorText().isEmpty()) pages_->showError(controller_->errorText());
    else if (controller_->isLoading()) pages_->showLoading();
    else pages_->showContent();
}

bool DashboardScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listsArea_ && event->type() == QEvent::Resize) {
        // width() is already the new one when the resize event arrives.
        const bool side = listsArea_->width() > kSideBySideAbove;
        listsBox_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Side by side the spare width is split 3 to 2, so 1000 pixels become about 600 and 400
        // where the cards' least widths allow it. Stacked, the stretch of 0 leaves each card at
        // its own height.
        listsBox_->setStretch(0, side ? 3 : 0);
        listsBox_->setStretch(1, side ? 2 : 0);
        listsArea_->setProperty("sideBySide", side);
    }
    // The event is only watched, not consumed, so the area still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QWidget* DashboardScreen::buildTopStats()
{
    auto* row = new WrapRow(220, 16);
    row->setObjectName(QStringLiteral("dashboardStats"));
    struct Def {
        const char *label, *icon, *name;
        QRgb color;
    };
    // The order is tied to the indices in `update` below: an entry put in the middle would shift
    // the figures of all cards after it.
    const Def defs[] = {{"Total Doctors", "medical_services", "statDoctors", AppTheme::kSeed},
                        {"Today's Bookings", "today", "statTodayBookings", AppTheme::kInfo},
                        {"Revenue Today", "currency_rupee", "statRevenueToday", AppTheme::kSuccess},
                        {"Revenue This Month", "trending_up", "statRevenueMonth", AppTheme::kAccent},
                        {"Ambulance Today", "local_shipping", "statAmbulance", AppTheme::kDanger}};
    QList<StatCard*> cards;
    for (const Def& d : defs) {
        auto* card = new StatCard(QString::fromLatin1(d.label), QString::fromLatin1(d.icon), d.color);
        card->setObjectName(QString::fromLatin1(d.name));
        row->add(card);
        cards << card;
    }
    DashboardController* c = controller_;
    // The listeners keep copies of this lambda after the method has returned, so it captures the
    // controller pointer and the card list by value; a reference to the local list would dangle.
    const auto update = [c, cards] {
        cards[0]->set(QString::number(c->activeDoctors()), QString::number(c->totalDoctors()) + QStringLiteral(" total"));
        cards[1]->set(QString::number(c->todayTotal()), QStringLiteral("appointments"));
        cards[2]->set(rupees(c->todayRevenue()), QStringLiteral("collected"));
        cards[3]->set(rupees(c->monthRevenue()), QString::number(c->monthBookings()) + QStringLiteral(" bookings"));
        cards[4]->set(QString::number(c->ambulanceToday()), QStringLiteral("requests"));
    };
    // A change of any one figure refills all five cards. This only sets texts, and it spares a
    // mapping from figure to card, since some cards show two figures.
    for (Observable<int>* o : {&c->activeDoctors, &c->totalDoctors, &c->todayTotal, &c->monthBookings, &c->ambulanceToday})
        o->listen(row, [update](int) { update(); });
    for (Observable<double>* o : {&c->todayRevenue, &c->monthRevenue}) o->listen(row, [update](double) { update(); });
    update();
    return row;
}

QWidget* DashboardScreen::buildTodayBreakdown()
{
    auto* card = new FigureCard(QStringLiteral("Today's status breakdown"), {}, FigureCard::Header::Caption);
    card->setObjectName(QStringLiteral("todayBreakdown"));
    auto* holder = new QWidget;
    breakdownBox_ = new QHBoxLayout(holder);
    breakdownBox_->setContentsMargins(0, 0, 0, 0);
    breakdownBox_->setSpacing(16);
    card->body()->addWidget(holder);
    DashboardController* c = controller_;
    // The total is watched along with the four counts because each tile is given it as well.
    for (Observable<int>* o : {&c->todayTotal, &c->todayConfirmed, &c->todayPending, &c->todayCompleted, &c->todayCancelled})
        o->listen(holder, [this](int) { rebuildBreakdown(); });
    rebuildBreakdown();
    return card;
}

void DashboardScreen::rebuildBreakdown()
{
    // Without this the new tiles would be added beside the old ones.
    clearCardRows(breakdownBox_);
    const struct {
        const char* label;
        int count;
        QRgb color;
    } tiles[] = {{"Confirmed", controller_->todayConfirmed(), AppTheme::kInfo},
                 {"Pending", controller_->todayPending(), AppTheme::kWarning},
                 {"Completed", controller_->todayCompleted(), AppTheme::kSuccess},
                 {"Cancelled", controller_->todayCancelled(), AppTheme::kDanger}};
    for (const auto& t : tiles) {
        auto* item = new BreakdownItem(QString::fromLatin1(t.label), t.count, controller_->todayTotal(), QColor(t.color));
        item->setObjectName(QStringLiteral("breakdown") + QString::fromLatin1(t.label));
        // Equal stretch gives the four tiles equal shares of the width.
        breakdownBox_->addWidget(item, 1);
    }
}

QWidget* DashboardScreen::buildRecentBookings()
{
    auto* card = new FigureCard(QStringLiteral("Recent bookings"), {}, FigureCard::Header::Caption);
    card->setObjectName(QStringLiteral("recentBookings"));
    // "View all" only for those whose side bar offers the bookings page.
    bool offered = false;
    // Decided once, when the card is built: a later change of the signed-in admin neither adds nor
    // removes the button. With no AuthController registered there is no button.
    if (auto* auth = Registry::instance().find<AuthController>())
        for (const NavEntry& e : navEntries(auth->currentAdmin().get())) offered = offered || e.route == QLatin1String("/bookings");
    if (offered) {
        auto* all = new QPushButton(QStringLiteral("View all"));
        all->setObjectName(QStringLiteral("recentViewAll"));
        all->setFlat(true);
        all->setCursor(Qt::PointingHandCursor);
        all->setFont(AppTheme::pixelFont(all->font(), 12));
        AppTheme::setButtonTextColour(all, AppTheme::kSeed);
        connect(all, &QPushButton::clicked, this, [] { Router::instance().offAllNamed(QStringLiteral("/bookings")); });
        card->setHeaderAction(all);
    }
    recentBox_ = card->addRows();
    controller_->recentBookings.listen(recentBox_->parentWidget(),
                                       [this](const QList<RecentBooking>&) { rebuildRecent(); });
    rebuildRecent();
    return card;
}

void DashboardScreen::rebuildRecent()
{
    // All rows are replaced on each change, which stays cheap because computeBookings hands over
    // at most kRecentCount of them.
    clearCardRows(recentBox_);
    const QList<RecentBooking>& list = controller_->recentBookings();
    if (list.isEmpty()) {
        auto* none = textLabel(QStringLiteral("No recent bookings"), 13, AppTheme::kGreyText);
        none->setObjectName(QStringLiteral("recentEmpty"));
        recentBox_->addWidget(none);
        return;
    }
    for (int i = 0; i < list.size(); ++i) {
        const RecentBooking& b = list[i];
        auto* row = new ColorPane(QColor(AppTheme::kWhite));
        row->setBottomLine(QColor(AppTheme::kInputBorder), 1);
        row->setObjectName(QStringLiteral("recentRow_%1").arg(i));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 8, 0, 8);
        r->setSpacing(10);
        auto* avatar = new InitialsCircle(initials(b.patientName), 32, QColor(AppTheme::kIndigoFill), QColor(AppTheme::kSeed), 12);
        avatar->setObjectName(QStringLiteral("recentAvatar"));
        r->addWidget(avatar);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* patient = elidedTextLabel(b.patientName, 13, AppTheme::kDarkText, QFont::Medium);
        patient->setObjectName(QStringLiteral("recentPatient"));
        names->addWidget(patient);
        names->addWidget(elidedTextLabel(b.doctorName, 11, AppTheme::kGreyText));
        // The names take all spare width and are cut when it runs short, while the avatar, date
        // and badge get no stretch.
        r->addLayout(names, 1);
        // computeBookings leaves the date invalid when the stored one is not a timestamp; such a
        // booking gets a dash.
        auto* date = textLabel(b.date.isValid() ? LocalTime::format(b.date, QStringLiteral("d MMM")) : QStringLiteral("\u2014"),
                          12, AppTheme::kGreyText);
        date->setObjectName(QStringLiteral("recentDate"));
        r->addWidget(date);
        auto* badge = new StatusBadge(b.status);
        badge->setObjectName(QStringLiteral("recentStatus"));
        r->addWidget(badge);
        recentBox_->addWidget(row);
    }
}

QWidget* DashboardScreen::buildDoctorBreakdown()
{
    auto* card = new FigureCard(QStringLiteral("Today's bookings by doctor"), {}, FigureCard::Header::Caption);
    card->setObjectName(QStringLiteral("doctorBreakdown"));
    QVBoxLayout* box = card->addRows();
    // The notice and the list both stay in the card for good, and rebuildDoctors shows one or the
    // other. Both have to exist before its first call below.
    doctorsEmpty_ = textLabel(QStringLiteral("No bookings today"), 13, AppTheme::kGreyText);
    doctorsEmpty_->setObjectName(QStringLiteral("doctorsEmpty"));
    box->addWidget(doctorsEmpty_);
    doctorList_ = new DoctorStatsList;
    box->addWidget(doctorList_);
    controller_->doctorBreakdown.listen(box->parentWidget(), [this](const QList<DashboardStat>&) { rebuildDoctors(); });
    rebuildDoctors();
    return card;
}

void DashboardScreen::rebuildDoctors()
{
    const QList<DashboardStat>& list = controller_->doctorBreakdown();
    doctorsEmpty_->setVisible(list.isEmpty());
    doctorList_->setVisible(!list.isEmpty());
    // Also called for an empty list, so that the model drops its old rows and the height goes to
    // 0.
    doctorList_->setStats(list);
}
