#include "widgets/elided_label.h"

#include "core/text.h"

ElidedLabel::ElidedLabel(QString full, QWidget* parent) : QLabel(parent), full_(shownText(full))
{
    setTextFormat(Qt::PlainText);
    setToolTip(plainToolTip(full));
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
