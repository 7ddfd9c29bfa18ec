/*
 * Draws a pie series with a hole and paints the percentage titles on a transparent widget laid
 * over the view. setSections fills the slices and stores each title in its slice, from where the
 * overlay reads it while painting. The pixel sizes given to the constructor become fractions of
 * the plot in fitSize, which runs again when the plot area or the widget changes size. Both the
 * pie and the overlay depend on those fractions, so titles follow the ring.
 */
#include "widgets/charts/donut_chart.h"

#include "core/theme.h"
#include "modules/analytics/analytics_metrics.h"
#include "widgets/charts/chart_parts.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QPainter>
#include <QtMath>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>

namespace {

// The sections' titles, drawn over the view in the middle of the ring: the chart library puts
// inside labels halfway along the radius, which falls into a wide hole.
class RingTitles : public QWidget {
public:
    RingTitles(QChart* chart, QChartView* view, QPieSeries* series, QWidget* parent)
        : QWidget(parent), chart_(chart), view_(view), series_(series)
    {
        // The overlay covers the whole view, so mouse events must pass through to the chart.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRectF plot = chart_->plotArea();
        if (plot.isEmpty()) return;
        const qreal side = std::min(plot.width(), plot.height());
        // The series holds diameters as fractions of the smaller side. With a side of 100 and
        // sizes 0.9 and 0.5, the radii are 45 and 25, and the titles sit at 35.
        const qreal outer = series_->pieSize() * side / 2, hole = series_->holeSize() * side / 2;
        // Goes from chart to scene, to view, to parent and then to this widget's own coordinates,
        // in which the painter works.
        const QPointF centre = QPointF(view_->mapTo(parentWidget(), view_->mapFromScene(chart_->mapToScene(plot.center())))) - QPointF(pos());
        const qreal radius = (outer + hole) / 2;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (QPieSlice* slice : series_->slices()) {
            if (slice->label().isEmpty()) continue;
            const qreal angle = qDegreesToRadians(slice->startAngle() + slice->angleSpan() / 2);
            // Pie angles run clockwise from twelve o'clock in degrees, hence sine for x and minus
            // cosine for y. A slice from 0 spanning 180 has its middle at 90, straight right of
            // the centre.
            const QPointF at(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
            p.setFont(slice->labelFont());
            p.setPen(slice->labelColor());
            const QRectF box(at.x() - 20, at.y() - 8, 40, 16);
            p.drawText(box, Qt::AlignCenter, slice->label());
        }
    }

private:
    QChart* chart_;
    QChartView* view_;
    QPieSeries* series_;
};

} // namespace

DonutChart::DonutChart(int height, qreal ring, qreal holeRadius, QWidget* parent)
    : QWidget(parent), ring_(ring), holeRadius_(holeRadius)
{
    chart_ = new QChart;
    series_ = new QPieSeries;
    chart_->addSeries(series_);
    view_ = ChartParts::bareChartView(chart_);
    view_->setFixedHeight(height);
    chart_->layout()->setContentsMargins(0, 0, 0, 0); // the ring may use the whole height
    // The plot area may change before titles_ is created, which is why fitSize checks it for null.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { fitSize(); });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view_);
    titles_ = new RingTitles(chart_, view_, series_, this);
    fitSize();
}

void DonutChart::setSections(const QList<Section>& sections)
{
    int total = 0;
    // Negative values count as 0 here and are dropped below, so the shares are taken of the shown
    // sections only.
    for (const Section& s : sections) total += std::max(0, s.value);
    QList<Section> shown;
    for (const Section& s : sections)
        if (s.value > 0) shown.append(s);

    // Reuse the slices there are; add or drop the rest.
    while (series_->count() > shown.size()) series_->remove(series_->slices().back());
    while (series_->count() < shown.size()) series_->append(new QPieSlice);
    // Read after the count has been adjusted, so there is exactly one slice for each shown
    // section.
    const QList<QPieSlice*> slices = series_->slices();
    for (int i = 0; i < shown.size(); ++i) {
        QPieSlice* slice = slices[i];
        slice->setValue(shown[i].value);
        slice->setColor(shown[i].color);
        slice->setBorderColor(QColor(AppTheme::kWhite));
        slice->setBorderWidth(2);
        // The share passed on is a fraction: 1 of 4 gives 0.25.
        slice->setLabel(Analytics::percentText(double(shown[i].value) / total, 0));
        slice->setLabelVisible(false); // drawn on the ring by RingTitles
        slice->setLabelColor(QColor(AppTheme::kWhite));
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        slice->setLabelFont(f);
    }
    // The overlay is a separate widget and does not repaint just because the series changed.
    titles_->update();
}

void DonutChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The overlay is in no layout, so it is sized by hand and kept above the view.
    titles_->setGeometry(rect());
    titles_->raise();
    fitSize();
}

void DonutChart::fitSize()
{
    // Sizes are fractions of the plot's smaller side.
    const QRectF plot = chart_->plotArea();
    // Until the chart has been laid out the plot is empty, and the view's height stands in for it.
    const qreal side = plot.isEmpty() ? qreal(view_->height()) : std::min(plot.width(), plot.height());
    // The hole keeps its radius and the ring gives way. For a height and side of 160, a ring of 30
    // and a hole of 60, outer is 78 instead of 90, the sizes are 0.975 and 0.75, and the ring is
    // 18 thick.
    const qreal outer = std::min(holeRadius_ + ring_, view_->height() / 2.0 - 2);
    series_->setPieSize(std::clamp(2 * outer / side, 0.05, 1.0));
    series_->setHoleSize(std::clamp(2 * holeRadius_ / side, 0.0, 0.95));
    if (titles_) titles_->update();
}
