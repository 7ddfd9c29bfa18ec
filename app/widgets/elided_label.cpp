#include "widgets/elided_label.h"

ElidedLabel::ElidedLabel(QString full, QWidget* parent) : QLabel(parent), full_(std::move(full))
{
    setTextFormat(Qt::PlainText);
    setToolTip(full_);
    setText(full_);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}
