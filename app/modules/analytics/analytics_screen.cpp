/*
 * Builds the analytics page once as a widget tree and keeps it up to date by listening to
 * observable values on a controller. The constructor obtains the controller, builds the period bar
 * and the section cards, and puts them into a set of pages that showState() switches between
 * loading, error and content. The section builders capture raw widget pointers in an update lambda
 * and bind it to a controller value, so figures flow from controller to widgets. Clicks go the
 * other way, as calls to period.set(), sortDoctors() or loadAll(), and the screen redraws when the
 * values change. The period chips and the doctor rows are rebuilt as a whole instead of being
 * updated in place.
 */
#include "modules/analytics/analytics_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/analytics/analytics_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/charts/figure_card.h"
#include "widgets/charts/share_bar.h"
#include "widgets/charts/stacked_bar_chart.h"
#include "widgets/charts/trend_chart.h"
#include "widgets/color_pane.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/list_controls.h"
#include "widgets/list_frame.h"
#include "widgets/scrolling.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Analytics;

namespace {

// Plain digits without a thousands separator, whatever the locale: 12345 gives "12345".
QString count(int n) { return QString::number(n); }

// One overview tile: icon badge, then label, value in the tile's colour and subtitle.
class StatTile : public IconCard {
public:
    StatTile(const QString& label, QRgb color, const QString& icon) : IconCard(icon, color, 40, 22, Qt::AlignTop)
    {
        QVBoxLayout* col = texts();
        col->setSpacing(2);
        col->addWidget(textLabel(label, 12, AppTheme::kGreyText));
        value = textLabel({}, 20, color, QFont::Bold);
        value->setObjectName(QStringLiteral("tileValue"));
        col->addWidget(value);
        subtitle = textLabel({}, 11, AppTheme::kGreyText);
        subtitle->setObjectName(QStringLiteral("tileSubtitle"));
        // No minimum width and an ignored size hint keep a long subtitle from widening its tile,
        // so the three grid columns can stay equally wide.
        subtitle->setMinimumWidth(0);
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(subtitle);
    }
    void set(const QString& v, const QString& s)
    {
        value->setText(v);
        // Cuts the subtitle to the label's width at the moment of the call, counting at least 40
        // px so that a squeezed label still has room for some text. The tooltip is made from the
        // uncut string.
        subtitle->setText(QFontMetrics(subtitle->font()).elidedText(shownText(s), Qt::ElideRight, std::max(40, subtitle->width())));
        subtitle->setToolTip(plainToolTip(s));
    }
    QLabel* value;
    QLabel* subtitle;
};

// The whole label list goes to sparseLabels() in point order, the same order valuesOf() uses, so
// both must be built from the same series.
QStringList labelsOf(const QList<ChartPoint>& series)
{
    QStringList out;
    for (const ChartPoint& p : series) out << p.label;
    return sparseLabels(out);
}

QList<double> valuesOf(const QList<ChartPoint>& series)
{
    QList<double> out;
    for (const ChartPoint& p : series) out << p.value;
    return out;
}

// The conversion drops the fraction and does not round: an axis value of 12.9 reads "12".
QString integerLabel(double v) { return QString::number(qint64(v)); }

// Calls `update` with the value now and on every change while `context` lives.
template <typename T, typename Fn>
void follow(Observable<T>& value, QObject* context, Fn update)
{
    // `update` mostly holds raw widget pointers, so `context` has to be one of those widgets or a
    // parent of them; otherwise a change could reach a deleted widget. It is passed on without
    // being moved because the next line still calls it.
    value.listen(context, update);
    update(value());
}

// The value stays unset here; the section's update lambda fills it with setValue() when its
// figures exist.
MiniStat* miniStat(const QString& label, const QString& name)
{
    auto* stat = new MiniStat(label);
    stat->setObjectName(name);
    return stat;
}

// The label is both the visible text and the tail of the bar's object name, so labels within one
// group must differ for a lookup by name to work. It is read as Latin-1.
struct BarDef {
    const char* label;
    QRgb color;
};

// One bar a definition, named <prefix><label>, added to `box`.
QList<ShareBar*> shareBars(QBoxLayout* box, ShareBar::Form form, std::initializer_list<BarDef> defs,
                           const QString& prefix)
{
    QList<ShareBar*> bars;
    for (const BarDef& d : defs) {
        // Bars start at 0 of 0 and get their numbers later through setValues().
        auto* bar = new ShareBar(form, QString::fromLatin1(d.label), 0, 0, QColor(d.color));
        bar->setObjectName(prefix + QString::fromLatin1(d.label));
        box->addWidget(bar);
        bars << bar;
    }
    // The bars come back in the order of `defs`. Callers depend on this, since they pair bar i
    // with entry i of their own array of counts.
    return bars;
}

// A section card's body: `none` until the figures arrive, then a column without margins that
// the caller fills (page 1 of the returned stack).
std::pair<QStackedWidget*, QVBoxLayout*> noneOrContent(FigureCard* card, QLabel* none)
{
    auto* stack = new QStackedWidget;
    // The order of insertion fixes the page numbers: `none` is page 0 and the content page 1. The
    // first page added also becomes the current one, so a card opens on `none`.
    stack->addWidget(none);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(content);
    card->body()->addWidget(stack);
    return {stack, col};
}

// "No data yet." in small grey text, 120 px high.
QLabel* noDataYet()
{
    auto* none = textLabel(QStringLiteral("No data yet."), 12, AppTheme::kGreyText);
    none->setAlignment(Qt::AlignCenter);
    none->setFixedHeight(120);
    return none;
}

// The small trend at the foot of a section: an upper-case caption over a line without axes.
TrendChart* periodTrend(QVBoxLayout* col, const QString& caption, QRgb color, const QString& name)
{
    col->addWidget(textLabel(caption, 10, AppTheme::kGreyText, QFont::DemiBold));
    // With the axes off no label texts are needed, which is why callers pass an empty list of
    // labels to setData().
    auto* trend =
        new TrendChart({.color = QColor(color), .lineWidth = 2, .height = 80, .topFactor = 1.2, .axes = false});
    trend->setObjectName(name);
    col->addWidget(trend);
    return trend;
}

QWidget* twoColumns(QWidget* left, QWidget* right)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Equal stretch splits the width in half. Top alignment lets each card keep its own height
    // instead of being stretched to match a taller neighbour.
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return w;
}

} // namespace

