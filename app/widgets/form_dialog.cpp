#include "widgets/form_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kShadow = 18; // transparent margin holding the panel's shadow
}

FormDialog::FormDialog(const QString& title, int cornerRadius, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), radius_(cornerRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setWindowTitle(title);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24 + kShadow, 22 + kShadow, 24 + kShadow, 20 + kShadow);
    col->setSpacing(0);
    col->setSizeConstraint(QLayout::SetFixedSize);

    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = title_->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    title_->setStyleSheet(QStringLiteral("color: #111827; background: transparent;"));
    col->addWidget(title_);
    col->addSpacing(16);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    col->addLayout(content_);
    col->addSpacing(20);

    actions_ = new QHBoxLayout;
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(8);
    actions_->addStretch(1);
    col->addLayout(actions_);
}

void FormDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FormDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centred over the window, with the size the content has now.
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
        adjustSize();
        const QPoint center = host->mapToGlobal(host->rect().center());
        move(center - QPoint(width() / 2, height() / 2));
    }
}

void FormDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // Soft shadow: rings fading outwards, a little lower than the panel.
    p.setPen(Qt::NoPen);
    for (int i = kShadow; i > 0; --i) {
        const qreal t = 1.0 - qreal(i) / kShadow;
        p.setBrush(QColor(17, 24, 39, int(5 * t * t + 0.5)));
        p.drawRoundedRect(panel.adjusted(-i, -i + 4, i, i + 4), radius_ + i, radius_ + i);
    }
    p.setPen(QPen(QColor(0xE5, 0xE7, 0xEB), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

QLabel* formErrorLabel(bool boxed)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    label->setStyleSheet(boxed ? QStringLiteral("QLabel { color: #DC2626; background: #FEE2E2; border-radius: 8px;"
                                                " padding: 10px 12px; }")
                               : QStringLiteral("QLabel { color: #DC2626; background: transparent; }"));
    label->hide();
    return label;
}

void setFormError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}
