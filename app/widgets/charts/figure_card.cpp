/*
 * Builds card frames and the small figures shown in them from layouts, labels and a little
 * painting. FigureCard lays out a header over an open body that its users fill; rows that change
 * go in a column from addRows and are emptied with clearCardRows before being built again.
 * IconCard hands its text column to subclasses in the same way. MiniStat and Legend keep their
 * text only in their labels, while RateBar paints a fraction fixed at construction.
 */
#include "widgets/charts/figure_card.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/list_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
} // namespace

FigureCard::FigureCard(const QString& title, const QString& subtitle, Header header, QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(20, 16, 20, 16);
    box->setSpacing(12);
    header_ = new QHBoxLayout;
    header_->setSpacing(8);
    // The caption form does not use `subtitle`.
    if (header == Header::Caption) {
        auto* caption = textLabel(title.toUpper(), 11, AppTheme::kGreyText, QFont::DemiBold);
        caption->setObjectName(QStringLiteral("cardCaption"));
        header_->addWidget(caption);
    } else {
        auto* t = plainLabel(title);
        t->setObjectName(QStringLiteral("cardTitle"));
        t->setFont(AppTheme::pixelFont(t->font(), 14, QFont::DemiBold));
        AppTheme::setTextColour(t, AppTheme::kDarkText);
        header_->addWidget(t);
        if (!subtitle.isEmpty()) {
            auto* s = textLabel(subtitle, 11, AppTheme::kGreyText);
            s->setObjectName(QStringLiteral("cardSubtitle"));
            header_->addWidget(s, 0, Qt::AlignBottom);
        }
    }
    // The stretch comes after the titles, so whatever setHeaderAction appends later is pushed to
    // the right end. Several actions stand in the order they were added.
    header_->addStretch(1);
    box->addLayout(header_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    box->addLayout(body_);
}

void FigureCard::setHeaderAction(QWidget* action) { header_->addWidget(action); }

void FigureCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel of inset centres the 1 px border on whole pixels; on the bare rectangle its
    // outer half would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, QColor(AppTheme::kWhite));
    p.setPen(QPen(QColor(AppTheme::kInputBorder), 1));
    p.drawPath(path);
}

QVBoxLayout* FigureCard::addRows()
{
    // The rows get a widget of their own, so they can be cleared or hidden without touching the
    // rest of the body.
    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    body_->addWidget(holder);
    return rows;
}

void clearCardRows(QBoxLayout* box)
{
    // takeAt() returns null once the box is empty, which ends the loop. Only widgets placed
    // directly in the box are hidden and deleted, so each row should be one widget.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the deferred delete runs, the widget is still a child of its parent. Hiding it
            // keeps it from showing among the new rows, and clearing the names keeps a search by
            // name from finding the old ones.
            w->hide();
            for (QObject* o : w->findChildren<QObject*>()) o->setObjectName(QString());
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt() passes the item to the caller, and deleting the item does not delete its
        // widget.
        delete item;
    }
}

IconCard::IconCard(const QString& icon, QRgb color, int badgePx, int iconPx, Qt::Alignment badgeAlign, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 12, parent)
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    QColor tint(color);
    // Only the tile is faded to a tenth of the colour's opacity; the icon below gets the full
    // colour.
    tint.setAlphaF(0.10);
    auto* badge = new ColorPane(tint, 10);
    badge->setFixedSize(badgePx, badgePx);
    auto* badgeBox = new QVBoxLayout(badge);
    badgeBox->setContentsMargins(0, 0, 0, 0);
    badgeBox->addWidget(Icons::label(icon, QColor(color), iconPx), 0, Qt::AlignCenter);
    row->addWidget(badge, 0, badgeAlign);
    texts_ = new QVBoxLayout;
    // The text column takes all the width that the fixed-size badge leaves.
    row->addLayout(texts_, 1);
}

MiniStat::MiniStat(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(textLabel(label, 11, AppTheme::kGreyText));
    // This label is the only store of the value: setValue writes its text and value() reads it
    // back.
    value_ = plainLabel(value);
    value_->setObjectName(QStringLiteral("miniStatValue"));
    value_->setFont(AppTheme::pixelFont(value_->font(), 15, QFont::DemiBold));
    AppTheme::setTextColour(value_, AppTheme::kDarkText);
    box->addWidget(value_);
}

void MiniStat::setValue(const QString& value) { value_->setText(value); }
QString MiniStat::value() const { return value_->text(); }

Legend::Legend(QColor color, const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* swatch = new QWidget;
    swatch->setFixedSize(10, 10);
    AppTheme::setFill(swatch, color.rgba(), 2);
    row->addWidget(swatch);
    label_ = textLabel(label, 11, AppTheme::kGreyText);
    row->addWidget(label_);
}

void Legend::setLabel(const QString& label) { label_->setText(label); }
QString Legend::label() const { return label_->text(); }

// Out-of-range input is limited here, so painting never fills past the track: 1.2 becomes 1 and
// -0.1 becomes 0.
RateBar::RateBar(double fraction, QColor color, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), color_(color)
{
    setFixedSize(sizeHint());
}

void RateBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(AppTheme::kTrackGrey));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    // At 0 just the track is drawn. At 0.5 the fill is 24 of the 48 px.
    if (fraction_ > 0) {
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
    }
}
