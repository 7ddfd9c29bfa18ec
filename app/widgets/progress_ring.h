#pragma once

#include "core/theme.h"

#include <QColor>
#include <QPushButton>
#include <QWidget>

class QTimer;

// An indeterminate progress ring: a spinning arc. Spins only while visible.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 16, qreal stroke = 2, QColor color = QColor(AppTheme::kWhite), QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int diameter_;
    qreal stroke_;
    QColor color_;
    int angle_ = 0;
    QTimer* timer_;
};

// A push button that can show a small white progress ring in place of its label.
// Busy also disables it and sets its "busy" property, so its look keeps its own fill.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    ProgressRing* ring() const { return ring_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString label_;
    bool busy_ = false;
    QSize labelledSize_;
    ProgressRing* ring_;
};