AnalyticsScreen::AnalyticsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("analyticsScreen"));
    // Must come before the build methods, because they read through controller_ at once:
    // buildPeriodSwitcher(), the first to run, already asks for the current period while making
    // its chips.
    controller_ = &Registry::instance().put<AnalyticsController>([] { return new AnalyticsController; });

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("analyticsContent"));
    auto* contentBox = new QVBoxLayout(content);
    contentBox->setContentsMargins(0, 0, 0, 0);
    contentBox->setSpacing(0);
    // The period bar sits outside the scroll area, so it stays in view while the sections scroll
    // beneath it.
    contentBox->addWidget(buildPeriodSwitcher());
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    // Makes the sections follow the width of the viewport, so the tiles and the two-column rows
    // grow and shrink with the window.
    scroll->setWidgetResizable(true);
    setSeeThrough(scroll);
    setThinScrollBars(scroll);
    auto* sections = new QWidget;
    auto* col = new QVBoxLayout(sections);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(16);
    col->addWidget(buildOverviewCards());
    col->addWidget(twoColumns(buildRevenueChart(), buildBookingVolumeChart()));
    col->addWidget(buildDoctorPerformance());
    col->addWidget(twoColumns(buildPatientGrowthChart(), buildAmbulanceSection()));
    col->addWidget(twoColumns(buildLabSection(), buildAirAmbulanceSection()));
    col->addStretch(1);
    scroll->setWidget(sections);
    // Has to follow setWidget(), which turns automatic background filling on for the widget it
    // receives. Set earlier, this would be undone and the sections would paint over the
    // see-through scroll area.
    sections->setAutoFillBackground(false);
    contentBox->addWidget(scroll, 1);
    pages_ = new ListStates(QStringLiteral("analytics"), content, {}, {AppTheme::kGreyText, false});
    pages_->setObjectName(QStringLiteral("analyticsBody"));
    pages_->setPageNames(QStringLiteral("analyticsLoadingPage"), QStringLiteral("analyticsFailed"));
    // The error label and the retry button are created inside ListStates and found by object name.
    // The results are used directly, here and in showState(), so these names must go on matching
    // the ones ListStates gives its children.
    pages_->findChild<QLabel*>(QStringLiteral("analyticsError"))->setAlignment(Qt::AlignCenter);
    retry_ = pages_->findChild<QPushButton*>(QStringLiteral("analyticsRetry"));
    // Retry and the refresh button take the same route and reload everything, not just the part
    // that failed.
    connect(pages_, &ListStates::retryClicked, this, [this] { controller_->run(controller_->loadAll()); });

    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("analyticsRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(AppTheme::kGreyText), 20));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { controller_->run(controller_->loadAll()); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("analytics"), QStringLiteral("Analytics"), pages_, refresh));

    // Both listeners ignore the value they are given and let showState() read the two values
    // together, so one function decides the page whichever value changed. The direct call
    // afterwards picks the page for the state at start-up.
    controller_->isLoading.listen(this, [this](bool) { showState(); });
    controller_->errorText.listen(this, [this](const QString&) { showState(); });
    showState();
}

