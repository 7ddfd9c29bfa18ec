#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One painted row of a breakdown: the label in a fixed-width column, a bar filled to
// count ÷ total in `color` on a light grey track (empty when total is below 1), then the count,
// or in the funnel form the count and its whole percentage "12 (40%)" in small grey text.
class ShareBar : public QWidget {
    Q_OBJECT
public:
    enum class Form { Status, Funnel };
    ShareBar(Form form, QString label, int count, int total, QColor color, QWidget* parent = nullptr);

    void setValues(int count, int total);
    QString label() const { return label_; }
    int count() const { return count_; }
    int total() const { return total_; }
    double fraction() const;
    QString trailingText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Form form_;
    QString label_;
    int count_, total_;
    QColor color_;
};
