#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QStackedWidget;

// Pieces shared by the chart wrappers.
namespace ChartParts {

// A chart without frame, background, legend or margins, in an antialiased view.
QChartView* bareChartView(QChart* chart);
// An axis whose labels stand at values (not between categories), in small grey text; no line.
QCategoryAxis* valueLabelAxis(bool grid);
// Replaces the labels of `axis`: `labels[i]` at value i, blank entries left out.
void setIndexLabels(QCategoryAxis* axis, const QStringList& labels);
// Labels at 0, top/4, ... top by `format`; a label equal to the one before it is left out.
void setValueLabels(QCategoryAxis* axis, double top, const std::function<QString(double)>& format);
// "No data yet." in small grey text, centred in a box of the given height.
QLabel* emptyNote(const QString& text, int height);
// The chart wrappers' one child: `view` over a 120 px note of `emptyText`, filling `owner`.
QStackedWidget* viewOrNote(QWidget* owner, QChartView* view, const QString& emptyText);
// Shows the note (at its height) when `empty`, else the view at `viewHeight`.
void showViewOrNote(QStackedWidget* stack, bool empty, int viewHeight);
// The top of a y axis: the series maximum times the factor, or 1 when that product is 0.
double topBound(double maxValue, double factor);

} // namespace ChartParts