void AnalyticsScreen::showState()
{
    // A failure stays on screen until a load succeeds; a retry under way only disables its button.
    retry_->setEnabled(!controller_->isLoading());
    // An error text outranks loading, and loading outranks content. Refreshing a page that shows
    // figures therefore replaces them with the loading page until isLoading falls back to false.
    if (!controller_->errorText().isEmpty()) pages_->showError(controller_->errorText());
    else if (controller_->isLoading()) pages_->showLoading();
    else pages_->showContent();
}

QWidget* AnalyticsScreen::buildPeriodSwitcher()
{
    auto* bar = new ColorPane(QColor(AppTheme::kWhite));
    bar->setObjectName(QStringLiteral("periodBar"));
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 10, 24, 10);
    row->setSpacing(8);
    // The chips get a widget and layout of their own, so that rebuildPeriodChips() can empty that
    // layout without touching the stretch and the summary beside it.
    chips_ = new QWidget;
    chips_->setLayout(new QHBoxLayout);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    chips_->layout()->setSpacing(8);
    row->addWidget(chips_);
    row->addStretch(1);
    summary_ = textLabel({}, 12, AppTheme::kGreyText);
    summary_->setObjectName(QStringLiteral("analyticsSummary"));
    row->addWidget(summary_);
    rebuildPeriodChips();
    controller_->period.listen(this, [this](const QString&) { rebuildPeriodChips(); });
    controller_->overview.listen(this, [this](const std::optional<OverviewStats>& o) {
        // Without an overview the line is hidden and keeps its old text. With one it reads, for
        // example, "120 patients • 14 doctors • 9 ambulance trips • 2 air queries".
        summary_->setVisible(o.has_value());
        if (o)
            summary_->setText(count(o->totalPatients) + QStringLiteral(" patients • ") + count(o->totalDoctors)
                              + QStringLiteral(" doctors • ") + count(o->ambulanceTrips)
                              + QStringLiteral(" ambulance trips • ") + count(o->airQueries)
                              + QStringLiteral(" air queries"));
    });
    summary_->hide();
    return bar;
}

void AnalyticsScreen::rebuildPeriodChips()
{
    auto* box = chips_->layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The columns are the caption, the period key given to the controller, and the object name.
    // The key has to be spelled as the controller spells it, or no chip would appear selected.
    const char* const chips[][3] = {{"Daily", "daily", "periodDaily"},
                                    {"Weekly", "weekly", "periodWeekly"},
                                    {"Monthly", "monthly", "periodMonthly"}};
    for (const auto& c : chips) {
        const QString key = QString::fromLatin1(c[1]);
        // The selected state is passed in at construction, which is why a change of period
        // rebuilds the row. With the period at "weekly" the comparison holds for the second chip
        // alone.
        auto* chip = new TabChip(QString::fromLatin1(c[0]), controller_->period() == key, [this, key] {
            // The page's handlers never let a failure escape: the controller shows it instead.
            controller_->period.set(key);
        });
        chip->setObjectName(QString::fromLatin1(c[2]));
        box->addWidget(chip);
    }
}

