/*
 * Supplies the styled widgets of the call-centre panels and the box that redraws itself when its
 * data changes. A change in an observable calls schedule(), which queues a single rebuildNow();
 * that empties the layout with clearLayout() and lets the build function fill it again. Widgets
 * made by a build last only until the next one, so callers should not keep pointers to them.
 */
#include "modules/call_centre/widgets/panel_kit.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/list_controls.h"

#include <QHBoxLayout>
#include <QTimer>

namespace CallCentreKit {

using namespace AppTheme;

// The first build runs right here, before the caller can connect or bind anything, so whatever the
// build function reads must already exist.
ReactiveBox::ReactiveBox(std::function<void(QVBoxLayout*)> build, QWidget* parent)
    : QWidget(parent), build_(std::move(build)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildNow();
}

void ReactiveBox::schedule()
{
    if (scheduled_) return;
    scheduled_ = true;
    // Several changes in one handler end in one rebuild. With the box as context, the timer call
    // is dropped if the box is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Reset before the build, so a change made during it can queue another rebuild.
        scheduled_ = false;
        rebuildNow();
    });
}

void ReactiveBox::bindTo(QObject* owner)
{
    owner_ = owner;
    bound_ = true;
}

void ReactiveBox::bindAll(QWidget* root, QObject* owner)
{
    for (ReactiveBox* b : root->findChildren<ReactiveBox*>()) b->bindTo(owner);
}

void ReactiveBox::rebuildNow()
{
    // owner_ is null both before binding and after the owner's death; bound_ tells the two apart,
    // so unbound boxes still build.
    if (bound_ && !owner_) return;
    clearLayout(layout_);
    build_(layout_);
    // A hidden widget takes no space in its parent's layout.
    setVisible(layout_->count() > 0);
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detaching takes the widget out of the parent at once, while deleteLater() lets a
            // handler still running on it finish.
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            inner->deleteLater();
        }
        delete item;
    }
}

QFrame* card(QWidget* parent, int radius, int padding, int spacing, QVBoxLayout** layout)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QStringLiteral("ccCard"));
    AppTheme::setFill(f, AppTheme::kWhite, radius, kInputBorder);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(padding, padding, padding, padding);
    l->setSpacing(spacing);
    if (layout) *layout = l;
    return f;
}

QLabel* caption(const QString& s)
{
    auto* l = plainLabel(s);
    QFont f = AppTheme::pixelFont(l->font(), 11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    l->setFont(f);
    AppTheme::setTextColour(l, kGreyText);
    return l;
}

QLabel* text(const QString& s, QRgb colour, int px, QFont::Weight weight) { return textLabel(s, px, colour, weight); }

QFrame* tintedBox(const QString& name, QRgb fill, QRgb border, int radius, QHBoxLayout** layout)
{
    auto* f = new QFrame;
    f->setObjectName(name);
    AppTheme::setFill(f, fill, radius, border);
    auto* l = new QHBoxLayout(f);
    l->setContentsMargins(10, 8, 10, 8);
    l->setSpacing(8);
    if (layout) *layout = l;
    return f;
}

QLabel* chip(const QString& s, QRgb fg, QRgb bg, bool monospace)
{
    auto* l = plainLabel(s);
    QFont f = AppTheme::pixelFont(l->font(), 11, QFont::Medium);
    if (monospace) f.setFamily(QStringLiteral("monospace"));
    l->setFont(f);
    AppTheme::setColours(l, fg, bg, AppTheme::Box{8, 2, 8});
    return l;
}

QLabel* icon(const QString& name, QRgb colour, int size)
{
    return Icons::label(name, QColor(colour), size);
}

QPushButton* button(const QString& label, const QString& iconName, const QString& kind, const QString& objectName)
{
    auto* b = new QPushButton(label);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    const bool filled = kind == QLatin1String("filled");
    if (!iconName.isEmpty()) b->setIcon(Icons::icon(iconName, QColor(filled ? AppTheme::kWhite : kSeed), 16));
    if (kind == QLatin1String("text")) {
        b->setFlat(true);
    } else if (kind == QLatin1String("outlined")) {
        AppTheme::setBorderedButton(b, kSeed, AppTheme::kWhite, kIndigoFill, AppTheme::Box{8, 8, 14, kPaleIndigo});
    } else {
        // Any kind other than "text" and "outlined" ends here, but only "filled" gets the white
        // icon.
        AppTheme::setPadding(b, 8, 14);
    }
    return b;
}

} // namespace CallCentreKit
