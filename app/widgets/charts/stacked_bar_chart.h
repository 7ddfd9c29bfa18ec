#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QBarSet;
class QCategoryAxis;
class QChart;
class QChartView;
class QStackedBarSeries;
class QStackedWidget;

// One bar per group at x = its index, built of stacked coloured segments from the bottom up.
// Bars keep a fixed pixel width: the width, a fraction of the group, is worked out again when
// the plot resizes. New data replaces the values of the same bar sets.
class StackedBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 3;
    struct Style {
        std::array<QColor, kSegments> colors;
        int height = 180;
        qreal barPixels = 8;
        double topFactor = 1.2;
        std::function<QString(double)> leftLabel = {};
        QString emptyText = {};
    };
    explicit StackedBarChart(Style style, QWidget* parent = nullptr);

    void setData(const QStringList& labels, const QList<std::array<int, kSegments>>& groups, double maxTotal);

    bool showsEmpty() const;
    double top() const { return top_; }
    QBarSet* segment(int i) const { return sets_[std::size_t(i)]; }
    QStackedBarSeries* series() const { return series_; }
    QCategoryAxis* bottomAxis() const { return axisX_; }
    QChartView* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class Bars;
    void fitBarWidth();

    Style style_;
    QStackedWidget* stack_;
    QChart* chart_;
    QChartView* view_;
    QStackedBarSeries* series_;
    std::array<QBarSet*, kSegments> sets_{};
    QCategoryAxis* axisX_;
    QCategoryAxis* axisY_;
    int groups_ = 0;
    double top_ = 1.0;
    Bars* bars_ = nullptr;      // paints the bars with their rounded corners
};
