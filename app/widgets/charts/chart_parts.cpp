/*
 * Supplies the Qt Charts pieces that chart widgets assemble: a stripped view, axes labelled at
 * chosen values, and a two-page stack that swaps a chart for a note. An axis is made once by
 * valueLabelAxis; the two label functions can then run on each data change, because both clear it
 * first. No state is kept between calls except in the Qt objects passed in or returned. viewOrNote
 * fixes the page order on which showViewOrNote depends.
 */
#include "widgets/charts/chart_parts.h"

#include "core/text.h"
#include "core/theme.h"
#include "widgets/scrolling.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ChartParts {

QChartView* bareChartView(QChart* chart)
{
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    setSeeThrough(view);
    view->setContentsMargins(0, 0, 0, 0);
    return view;
}

QCategoryAxis* valueLabelAxis(bool grid)
{
    auto* axis = new QCategoryAxis;
    // With this position a label stands at the value given to append(), not midway between two
    // category bounds.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setLineVisible(false);
    axis->setLabelsColor(QColor(AppTheme::kGreyText));
    QFont f = axis->labelsFont();
    f.setPixelSize(10);
    axis->setLabelsFont(f);
    axis->setGridLineVisible(grid);
    if (grid) {
        QPen pen{QColor(AppTheme::kInputBorder)};
        pen.setWidthF(0.5);
        axis->setGridLinePen(pen);
    }
    axis->setMinorGridLineVisible(false);
    axis->setShadesVisible(false);
    return axis;
}

void setIndexLabels(QCategoryAxis* axis, const QStringList& labels)
{
    // categoriesLabels() returns its own list, so removing from the axis does not disturb the
    // loop.
    for (const QString& old : axis->categoriesLabels()) axis->remove(old);
    // Axis labels are drawn as rich text.
    for (int i = 0; i < labels.size(); ++i) {
        const QString label = labels[i].toHtmlEscaped();
        // A category is identified by its text, so a repeated label keeps only its first place:
        // "Mon", "", "Mon" gives one label, at 0.
        if (!label.isEmpty() && !axis->categoriesLabels().contains(label)) axis->append(label, i);
    }
}

void setValueLabels(QCategoryAxis* axis, double top, const std::function<QString(double)>& format)
{
    for (const QString& old : axis->categoriesLabels()) axis->remove(old);
    // 0 and the top always; a quarter only when its text differs from every other one, so a
    // format too coarse for the quarters ("₹1" at 0.5 of a top of 1) labels nothing wrongly.
    QStringList labels;
    // Texts are escaped before they are compared, so they match what the axis stores. Without a
    // format, a top of 10 gives 0, 2.5, 5, 7.5 and 10.
    for (int k = 0; k <= 4; ++k) labels << (format ? format(top * k / 4) : QString::number(top * k / 4)).toHtmlEscaped();
    for (int k = 0; k <= 4; ++k) {
        const bool edge = k == 0 || k == 4;
        // The texts "0", "0", "1", "1", "1" leave just the first and the last. If both ends read
        // the same, only the one at 0 is added.
        if ((!edge && labels.count(labels[k]) > 1) || axis->categoriesLabels().contains(labels[k])) continue;
        axis->append(labels[k], top * k / 4);
    }
}

QLabel* emptyNote(const QString& text, int height)
{
    auto* label = plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(height);
    label->setFont(AppTheme::pixelFont(label->font(), 12));
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    return label;
}

namespace {
constexpr int kNoteHeight = 120;
}

QStackedWidget* viewOrNote(QWidget* owner, QChartView* view, const QString& emptyText)
{
    auto* stack = new QStackedWidget;
    stack->addWidget(view);
    stack->addWidget(emptyNote(emptyText, kNoteHeight));
    // The layout is installed on `owner`, which must not have one yet.
    auto* box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(stack);
    return stack;
}

void showViewOrNote(QStackedWidget* stack, bool empty, int viewHeight)
{
    stack->setCurrentIndex(empty ? 1 : 0);
    // A stacked widget asks for the size of its largest page, so the height is set here to fit the
    // page in view.
    stack->setFixedHeight(empty ? kNoteHeight : viewHeight);
}

double topBound(double maxValue, double factor)
{
    const double top = maxValue * factor;
    // A top of 0 would leave the axis without a range and put the value labels on one spot.
    return top == 0 ? 1.0 : top;
}

} // namespace ChartParts
