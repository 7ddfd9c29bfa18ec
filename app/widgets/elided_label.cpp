/*
 * Shows as much of a text as fits, cutting it again on each resize from the full copy in full_.
 */
#include "widgets/elided_label.h"

#include "core/text.h"

#include <QFontMetricsF>

#include <cmath>

ElidedLabel::ElidedLabel(QString full, QWidget* parent) : QLabel(parent), full_(shownText(full))
{
    setTextFormat(Qt::PlainText);
    setToolTip(plainToolTip(full));
    setText(full_);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& full)
{
    full_ = shownText(full);
    setToolTip(plainToolTip(full));
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    // The size hint depends on the full text, so the layout has to ask for it again.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Measures full_, not the shown text, which may already be cut and would keep the label
    // narrow. A width of 83.2 rounds up to 84, so the last letter still fits.
    const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_))) + m.left() + m.right() + 2 * margin();
    return {w, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label as far as it needs.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}
