/*
 * Shows staff accounts as cards in a list. The model turns each record into values by role, and
 * the card code reads those values through the index, not the record itself. Three callbacks share
 * one set of lazily measured fonts: one gives the height, one the action rectangles, one paints.
 * Painting asks for the same action rectangles that are offered for clicks, then fills the card
 * inwards from both edges: controls and badge from the right, avatar from the left, and the texts
 * in what is left between them.
 */
#include "modules/admin_users/admin_row.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/color_pane.h"
#include "widgets/list_controls.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QPainter>

#include <memory>
#include <optional>

namespace {

using AppTheme::pixelFont;

// Pixel sizes shared by height, action rectangles and painting, so a change here moves the drawn
// control and its click area together.
constexpr int kAvatar = 40, kSwitchW = 44, kSwitchH = 26, kEditBox = 30, kButtonH = 34, kSpacing = 12;
const QMargins kPadding(16, 12, 12, 12);

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

} // namespace

// Matching is exact and case-sensitive: "Manager" or an empty role gets the grey of an unknown
// one.
QColor adminRoleColor(const QString& role)
{
    if (role == QLatin1String("superadmin")) return QColor(AppTheme::kAccent);
    if (role == QLatin1String("manager")) return QColor(AppTheme::kInfo);
    if (role == QLatin1String("receptionist")) return QColor(AppTheme::kSuccess);
    return QColor(AppTheme::kGreyText);
}

// Only the three known roles are translated; other text passes through unchanged, so an unexpected
// role stays readable on its pill.
QString roleBadgeLabel(const QString& role)
{
    if (role == QLatin1String("superadmin") || role == QLatin1String("manager") || role == QLatin1String("receptionist"))
        return AdminModel::roleLabel(role);
    return role;
}

// Knows the same three role names as adminRoleColor. A role added to one and not the other would
// pair a coloured text with the fallback fill.
QColor roleBadgeFill(const QString& role)
{
    if (role == QLatin1String("superadmin")) return QColor(AppTheme::kAccentFill);
    if (role == QLatin1String("manager")) return QColor(AppTheme::kInfoFill);
    if (role == QLatin1String("receptionist")) return QColor(AppTheme::kSuccessFill);
    return QColor(AppTheme::kPageBackground);
}

// ---- AdminListModel

QVariant AdminListModel::data(const QModelIndex& index, int role) const
{
    // An index without a record yields an invalid QVariant, which callers read as false, an empty
    // string or a default colour.
    const AdminModel* shown = recordAt(index);
    if (!shown) return {};
    const AdminModel& a = *shown;
    switch (role) {
    case Qt::DisplayRole: return a.name;
    case IdRole: return a.id;
    case EmailRole: return a.email;
    // Empty when no doctor is linked, and painting skips the line on an empty string.
    case LinkedRole: return a.linkedDoctorName ? QStringLiteral("Linked to: ") + *a.linkedDoctorName : QString();
    case BadgeLabelRole: return roleBadgeLabel(a.role);
    case RoleColorRole: return adminRoleColor(a.role);
    case BadgeFillRole: return roleBadgeFill(a.role);
    case ActiveRole: return a.isActive;
    case InitialsRole: return initialsOf(a.name);
    case IsManagerRole: return a.role == QLatin1String("manager");
    // Tests the same optional as LinkedRole without building the string. The two must agree, or
    // the height would reserve a line that is not painted, or miss one that is.
    case HasLinkRole: return a.linkedDoctorName.has_value();
    default: return {};
    }
}

// ---- The admin card

