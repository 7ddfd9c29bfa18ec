/*
 * Draws filter chips and lines them up in a row that reports clicks through a callback. A click by
 * itself leaves the selection alone; the owner answers with select, which compares every chip's
 * value and repaints just the chips whose state changed. The chips are children of the row, which
 * also keeps plain pointers to them for lookup by value.
 */
#include "widgets/status_chips.h"

#include "core/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kHeight = 30, kPadX = 14, kRadius = 16;

QFont chipFont(const QFont& base, bool selected)
{
    return AppTheme::pixelFont(base, 13, selected ? QFont::Medium : QFont::Normal);
}
} // namespace

StatusChip::StatusChip(const QString& label, bool selected, QWidget* parent) : QAbstractButton(parent), selected_(selected)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusChip::setSelected(bool selected)
{
    if (selected_ == selected) return;
    selected_ = selected;
    updateGeometry();
    update();
}

QSize StatusChip::sizeHint() const
{
    // Sized for the selected weight so that choosing a chip never moves its neighbours.
    return {QFontMetrics(chipFont(font(), true)).horizontalAdvance(text()) + 2 * kPadX, kHeight};
}

void StatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(selected_ ? AppTheme::kChipSelectedBorder : AppTheme::kInputBorder), 1));
    p.setBrush(QColor(selected_ ? AppTheme::kChipSelectedFill : AppTheme::kPageBackground));
    p.drawRoundedRect(r, kRadius, kRadius);
    // The pressed tint goes over fill and border but under the label, which keeps its full colour.
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppTheme::kPressedOverlay));
        p.drawRoundedRect(r, kRadius, kRadius);
    }
    p.setPen(QColor(selected_ ? AppTheme::kSeed : AppTheme::kGreyText));
    p.setFont(chipFont(font(), selected_));
    p.drawText(rect(), Qt::AlignCenter, text());
}

StatusChipRow::StatusChipRow(const QString& prefix, std::vector<std::pair<QString, QString>> chips,
                             const QString& selected, std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const auto& [value, label] : chips) {
        auto* chip = new StatusChip(label, value == selected, this);
        chip->setObjectName(prefix + QStringLiteral("Chip_") + value);
        // The callback and value are copied into the handler because it outlives the constructor's
        // arguments; onPick must not be empty, since calling an empty std::function throws.
        connect(chip, &QAbstractButton::clicked, this, [onPick, value = value] { onPick(value); });
        row->addWidget(chip);
        chips_.emplace_back(value, chip);
    }
    row->addStretch(1);
}

void StatusChipRow::select(const QString& value)
{
    // A value that no chip has clears the whole selection.
    for (const auto& [v, chip] : chips_) chip->setSelected(v == value);
}

StatusChip* StatusChipRow::chip(const QString& value) const
{
    for (const auto& [v, chip] : chips_)
        if (v == value) return chip;
    return nullptr;
}
