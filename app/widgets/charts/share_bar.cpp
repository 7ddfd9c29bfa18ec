/*
 * Paints a row in three columns, where the label and the trailing text have fixed widths and the
 * bar takes what is left. setValues stores new numbers and asks for a repaint; the fill and the
 * percentage are both worked out from fraction() when needed, so they agree. The form decides the
 * sizes, the colours and the trailing text.
 */
#include "widgets/charts/share_bar.h"

#include "core/text.h"
#include "core/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The side columns do not depend on the text, so bars of rows with equal width line up under each
// other.
constexpr int kLabelWidth = 92;
constexpr int kTrailWidth = 72;
} // namespace

ShareBar::ShareBar(Form form, QString label, int count, int total, QColor color, QWidget* parent)
    : QWidget(parent), form_(form), label_(std::move(label)), count_(count), total_(total), color_(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::setValues(int count, int total)
{
    count_ = count;
    total_ = total;
    update();
}

// 12 of 30 gives 0.4. A count above the total gives 1, and a total below 1 gives 0 without
// dividing.
double ShareBar::fraction() const { return total_ < 1 ? 0.0 : std::clamp(double(count_) / total_, 0.0, 1.0); }

QString ShareBar::trailingText() const
{
    if (form_ == Form::Status) return QString::number(count_);
    // The count is shown as given but the percentage is limited: 15 of 10 reads "15 (100%)".
    return QString::number(count_) + QStringLiteral(" (") + fixedText(fraction() * 100, 0) + QStringLiteral("%)");
}

QSize ShareBar::sizeHint() const { return QSize(kLabelWidth + 120 + kTrailWidth, form_ == Form::Funnel ? 26 : 22); }

void ShareBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(AppTheme::kGreyText);
    p.setFont(AppTheme::pixelFont(font(), 12));
    p.setPen(form_ == Form::Funnel ? QColor(AppTheme::kDarkText) : grey);
    p.drawText(QRect(0, 0, kLabelWidth - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);

    const int barHeight = form_ == Form::Funnel ? 14 : 8;
    // A widget narrower than both side columns, 164 px, gets a track of width 0 and not a negative
    // one.
    const QRectF track(kLabelWidth, (height() - barHeight) / 2.0, std::max(0, width() - kLabelWidth - kTrailWidth),
                       barHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
    p.fillPath(trackPath, QColor(AppTheme::kTrackGrey));
    if (fraction() > 0) {
        QPainterPath fill;
        // A track of 120 px at 0.4 is filled for 48 px.
        fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction(), track.height())), barHeight / 2.0,
                            barHeight / 2.0);
        p.fillPath(fill, color_);
    }
    p.setPen(form_ == Form::Funnel ? grey : QColor(AppTheme::kDarkText));
    p.setFont(AppTheme::pixelFont(font(), form_ == Form::Funnel ? 11 : 12, form_ == Form::Funnel ? QFont::Normal : QFont::DemiBold));
    p.drawText(QRect(width() - kTrailWidth + 8, 0, kTrailWidth - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
               trailingText());
}
