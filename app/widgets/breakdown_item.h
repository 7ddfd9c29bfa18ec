#pragma once

#include <QColor>
#include <QWidget>

// A status tile: the label and the count at the two ends of a line, a bar filled to the
// count's share of the total, and the whole percentage under it.
class BreakdownItem : public QWidget {
    Q_OBJECT
public:
    BreakdownItem(QString label, int count, int total, QColor color, QWidget* parent = nullptr);
    static int percent(int count, int total); // whole percentage, 0 when total is 0
    int count() const { return count_; }
    int total() const { return total_; }
    QString percentText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    int count_, total_;
    QColor color_;
};

// A small date button of a date-range filter: calendar icon and label on light grey.
class DateButton : public QWidget {
    Q_OBJECT
public:
    explicit DateButton(QString label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString label_;
};
