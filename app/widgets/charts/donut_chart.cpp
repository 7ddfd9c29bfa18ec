#include "widgets/charts/donut_chart.h"

#include "core/text.h"
#include "core/theme.h"
#include "widgets/charts/chart_parts.h"

#include <QChart>
#include <QChartView>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>

DonutChart::DonutChart(int height, qreal ring, qreal holeRadius, QWidget* parent)
    : QWidget(parent), ring_(ring), holeRadius_(holeRadius)
{
    chart_ = new QChart;
    series_ = new QPieSeries;
    chart_->addSeries(series_);
    view_ = ChartParts::bareChartView(chart_);
    view_->setFixedHeight(height);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { fitSize(); });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view_);
    fitSize();
}

void DonutChart::setSections(const QList<Section>& sections)
{
    int total = 0;
    for (const Section& s : sections) total += std::max(0, s.value);
    QList<Section> shown;
    for (const Section& s : sections)
        if (s.value > 0) shown.append(s);

    // Reuse the slices there are; add or drop the rest.
    while (series_->count() > shown.size()) series_->remove(series_->slices().back());
    while (series_->count() < shown.size()) series_->append(new QPieSlice);
    const QList<QPieSlice*> slices = series_->slices();
    for (int i = 0; i < shown.size(); ++i) {
        QPieSlice* slice = slices[i];
        slice->setValue(shown[i].value);
        slice->setColor(shown[i].color);
        slice->setBorderColor(QColor(AppTheme::kWhite));
        slice->setBorderWidth(2);
        slice->setLabel(percentText(double(shown[i].value) / total, 0));
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(QColor(AppTheme::kWhite));
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        slice->setLabelFont(f);
    }
}

void DonutChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitSize();
}

void DonutChart::fitSize()
{
    // Sizes are fractions of the plot's smaller side.
    const QRectF plot = chart_->plotArea();
    const qreal side = plot.isEmpty() ? qreal(view_->height()) : std::min(plot.width(), plot.height());
    const qreal outer = std::min(holeRadius_ + ring_, view_->height() / 2.0 - 2);
    series_->setPieSize(std::clamp(2 * outer / side, 0.05, 1.0));
    series_->setHoleSize(std::clamp(2 * holeRadius_ / side, 0.0, 0.95));
}
