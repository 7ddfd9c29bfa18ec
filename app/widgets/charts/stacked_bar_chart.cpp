/*
 * Shows stacked bars by letting a chart with invisible bars handle axes and positions while an
 * overlay paints the visible ones. setData writes the values into the bar sets, sets the ranges
 * and labels, and requests a repaint; the overlay then reads the same sets and maps them through
 * the chart. Both sides share groups_, the sets and the style, so a change to the data must go
 * through setData. With no groups, a note can take the chart's place.
 */
#include "widgets/charts/stacked_bar_chart.h"

#include "core/theme.h"
#include "widgets/charts/chart_parts.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedBarSeries>
#include <QStackedWidget>

namespace {
constexpr qreal kCornerRadius = 2;
}

// The bars, painted over the chart: the chart library draws bar segments without rounded
// corners, so its own bars stay transparent and only set the axes and the bar positions.
class StackedBarChart::Bars : public QWidget {
public:
    explicit Bars(StackedBarChart* owner) : QWidget(owner), owner_(owner)
    {
        // Lets the mouse reach the chart under the overlay.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const StackedBarChart& c = *owner_;
        if (c.showsEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps a group index and a value to this widget's pixels, by way of the chart, the scene,
        // the view and the owner. The series is passed so that its own axes are used.
        const auto at = [&](qreal x, qreal y) {
            const QPointF inChart = c.chart_->mapToPosition(QPointF(x, y), c.series_);
            return QPointF(c.view_->mapTo(owner_, c.view_->mapFromScene(c.chart_->mapToScene(inChart)))) - QPointF(pos());
        };
        const qreal half = c.style_.barPixels / 2;
        for (int i = 0; i < c.groups_; ++i) {
            qreal total = 0;
            // Negative values count as 0, here and in the segment loop, so the segments add up to
            // the outline's height.
            for (const QBarSet* set : c.sets_) total += std::max<qreal>(0, set->at(i));
            if (total <= 0) continue;
            const QPointF bottom = at(i, 0), top = at(i, total);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(bottom.x() - half, top.y(), 2 * half, bottom.y() - top.y()), kCornerRadius,
                               kCornerRadius);
            p.save();
            // The outline spans the whole stack and clips the plain rectangles, so only the outer
            // corners are round and the joins between segments stay straight.
            p.setClipPath(bar);
            qreal base = 0;
            for (int s = 0; s < kSegments; ++s) {
                const qreal v = std::max<qreal>(0, c.sets_[std::size_t(s)]->at(i));
                if (v <= 0) continue;
                // Segments stack upwards in index order: values 3 and 2 cover 0 to 3 and then 3 to
                // 5.
                const QPointF lo = at(i, base), hi = at(i, base + v);
                p.fillRect(QRectF(QPointF(bottom.x() - half, hi.y()), QPointF(bottom.x() + half, lo.y())),
                           c.style_.colors[std::size_t(s)]);
                base += v;
            }
            p.restore();
        }
    }

private:
    StackedBarChart* owner_;
};

StackedBarChart::StackedBarChart(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style))
{
    chart_ = new QChart;
    series_ = new QStackedBarSeries;
    // The sets must stay in the chart, since the mapping and the axes depend on their series, but
    // they must not show behind the painted bars.
    const QColor none = QColor::fromRgba(AppTheme::kTransparent);
    for (int i = 0; i < kSegments; ++i) {
        auto* set = new QBarSet(QString::number(i));
        set->setColor(none);
        set->setBorderColor(none);
        sets_[std::size_t(i)] = set;
        series_->append(set);
    }
    chart_->addSeries(series_);
    axisX_ = ChartParts::valueLabelAxis(false);
    axisY_ = ChartParts::valueLabelAxis(true);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);

    view_ = ChartParts::bareChartView(chart_);
    view_->setFixedHeight(style_.height);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { fitBarWidth(); });

    stack_ = ChartParts::viewOrNote(this, view_, style_.emptyText);
    bars_ = new Bars(this);
    // Needs stack_ and bars_, so it comes last. It gives the axes a valid range before real data
    // arrives.
    setData({}, {}, 1.0);
}

void StackedBarChart::setData(const QStringList& labels, const QList<std::array<int, kSegments>>& groups,
                              double maxTotal)
{
    // Without an empty text the chart stays in view with bare axes. The page is chosen before the
    // repaint because the overlay checks it through showsEmpty.
    ChartParts::showViewOrNote(stack_, groups.isEmpty() && !style_.emptyText.isEmpty(), style_.height);

    const int n = int(groups.size());
    for (int s = 0; s < kSegments; ++s) {
        QBarSet* set = sets_[std::size_t(s)];
        // Surplus values are cut off and the rest replaced in place, so each set ends with exactly
        // n values.
        if (set->count() > n) set->remove(n, set->count() - n);
        for (int i = 0; i < n; ++i) {
            const qreal v = groups[i][std::size_t(s)];
            if (i < set->count()) set->replace(i, v);
            else set->append(v);
        }
    }
    groups_ = n;
    top_ = ChartParts::topBound(maxTotal, style_.topFactor);
    // Bar i is centred at x = i and owns half a unit on each side: 7 groups give -0.5 to 6.5. With
    // none, the range is still -0.5 to 0.5.
    axisX_->setRange(-0.5, std::max(0.5, n - 0.5));
    axisY_->setRange(0, top_);
    ChartParts::setIndexLabels(axisX_, labels);
    ChartParts::setValueLabels(axisY_, top_, style_.leftLabel);
    fitBarWidth();
    bars_->update();
}

void StackedBarChart::fitBarWidth()
{
    const qreal plotWidth = chart_->plotArea().width();
    if (groups_ < 1 || plotWidth <= 0) return;
    // The chart wants the width as a share of one group's slot. A plot of 350 px with 7 groups has
    // slots of 50, so 20 px becomes 0.4. The overlay uses barPixels directly.
    series_->setBarWidth(std::clamp(style_.barPixels / (plotWidth / groups_), 0.01, 1.0));
    if (bars_) bars_->update();
}

void StackedBarChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The overlay belongs to no layout and must follow the widget's size by hand, above the stack.
    bars_->setGeometry(rect());
    bars_->raise();
    // The plot area follows once the chart has laid itself out.
    QMetaObject::invokeMethod(this, [this] { fitBarWidth(); }, Qt::QueuedConnection);
}

// Page 1 is the note, in the order set by viewOrNote.
bool StackedBarChart::showsEmpty() const { return stack_->currentIndex() == 1; }
