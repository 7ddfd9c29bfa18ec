#include "widgets/charts/stacked_bar_chart.h"

#include "widgets/charts/chart_parts.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QStackedWidget>

StackedBarChart::StackedBarChart(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style))
{
    chart_ = new QChart;
    series_ = new QStackedBarSeries;
    for (int i = 0; i < kSegments; ++i) {
        auto* set = new QBarSet(QString::number(i));
        set->setColor(style_.colors[std::size_t(i)]);
        set->setBorderColor(style_.colors[std::size_t(i)]);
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
    setData({}, {}, 1.0);
}

void StackedBarChart::setData(const QStringList& labels, const QList<std::array<int, kSegments>>& groups,
                              double maxTotal)
{
    ChartParts::showViewOrNote(stack_, groups.isEmpty() && !style_.emptyText.isEmpty(), style_.height);

    const int n = int(groups.size());
    for (int s = 0; s < kSegments; ++s) {
        QBarSet* set = sets_[std::size_t(s)];
        if (set->count() > n) set->remove(n, set->count() - n);
        for (int i = 0; i < n; ++i) {
            const qreal v = groups[i][std::size_t(s)];
            if (i < set->count()) set->replace(i, v);
            else set->append(v);
        }
    }
    groups_ = n;
    top_ = ChartParts::topBound(maxTotal, style_.topFactor);
    axisX_->setRange(-0.5, std::max(0.5, n - 0.5));
    axisY_->setRange(0, top_);
    ChartParts::setIndexLabels(axisX_, labels);
    ChartParts::setValueLabels(axisY_, top_, style_.leftLabel);
    fitBarWidth();
}

void StackedBarChart::fitBarWidth()
{
    const qreal plotWidth = chart_->plotArea().width();
    if (groups_ < 1 || plotWidth <= 0) return;
    series_->setBarWidth(std::clamp(style_.barPixels / (plotWidth / groups_), 0.01, 1.0));
}

void StackedBarChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The plot area follows once the chart has laid itself out.
    QMetaObject::invokeMethod(this, [this] { fitBarWidth(); }, Qt::QueuedConnection);
}

bool StackedBarChart::showsEmpty() const { return stack_->currentIndex() == 1; }