namespace {

struct Metrics {
    QFont name, small, badge, button;
    int nameHeight = 0, smallHeight = 0;
};

// The card's fonts and their heights, measured when first asked for.
const Metrics& measured(std::optional<Metrics>& metrics)
{
    // Measured on the first request, when the application font is available, and kept afterwards,
    // so scrolling does not build fonts again for each row.
    if (!metrics) {
        const QFont base = QApplication::font();
        Metrics& m = metrics.emplace();
        m.name = pixelFont(base, 13, QFont::Medium);
        m.small = pixelFont(base, 11);
        m.badge = base;
        m.button = pixelFont(base, 14);
        m.nameHeight = QFontMetrics(m.name).height();
        m.smallHeight = QFontMetrics(m.small).height();
    }
    return *metrics;
}

// The tallest of avatar, button and text block sets the height. With a name height of 16 and a
// small height of 14, the texts take 16 + 2 + 14 = 32, so the avatar's 40 wins and the card is 12
// + 40 + 12 = 64. A linked doctor raises the texts to 48 and the card to 72.
int adminCardHeight(const Metrics& m, const QModelIndex& index)
{
    int texts = m.nameHeight + 2 + m.smallHeight;
    if (index.data(AdminListModel::HasLinkRole).toBool()) texts += 2 + m.smallHeight;
    return kPadding.top() + std::max({kAvatar, kButtonH, texts}) + kPadding.bottom();
}

// Places the controls from the right edge inwards. On a card spanning x 0 to 599 the inner right
// is 587, so the switch starts at 587 - 44 + 1 = 544 and the edit box at 544 - 12 - 30 = 502. The
// + 1 is there because QRect::right() is the last pixel inside, not the one after it.
std::vector<RowAction> adminActions(const Metrics& m, const QRect& card, const QModelIndex& index)
{
    const QRect inner = card.marginsRemoved(kPadding);
    const int cy = inner.center().y();
    std::vector<RowAction> out;
    QRect sw(inner.right() - kSwitchW + 1, cy - kSwitchH / 2, kSwitchW, kSwitchH);
    QRect edit(sw.left() - kSpacing - kEditBox, cy - kEditBox / 2, kEditBox, kEditBox);
    if (index.data(AdminListModel::IsManagerRole).toBool()) {
        // Padding, icon, gap, text, padding. Painting repeats these offsets for the icon and the
        // label, so both places must change together.
        const int w = 12 + 16 + 6 + QFontMetrics(m.button).horizontalAdvance(QStringLiteral("Permissions")) + 12;
        out.push_back({QStringLiteral("adminPermissions"), QRect(edit.left() - kSpacing - w, cy - kButtonH / 2, w, kButtonH),
                       QString()});
    }
    out.push_back({QStringLiteral("adminEdit"), edit, QStringLiteral("Edit")});
    out.push_back({QStringLiteral("adminActive"), sw, QString()});
    return out;
}

void paintAdminCard(const RowDelegate& d, const Metrics& m, QPainter* p, const QStyleOptionViewItem& option,
                    const QModelIndex& index)
{
    const QRect card = RowDelegate::cardRect(option.rect, index);
    const QRect inner = card.marginsRemoved(kPadding);
    const int cy = inner.center().y();
    const QColor roleColor = index.data(AdminListModel::RoleColorRole).value<QColor>();

    p->save();
    RowDelegate::paintCard(p, card);

    const QRect avatar(inner.left(), cy - kAvatar / 2, kAvatar, kAvatar);
    InitialsCircle::paint(*p, avatar, index.data(AdminListModel::InitialsRole).toString(), withAlpha(roleColor, 0.15),
                          roleColor, pixelFont(m.name, 12, QFont::DemiBold));

    // Right side, from the right edge: switch, edit, Permissions, badge.
    int right = inner.right();
    // Same rectangles as the click areas. Actions are recognised by name, so a renamed action must
    // be renamed here too or it will not be drawn.
    const std::vector<RowAction> acts = adminActions(m, card, index);
    for (const RowAction& a : acts) {
        if (a.name == QLatin1String("adminActive")) {
            // Shows the stored flag, so the switch moves only after the write has been followed by
            // a reload.
            ToggleSwitch::paint(*p, a.rect, index.data(AdminListModel::ActiveRole).toBool(),
                                QColor(AppTheme::kSuccess));
        } else if (a.name == QLatin1String("adminEdit")) {
            if (d.isHovered(index, a.name)) {
                p->setPen(Qt::NoPen);
                // The pressed shade sits inside the hover test: a press is shown only while the
                // pointer is over the control.
                p->setBrush(withAlpha(QColor(AppTheme::kDarkText), d.isPressed(index, a.name) ? 0.12 : 0.06));
                p->drawRoundedRect(QRectF(a.rect), 6, 6);
            }
            p->setPen(QColor(AppTheme::kGreyText));
            p->setFont(Icons::font(18));
            p->drawText(a.rect, Qt::AlignCenter, Icons::glyph(QStringLiteral("edit")));
        } else if (a.name == QLatin1String("adminPermissions")) {
            const QColor indigo(AppTheme::kSeed);
            if (d.isHovered(index, a.name)) {
                p->setPen(Qt::NoPen);
                p->setBrush(withAlpha(indigo, d.isPressed(index, a.name) ? 0.12 : 0.08));
                p->drawRoundedRect(QRectF(a.rect), 8, 8);
            }
            p->setPen(indigo);
            p->setFont(Icons::font(16));
            p->drawText(QRect(a.rect.left() + 12, a.rect.top(), 16, a.rect.height()), Qt::AlignCenter,
                        Icons::glyph(QStringLiteral("tune")));
            p->setFont(m.button);
            p->drawText(a.rect.adjusted(12 + 16 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Permissions"));
        }
        // Ends as the left edge of the leftmost action, whatever their order. That is the edit box
        // for most roles and the Permissions button for managers.
        right = std::min(right, a.rect.left());
    }
    const QString badge = index.data(AdminListModel::BadgeLabelRole).toString();
    const QSize badgeSize = Pill::sizeFor(badge, m.badge);
    const QRect badgeRect(right - kSpacing - badgeSize.width(), cy - badgeSize.height() / 2, badgeSize.width(),
                          badgeSize.height());
    Pill::paint(*p, badgeRect, badge, roleColor, index.data(AdminListModel::BadgeFillRole).value<QColor>(), m.badge);

    // Name, e-mail and the linked doctor, centred beside the avatar.
    const QString linked = index.data(AdminListModel::LinkedRole).toString();
    // Must add up as in adminCardHeight, otherwise the block would be off centre or run out of the
    // card.
    const int textsHeight = m.nameHeight + 2 + m.smallHeight + (linked.isEmpty() ? 0 : 2 + m.smallHeight);
    const int left = avatar.right() + 1 + kSpacing;
    // The texts get what lies between avatar and badge. With the avatar at x 16 to 55 they start
    // at 68; a badge starting at 410 leaves 410 - 12 - 68 = 330. On a very narrow card the result
    // is held at 0.
    const int width = std::max(0, badgeRect.left() - kSpacing - left);
    int y = cy - textsHeight / 2;
    // Captures y by reference and moves it down after drawing, so the order of the calls is the
    // order of the lines.
    auto line = [&](const QString& text, const QFont& font, int height, const QColor& color) {
        p->setFont(font);
        p->setPen(color);
        p->drawText(QRect(left, y, width, height), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(shownText(text), Qt::ElideRight, width));
        y += height + 2;
    };
    line(index.data(Qt::DisplayRole).toString(), m.name, m.nameHeight, QColor(AppTheme::kDarkText));
    line(index.data(AdminListModel::EmailRole).toString(), m.small, m.smallHeight, QColor(AppTheme::kGreyText));
    if (!linked.isEmpty()) line(linked, m.small, m.smallHeight, QColor(AppTheme::kInfo));
    p->restore();
}

} // namespace

RowCard adminRowCard()
{
    // One measuring for the rows of one list.
    auto metrics = std::make_shared<std::optional<Metrics>>();
    // Each callback holds a share of the cache, which therefore lives as long as the last of them.
    // Nothing is measured until one is called.
    return {[metrics](const QModelIndex& index) { return adminCardHeight(measured(*metrics), index); },
            [metrics](const QRect& card, const QModelIndex& index) {
                return adminActions(measured(*metrics), card, index);
            },
            [metrics](const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
                paintAdminCard(d, measured(*metrics), p, option, index);
            }};
}
