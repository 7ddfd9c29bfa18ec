#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QPieSeries;

// A ring of sections (value and colour) with a centre hole and a gap between sections; each
// section is titled with its whole percentage of the total. Sections of value 0 are left out.
class DonutChart : public QWidget {
    Q_OBJECT
public:
    struct Section {
        int value = 0;
        QColor color;
    };
    // In pixels: the view's height, the ring's thickness and the hole's radius. The ring is
    // narrowed when hole and ring do not fit the height.
    DonutChart(int height, qreal ring, qreal holeRadius, QWidget* parent = nullptr);

    void setSections(const QList<Section>& sections);
    QPieSeries* series() const { return series_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitSize();

    QChart* chart_;
    QChartView* view_;
    QPieSeries* series_;
    qreal ring_, holeRadius_;
    QWidget* titles_ = nullptr;   // the sections' titles on the ring
};