QWidget* AnalyticsScreen::buildOverviewCards()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("overviewTiles"));
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    struct TileDef {
        const char* label;
        QRgb color;
        const char* icon;
        const char* name;
    };
    // The order matters twice: it sets the place in the grid, and the update lambda below
    // addresses the tiles by index. Moving a row here means moving its tiles[n] line too.
    const TileDef defs[] = {
        {"Platform revenue", AppTheme::kSuccess, "account_balance", "tilePlatformRevenue"},
        {"Doctor fees held", AppTheme::kSeed, "account_balance_wallet", "tileFeesHeld"},
        {"Doctor fees settled", AppTheme::kInfo, "check_circle", "tileFeesSettled"},
        {"Total Patients", AppTheme::kSeed, "people", "tilePatients"},
        {"Bookings Today", AppTheme::kWarning, "calendar_today", "tileBookingsToday"},
        {"Lab Bookings", AppTheme::kInfo, "science", "tileLabBookings"},
    };
    QList<StatTile*> tiles;
    for (int i = 0; i < 6; ++i) {
        auto* tile = new StatTile(QString::fromLatin1(defs[i].label), defs[i].color, QString::fromLatin1(defs[i].icon));
        tile->setObjectName(QString::fromLatin1(defs[i].name));
        // Fills three columns row by row: i = 4 gives row 1, column 1, the middle of the second
        // row.
        grid->addWidget(tile, i / 3, i % 3);
        tiles << tile;
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    const auto update = [w, tiles](const std::optional<OverviewStats>& o) {
        // A hidden widget takes no room in the column, so without an overview the sections below
        // move up. The tiles keep their last texts while hidden.
        w->setVisible(o.has_value());
        if (!o) return;
        tiles[0]->set(formatCurrency(o->platformRevenue), QStringLiteral("Portal fee + GST · all-time"));
        tiles[1]->set(formatCurrency(o->doctorFeesHeld), QStringLiteral("Collected, awaiting settlement"));
        tiles[2]->set(formatCurrency(o->doctorFeesSettled), QStringLiteral("Paid out to doctors"));
        // Reads, for example, "250" with the subtitle "12 doctors (9 active)".
        tiles[3]->set(count(o->totalPatients), count(o->totalDoctors) + QStringLiteral(" doctors (")
                                                   + count(o->activeDoctors) + QStringLiteral(" active)"));
        tiles[4]->set(count(o->bookingsToday), count(o->pendingBookings) + QStringLiteral(" pending"));
        tiles[5]->set(count(o->labBookings), count(o->ambulanceTrips) + QStringLiteral(" ambulance trips"));
    };
    follow(controller_->overview, w, update);
    return w;
}

QWidget* AnalyticsScreen::buildRevenueChart()
{
    auto* card = new FigureCard(QStringLiteral("Platform Revenue Trend"), QStringLiteral("Portal fee + GST · paid bookings"));
    card->setObjectName(QStringLiteral("revenueSection"));
    auto* chart = new TrendChart({.color = QColor(AppTheme::kSuccess), .lineWidth = 2.5, .height = 200, .topFactor = 1.2,
                                  .axes = true, .leftLabel = [](double v) { return formatCurrency(v); },
                                  .emptyText = QStringLiteral("No data yet.")});
    chart->setObjectName(QStringLiteral("revenueChart"));
    card->body()->addWidget(chart);
    const auto update = [this, chart](const QList<ChartPoint>& s) {
        // The maximum is not worked out from `s` but read from the controller when the series
        // changes, so the controller must have it ready by the time revenueTrend notifies.
        chart->setData(labelsOf(s), valuesOf(s), controller_->maxRevenue());
    };
    follow(controller_->revenueTrend, chart, update);
    return card;
}

QWidget* AnalyticsScreen::buildBookingVolumeChart()
{
    auto* card = new FigureCard(QStringLiteral("Booking Volume"), QStringLiteral("Appointments · Ambulance · Lab"));
    card->setObjectName(QStringLiteral("volumeSection"));
    // The colour order is appointments, ambulance, lab. The legends and the triples built in the
    // update lambda follow the same order; changing one of the three alone would mislabel the
    // bars.
    auto* chart = new StackedBarChart({.colors = {QColor(AppTheme::kSeed), QColor(AppTheme::kDanger), QColor(AppTheme::kSuccess)},
                                       .height = 180, .barPixels = 8, .topFactor = 1.2, .leftLabel = integerLabel,
                                       .emptyText = QStringLiteral("No data yet.")});
    chart->setObjectName(QStringLiteral("volumeChart"));
    card->body()->addWidget(chart);
    auto* legends = new QHBoxLayout;
    legends->setSpacing(16);
    // The stretch here and the one after the last legend keep the group centred under the chart.
    legends->addStretch(1);
    legends->addWidget(new Legend(QColor(AppTheme::kSeed), QStringLiteral("Appointments")));
    legends->addWidget(new Legend(QColor(AppTheme::kDanger), QStringLiteral("Ambulance")));
    legends->addWidget(new Legend(QColor(AppTheme::kSuccess), QStringLiteral("Lab")));
    legends->addStretch(1);
    card->body()->addLayout(legends);
    const auto update = [this, chart](const QList<BookingVolumePoint>& s) {
        QStringList labels;
        QList<std::array<int, 3>> groups;
        for (const BookingVolumePoint& p : s) {
            labels << p.label;
            // One triple per point: 5 appointments, 2 ambulance trips and 3 lab bookings become
            // {5, 2, 3}, coloured by position.
            groups.append({p.appointments, p.ambulance, p.lab});
        }
        chart->setData(sparseLabels(labels), groups, controller_->maxBookings());
    };
    follow(controller_->bookingVolume, chart, update);
    return card;
}

