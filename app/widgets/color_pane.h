#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A widget filled with one colour: optionally rounded, with an optional border all round or a
// line along its bottom edge.
class ColorPane : public QWidget {
public:
    explicit ColorPane(QColor fill, qreal radius = 0, QWidget* parent = nullptr);
    void setBorder(QColor color, qreal width);
    void setBottomLine(QColor color, qreal width);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_;
    qreal radius_;
    QColor line_;
    qreal lineWidth_ = 0;
    bool bottomOnly_ = false;
};

// A filled circle with initials in its middle (user card, account rows).
class InitialsCircle : public QWidget {
public:
    InitialsCircle(QString text, int diameter, QColor fill, QColor textColor, int textPx, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    // The circle drawn in `rect` with `font` (list rows draw it without a widget).
    static void paint(QPainter& p, const QRectF& rect, const QString& text, const QColor& fill,
                      const QColor& textColor, const QFont& font);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor fill_, textColor_;
    int textPx_;
};
