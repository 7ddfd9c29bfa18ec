#pragma once

#include "core/theme.h"

#include <QAbstractButton>
#include <QColor>

class QPainter;

// An on/off switch that shows the value it is given. A click does not move it: it emits
// `turned` with the requested position and the owner sets the value it stores.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(bool on = false, QColor onColor = QColor(AppTheme::kSuccess), QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override;
    // The switch drawn in `rect` (list rows draw it without a widget).
    static void paint(QPainter& p, const QRectF& rect, bool on, const QColor& onColor, bool enabled = true,
                      bool focused = false);

signals:
    void turned(bool requested);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    QColor onColor_;
};