QWidget* AnalyticsScreen::buildDoctorPerformance()
{
    auto* card = new FigureCard(QStringLiteral("Doctor Performance"),
                                QStringLiteral("All-time • Click column header to sort"));
    card->setObjectName(QStringLiteral("doctorSection"));
    doctorBox_ = card->addRows();
    // After the first build this is what triggers a rebuild. Nothing here listens to sortKey or
    // sortDescending, so a new sort order becomes visible when doctorStats notifies.
    controller_->doctorStats.listen(doctorBox_->parentWidget(),
                                    [this](const QList<DoctorAnalyticsStat>&) { rebuildDoctorTable(); });
    rebuildDoctorTable();
    return card;
}

void AnalyticsScreen::rebuildDoctorTable()
{
    // The clicked heading may be among the rows: it goes once its click has been handled.
    clearCardRows(doctorBox_);
    // The list is shown in the order the controller holds it; no sorting happens here. It is a
    // reference into the controller, so doctorStats must not be changed while the rows are being
    // built.
    const QList<DoctorAnalyticsStat>& stats = controller_->doctorStats();
    // With no doctors the message stands alone, without the sort headings or the divider.
    if (stats.isEmpty()) {
        auto* none = textLabel(QStringLiteral("No booking data yet."), 13, AppTheme::kGreyText);
        none->setObjectName(QStringLiteral("doctorEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(60);
        doctorBox_->addWidget(none);
        return;
    }
    // The heading and the doctor rows share these 3:1:1:1 stretch factors, which is what lines the
    // columns up. Leaving spacing and minimum sizes aside, 600 px split into 300, 100, 100 and
    // 100.
    const auto columns = [](QHBoxLayout* row, QWidget* doctor, QWidget* a, QWidget* b, QWidget* c) {
        row->addWidget(doctor, 3);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        row->addWidget(c, 1);
    };
    auto* heading = new QWidget;
    heading->setObjectName(QStringLiteral("doctorHeading"));
    auto* headRow = new QHBoxLayout(heading);
    headRow->setContentsMargins(0, 0, 0, 8);
    // Caption, sort key, object name. The caption "Completed" goes with the key "rate": the column
    // shows and sorts by the completion rate, not by the number of completed bookings.
    const char* const sortable[][3] = {{"Bookings", "bookings", "sortBookings"},
                                       {"Completed", "rate", "sortRate"},
                                       {"Revenue", "revenue", "sortRevenue"}};
    QList<QWidget*> heads;
    for (const auto& h : sortable) {
        const QString key = QString::fromLatin1(h[1]);
        const bool active = controller_->sortKey() == key;
        auto* button = new QPushButton(QString::fromLatin1(h[0]));
        button->setObjectName(QString::fromLatin1(h[2]));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(AppTheme::pixelFont(button->font(), 12, QFont::DemiBold));
        const QRgb color = active ? AppTheme::kSeed : AppTheme::kGreyText;
        AppTheme::setPlainButton(button, color);
        if (active) {
            button->setIcon(Icons::icon(controller_->sortDescending() ? QStringLiteral("arrow_downward")
                                                                      : QStringLiteral("arrow_upward"),
                                        QColor(AppTheme::kSeed), 14));
            // Reversing the layout direction moves the arrow to the right of the caption; by
            // default a button draws its icon on the left.
            button->setLayoutDirection(Qt::RightToLeft);
            // Records the direction as text on the button, since it cannot be read back from the
            // icon.
            button->setProperty("arrow", controller_->sortDescending() ? "down" : "up");
        }
        connect(button, &QPushButton::clicked, this, [this, key] { controller_->sortDoctors(key); });
        heads << button;
    }
    // The headings are passed in the order of `sortable`, which has to match the total, rate and
    // revenue cells passed for the rows below.
    columns(headRow, textLabel(QStringLiteral("Doctor"), 12, AppTheme::kGreyText, QFont::DemiBold), heads[0], heads[1], heads[2]);
    doctorBox_->addWidget(heading);
    auto* divider = new ColorPane(QColor(AppTheme::kInputBorder));
    divider->setFixedHeight(1);
    doctorBox_->addWidget(divider);

    // The template argument is spelled out because 10 is an int and size() a qsizetype, so the
    // type could not be deduced. The number in the row's object name is its position in the
    // current order and does not identify a doctor.
    for (int i = 0; i < std::min<qsizetype>(10, stats.size()); ++i) {
        const DoctorAnalyticsStat& s = stats[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("doctorRow_%1").arg(i));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 8, 0, 8);
        auto* who = new QWidget;
        auto* whoRow = new QHBoxLayout(who);
        whoRow->setContentsMargins(0, 0, 0, 0);
        whoRow->setSpacing(10);
        const QString initial = initialsOf(s.name, QStringLiteral("D"), 1);
        whoRow->addWidget(new InitialsCircle(initial, 28, QColor(AppTheme::kIndigoFill), QColor(AppTheme::kSeed), 12));
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* name = new ElidedLabel(s.name);
        name->setFont(AppTheme::pixelFont(name->font(), 13, QFont::Medium));
        AppTheme::setTextColour(name, AppTheme::kDarkText);
        name->setObjectName(QStringLiteral("doctorName"));
        names->addWidget(name);
        // A doctor without this ID gets no second label, so the name stands alone instead of above
        // a blank line.
        if (!s.customUID.isEmpty()) {
            auto* uid = textLabel(s.customUID, 11, AppTheme::kGreyText);
            uid->setObjectName(QStringLiteral("doctorUid"));
            names->addWidget(uid);
        }
        whoRow->addLayout(names, 1);
        auto* total = textLabel(count(s.total), 13, AppTheme::kDarkText);
        total->setObjectName(QStringLiteral("doctorTotal"));
        total->setAlignment(Qt::AlignCenter);
        auto* rate = new QWidget;
        auto* rateRow = new QHBoxLayout(rate);
        rateRow->setContentsMargins(0, 0, 0, 0);
        rateRow->setSpacing(6);
        // This stretch and its twin at the end centre the bar and the percentage together. Both
        // are taken from completionRate(), so they cannot disagree.
        rateRow->addStretch(1);
        rateRow->addWidget(new RateBar(s.completionRate(), QColor(AppTheme::kSuccess)));
        auto* pct = textLabel(percentText(s.completionRate(), 0), 12, AppTheme::kGreyText);
        pct->setObjectName(QStringLiteral("doctorRate"));
        rateRow->addWidget(pct);
        rateRow->addStretch(1);
        auto* revenue = textLabel(formatCurrency(s.revenue), 13, AppTheme::kDarkText);
        revenue->setObjectName(QStringLiteral("doctorRevenue"));
        revenue->setAlignment(Qt::AlignCenter);
        columns(r, who, total, rate, revenue);
        doctorBox_->addWidget(row);
    }
    // With 13 doctors the table shows 10 rows and "+ 3 more doctors"; with exactly 10 the line is
    // left out.
    if (stats.size() > 10) {
        auto* more = textLabel(QStringLiteral("+ ") + count(int(stats.size()) - 10) + QStringLiteral(" more doctors"), 12,
                          AppTheme::kGreyText);
        more->setObjectName(QStringLiteral("moreDoctors"));
        doctorBox_->addWidget(more);
    }
}

QWidget* AnalyticsScreen::buildPatientGrowthChart()
{
    auto* card = new FigureCard(QStringLiteral("Patient Growth"), QStringLiteral("Cumulative registered patients"));
    card->setObjectName(QStringLiteral("growthSection"));
    auto* chart = new TrendChart({.color = QColor(AppTheme::kSeed), .lineWidth = 2.5, .height = 200, .topFactor = 1.1,
                                  .axes = true, .leftLabel = integerLabel, .emptyText = QStringLiteral("No data yet.")});
    chart->setObjectName(QStringLiteral("growthChart"));
    card->body()->addWidget(chart);
    const auto update = [this, chart](const QList<ChartPoint>& s) {
        // As with revenue, the upper bound comes from the controller and has to be current when
        // patientGrowth notifies.
        chart->setData(labelsOf(s), valuesOf(s), controller_->maxPatients());
    };
    follow(controller_->patientGrowth, chart, update);
    return card;
}

QWidget* AnalyticsScreen::buildAmbulanceSection()
{
    auto* card = new FigureCard(QStringLiteral("Ambulance Utilization"), QStringLiteral("Fleet status + trip volume"));
    card->setObjectName(QStringLiteral("ambulanceSection"));
    const auto [stack, col] = noneOrContent(card, noDataYet());
    auto* left = new QWidget;
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    auto* fleetStack = new QStackedWidget;
    auto* noFleet = textLabel(QStringLiteral("No fleet data"), 12, AppTheme::kGreyText);
    noFleet->setObjectName(QStringLiteral("noFleet"));
    noFleet->setAlignment(Qt::AlignCenter);
    noFleet->setFixedHeight(120);
    auto* donut = new DonutChart(120, 40, 30);
    donut->setObjectName(QStringLiteral("fleetDonut"));
    // The page order is the reverse of noneOrContent(): here the donut is page 0 and the "No fleet
    // data" label page 1.
    fleetStack->addWidget(donut);
    fleetStack->addWidget(noFleet);
    // The same height as the label, so the legend below does not shift when the pages are
    // switched.
    fleetStack->setFixedHeight(120);
    leftBox->addWidget(fleetStack);
    auto* legendBox = new QWidget;
    auto* legendRow = new FlowLayout(legendBox, 8, 4); // wraps when the column is narrow
    // The order is available, on trip, maintenance, offline. The donut sections and the legend
    // texts in the update lambda repeat it, and a legend explains the right slice only while all
    // of them agree.
    const QRgb fleetColors[] = {AppTheme::kSuccess, AppTheme::kInfo, AppTheme::kWarning, AppTheme::kDanger};
    QList<Legend*> legends;
    for (int i = 0; i < 4; ++i) {
        auto* l = new Legend(QColor(fleetColors[i]), {});
        l->setObjectName(QStringLiteral("fleetLegend_%1").arg(i));
        legendRow->addWidget(l);
        legends << l;
    }
    leftBox->addWidget(legendBox);
    auto* right = new QWidget;
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->setSpacing(10);
    auto* trips = miniStat(QStringLiteral("Total trips"), QStringLiteral("statTotalTrips"));
    auto* completed = miniStat(QStringLiteral("Completed"), QStringLiteral("statCompletedTrips"));
    auto* rate = miniStat(QStringLiteral("Completion rate"), QStringLiteral("statTripRate"));
    rightBox->addWidget(trips);
    rightBox->addWidget(completed);
    rightBox->addWidget(rate);
    rightBox->addStretch(1);
    col->addWidget(twoColumns(left, right));
    auto* trend = periodTrend(col, QStringLiteral("TRIPS OVER PERIOD"), AppTheme::kDanger, QStringLiteral("tripsTrend"));

    // The default capture copies the widget pointers, including `stack`, which is a structured
    // binding; capturing one is standard from C++20 on.
    const auto update = [=](const std::optional<AmbulanceStats>& s) {
        stack->setCurrentIndex(s ? 1 : 0);
        if (!s) return;
        const int fleet = s->fleet();
        // An empty fleet replaces just the donut. The legends then show zeros, and the trip
        // figures on the right still appear, because trips are counted apart from the vehicles.
        fleetStack->setCurrentIndex(fleet < 1 ? 1 : 0);
        donut->setSections({{s->available, QColor(AppTheme::kSuccess)}, {s->onTrip, QColor(AppTheme::kInfo)},
                            {s->maintenance, QColor(AppTheme::kWarning)}, {s->offline, QColor(AppTheme::kDanger)}});
        legends[0]->setLabel(QStringLiteral("Available ") + count(s->available));
        legends[1]->setLabel(QStringLiteral("On trip ") + count(s->onTrip));
        legends[2]->setLabel(QStringLiteral("Maint. ") + count(s->maintenance));
        legends[3]->setLabel(QStringLiteral("Offline ") + count(s->offline));
        trips->setValue(count(s->totalTrips));
        completed->setValue(count(s->completedTrips));
        const auto r = s->tripCompletionRate();
        // The test is for the presence of a rate, not for its value: a missing rate gives a dash,
        // while a rate of zero is still printed as a percentage.
        rate->setValue(r ? percentText(*r, 0) : QStringLiteral("—"));
    };
    follow(controller_->ambulanceStats, card, update);
    // The trend has its own source and is filled even while ambulanceStats is empty. It lies on
    // the content page, though, so it comes into view together with the other figures.
    follow(controller_->ambulanceTripTrend, trend, [this, trend](const QList<ChartPoint>& s) {
        trend->setData({}, valuesOf(s), controller_->maxAmbulanceTrips());
    });
    return card;
}

QWidget* AnalyticsScreen::buildLabSection()
{
    auto* card = new FigureCard(QStringLiteral("Lab Bookings"), QStringLiteral("Status breakdown + trend"));
    card->setObjectName(QStringLiteral("labSection"));
    const auto [stack, col] = noneOrContent(card, noDataYet());
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* bars = new QVBoxLayout;
    bars->setSpacing(6);
    // The bars are named after their labels, spaces included, as in "labBar_Report ready". Their
    // order must match the counts array in the update lambda.
    const QList<ShareBar*> statusBars =
        shareBars(bars, ShareBar::Form::Status,
                  {{"Pending", AppTheme::kWarning}, {"Confirmed", AppTheme::kInfo}, {"Sample coll.", AppTheme::kAccent},
                   {"Report ready", AppTheme::kSeed}, {"Completed", AppTheme::kSuccess}, {"Cancelled", AppTheme::kDanger}},
                  QStringLiteral("labBar_"));
    // The bars take the spare width, while the figures beside them, added without a stretch
    // factor, keep to the width they need.
    row->addLayout(bars, 1);
    auto* stats = new QVBoxLayout;
    stats->setSpacing(10);
    auto* total = miniStat(QStringLiteral("Total"), QStringLiteral("statLabTotal"));
    auto* cancelRate = miniStat(QStringLiteral("Cancel rate"), QStringLiteral("statLabCancelRate"));
    auto* completed = miniStat(QStringLiteral("Completed"), QStringLiteral("statLabCompleted"));
    stats->addWidget(total);
    stats->addWidget(cancelRate);
    stats->addWidget(completed);
    stats->addStretch(1);
    row->addLayout(stats);
    col->addLayout(row);
    auto* trend = periodTrend(col, QStringLiteral("LAB BOOKINGS OVER PERIOD"), AppTheme::kSuccess, QStringLiteral("labTrend"));

    const auto update = [=](const std::optional<LabStats>& s) {
        stack->setCurrentIndex(s ? 1 : 0);
        // Only missing figures lead to the "No data yet." page. Figures with a total of zero still
        // show the content, and the bars then receive 0 of 0.
        if (!s) return;
        const int counts[] = {s->pending, s->confirmed, s->sampleCollected, s->reportReady, s->completed, s->cancelled};
        // The six statuses share one denominator: with 3 pending out of 12 bookings the first bar
        // gets setValues(3, 12).
        for (int i = 0; i < 6; ++i) statusBars[i]->setValues(counts[i], s->total());
        total->setValue(count(s->total()));
        cancelRate->setValue(percentText(s->cancelRate(), 1));
        completed->setValue(count(s->completed));
    };
    follow(controller_->labStats, card, update);
    follow(controller_->labTrend, trend, [this, trend](const QList<ChartPoint>& s) {
        trend->setData({}, valuesOf(s), controller_->maxLabTrend());
    });
    return card;
}

QWidget* AnalyticsScreen::buildAirAmbulanceSection()
{
    auto* card = new FigureCard(QStringLiteral("Air Ambulance Queries"),
                                QStringLiteral("Funnel from received \u2192 completed"));
    card->setObjectName(QStringLiteral("airSection"));
    auto* none = textLabel(QStringLiteral("No air ambulance queries yet."), 13, AppTheme::kGreyText);
    none->setObjectName(QStringLiteral("airEmpty"));
    none->setAlignment(Qt::AlignCenter);
    none->setMinimumHeight(80);
    // Passes its own message in place of noDataYet(), because this page also stands for figures
    // that arrived with a total of zero.
    const auto [stack, col] = noneOrContent(card, none);
    col->setSpacing(6);
    const QList<ShareBar*> funnel =
        shareBars(col, ShareBar::Form::Funnel,
                  {{"Received", AppTheme::kGreyText}, {"Contacted", AppTheme::kInfo}, {"Quoted", AppTheme::kWarning},
                   {"Confirmed", AppTheme::kSeed}, {"Completed", AppTheme::kSuccess}},
                  QStringLiteral("funnelBar_"));
    auto* divider = new ColorPane(QColor(AppTheme::kInputBorder));
    divider->setFixedHeight(1);
    col->addSpacing(6);
    col->addWidget(divider);
    col->addSpacing(6);
    auto* stats = new QHBoxLayout;
    auto* conversion = miniStat(QStringLiteral("Conversion rate"), QStringLiteral("statConversion"));
    auto* decline = miniStat(QStringLiteral("Decline rate"), QStringLiteral("statDecline"));
    auto* pending = miniStat(QStringLiteral("Pending"), QStringLiteral("statAirPending"));
    stats->addWidget(conversion, 1);
    stats->addWidget(decline, 1);
    stats->addWidget(pending, 1);
    col->addLayout(stats);

    const auto update = [=](const std::optional<AirAmbulanceStats>& s) {
        // The presence test comes first, so `total` is read only from figures that exist. Stopping
        // at a total of zero also means that the rates below are asked for only when there is at
        // least one query.
        const bool shown = s && s->total > 0;
        stack->setCurrentIndex(shown ? 1 : 0);
        if (!shown) return;
        // The entries follow the order of the funnel bars. The first is the total itself, so with
        // 10 queries the "Received" bar gets 10 of 10, and the later stages are measured against
        // the same 10, not against the stage before them.
        const int counts[] = {s->total, s->contactedOrLater(), s->quotedOrLater(), s->confirmedOrLater(), s->completed};
        for (int i = 0; i < 5; ++i) funnel[i]->setValues(counts[i], s->total);
        conversion->setValue(percentText(s->conversionRate(), 1));
        decline->setValue(percentText(s->declineRate(), 1));
        pending->setValue(count(s->pending));
    };
    follow(controller_->airStats, card, update);
    return card;
}
