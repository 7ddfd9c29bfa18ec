#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QStackedWidget;

// A curved line over its area (the line colour at 10 %), no point markers. Large charts carry
// a grid and labels (left by `leftLabel`, bottom at every kept label's index); small ones carry
// neither. New data replaces the points of the same series.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QColor color;
        qreal lineWidth = 2.5;
        int height = 200;
        double topFactor = 1.2;
        bool axes = true;                          // grid and labels
        std::function<QString(double)> leftLabel = {};  // left axis labels (large charts)
        QString emptyText = {};                    // shown instead of an empty series ("" = plot it)
    };
    explicit TrendChart(Style style, QWidget* parent = nullptr);

    // `labels` are the bottom labels already thinned (blank = none); `maxValue` is the series maximum.
    void setData(const QStringList& labels, const QList<double>& values, double maxValue);

    bool showsEmpty() const;
    double top() const { return top_; }
    QLineSeries* line() const { return line_; }
    QAreaSeries* area() const { return area_; }
    QCategoryAxis* bottomAxis() const { return axisX_; }
    QCategoryAxis* leftAxis() const { return axisY_; }
    QChartView* view() const { return view_; }

private:
    Style style_;
    QStackedWidget* stack_;
    QChart* chart_;
    QChartView* view_;
    QLineSeries* line_;
    QLineSeries* upper_;
    QAreaSeries* area_;
    QCategoryAxis* axisX_;
    QCategoryAxis* axisY_;
    double top_ = 1.0;
};
