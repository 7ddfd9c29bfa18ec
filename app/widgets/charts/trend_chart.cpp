/*
 * Plots values as a smoothed line over a pale fill, with the list index as x, or shows a note in
 * its place. The constructor builds the series, axes and stack once, then feeds setData() empty
 * input so that a new chart already has its ranges. Each setData() call writes one smoothed curve
 * to both the line and the fill's upper edge, which must stay equal.
 */
#include "widgets/charts/trend_chart.h"

#include "widgets/charts/chart_parts.h"
#include "widgets/charts/smooth_curve.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLineSeries>
#include <QStackedWidget>

TrendChart::TrendChart(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style))
{
    chart_ = new QChart;
    upper_ = new QLineSeries(chart_);
    area_ = new QAreaSeries(upper_);
    QColor fill = style_.color;
    fill.setAlphaF(0.10);
    area_->setBrush(fill);
    area_->setPen(Qt::NoPen);
    line_ = new QLineSeries;
    QPen pen(style_.color);
    pen.setWidthF(style_.lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    line_->setPen(pen);
    line_->setPointsVisible(false);
    // Series are drawn in the order they are added, so the fill goes in first and the line lies on
    // top of it.
    chart_->addSeries(area_);
    chart_->addSeries(line_);

    axisX_ = ChartParts::valueLabelAxis(false);
    axisY_ = ChartParts::valueLabelAxis(style_.axes);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // attachAxis() needs both the series and the axis in the chart already, hence the addSeries()
    // and addAxis() calls above.
    for (auto* s : {static_cast<QAbstractSeries*>(area_), static_cast<QAbstractSeries*>(line_)}) {
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
    }
    axisX_->setVisible(style_.axes);
    axisY_->setVisible(style_.axes);

    view_ = ChartParts::bareChartView(chart_);
    view_->setFixedHeight(style_.height);

    stack_ = ChartParts::viewOrNote(this, view_, style_.emptyText);
    setData({}, {}, 1.0);
}

void TrendChart::setData(const QStringList& labels, const QList<double>& values, double maxValue)
{
    ChartParts::showViewOrNote(stack_, values.isEmpty() && !style_.emptyText.isEmpty(), style_.height);

    QList<QPointF> points;
    points.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) points.append(QPointF(i, values[i]));
    const QList<QPointF> curve = smoothCurve(points);
    line_->replace(curve);
    upper_->replace(curve);

    top_ = ChartParts::topBound(maxValue, style_.topFactor);
    // Seven values give 0 to 6. None or one would give -1 or 0, so the upper end is held at 1 to
    // keep the range from collapsing.
    axisX_->setRange(0, std::max<qsizetype>(1, values.size() - 1));
    axisY_->setRange(0, top_);
    if (style_.axes) {
        ChartParts::setIndexLabels(axisX_, labels);
        ChartParts::setValueLabels(axisY_, top_, style_.leftLabel);
        // The last label stands on the plot's right edge: leave room for its right half.
        const qsizetype last = values.size() - 1;
        const QString text = last >= 0 && last < labels.size() ? labels[last] : QString();
        // A last label 30 px wide gives a right margin of 30 / 2 + 2 = 17 px, a blank one 2 px.
        chart_->setMargins(QMargins(0, 0, QFontMetrics(axisX_->labelsFont()).horizontalAdvance(text) / 2 + 2, 0));
    }
}

bool TrendChart::showsEmpty() const { return stack_->currentIndex() == 1; }
