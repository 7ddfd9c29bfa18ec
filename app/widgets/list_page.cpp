/*
 * Builds scrolling lists of card-shaped rows whose parts can be clicked, inside a page with a
 * toolbar and a list area in one of four states. The delegate's actions() is the one source of
 * action rectangles: hover, clicks, tooltips and actionRect() all look them up there, relative to
 * the card that cardRect() cuts out of the item. The view tells the delegate what the pointer is
 * over, the delegate itself tracks presses, and its actionTriggered signal is passed on by the
 * page. Call setRows() before relying on rows, since the view starts without model or delegate.
 */
#include "widgets/list_page.h"

#include "core/text.h"
#include "core/theme.h"
#include "widgets/list_frame.h"
#include "widgets/scrolling.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

// ---- RowTextCache

namespace {
// Tabs and newlines fall below 0x20, so they count as control characters here; an empty text
// passes.
bool drawnAsOneLine(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029) return false;
    }
    return true;
}
} // namespace

void RowTextCache::draw(QPainter* p, const QRect& r, const QFont& font, const QColor& colour, const QString& text)
{
    p->setFont(font);
    p->setPen(colour);
    if (!drawnAsOneLine(text)) {
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(shownText(text), Qt::ElideRight, r.width()));
        return;
    }
    // Font keys are strings that cost time to build, so the last one is reused while the font
    // stays the same. The isEmpty() test covers the first call, when a default lastFont_ could
    // equal the font passed in.
    if (!(font == lastFont_) || fontKey_.isEmpty()) {
        lastFont_ = font;
        fontKey_ = font.key();
    }
    // The width belongs to the key because it decides where the text is elided. The colour does
    // not: plain static text takes the painter's pen when drawn, so one entry serves every colour.
    Key key{fontKey_, text, r.width()};
    auto it = texts_.constFind(key);
    if (it == texts_.constEnd()) {
        // A full cache is emptied at once instead of dropping single entries: with a limit of
        // 4096, the 4097th different key clears it. This must come before the insert, or the
        // iterator used below would be invalid.
        if (texts_.size() >= limit_) texts_.clear();
        QStaticText laid(QFontMetrics(font).elidedText(shownText(text), Qt::ElideRight, r.width()));
        // Without this QStaticText guesses the format, and a text that looks like HTML would be
        // rendered as markup.
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::ModerateCaching);
        laid.prepare(p->transform(), font);
        it = texts_.insert(std::move(key), laid);
    }
    // Where drawText puts one line centred in `r`: its height is the font's ascent and descent.
    const QFontMetricsF fm(font);
    // With a height of 30, an ascent of 12 and a descent of 4, the text starts (30 - 16) / 2 = 7
    // px below the top. A font taller than the rectangle gives a negative offset and spills over
    // evenly.
    const qreal top = r.top() + (r.height() - (fm.ascent() + fm.descent())) / 2;
    p->drawStaticText(QPointF(r.left(), top), *it);
}

// Size and pixel ratio are added to the key here; whatever else changes the picture, such as a
// colour or a radius, must be in the caller's `key`, or a picture drawn for another variant is
// shown.
void paintCachedPiece(QPainter* p, const QRect& r, const QString& key,
                      const std::function<void(QPainter&, const QRectF&)>& draw)
{
    if (r.isEmpty()) return;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QString full = key + u'|' + QString::number(r.width()) + u'x' + QString::number(r.height()) + u'@'
                       + QString::number(dpr);
    // A pixel of room around the piece for antialiasing that spills over its edges.
    constexpr int kRoom = 1;
    QPixmap picture;
    if (!QPixmapCache::find(full, &picture)) {
        // A 100 x 40 piece at ratio 2 gets (102 x 42) * 2 = 204 x 84 device pixels. Setting the
        // ratio on the pixmap lets `draw` keep working in logical pixels.
        picture = QPixmap((r.size() + QSize(2 * kRoom, 2 * kRoom)) * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        draw(q, QRectF(kRoom, kRoom, r.width(), r.height()));
        // Painting has to end before the pixmap is shared with the cache.
        q.end();
        // The cache may refuse or later drop the picture; this call still draws its own copy, and
        // a later one paints it anew.
        QPixmapCache::insert(full, picture);
    }
    p->drawPixmap(r.topLeft() - QPoint(kRoom, kRoom), picture);
}

// ---- RowDelegate

QRect RowDelegate::cardRect(const QRect& itemRect, const QModelIndex& index)
{
    const int rows = index.model() ? index.model()->rowCount(index.parent()) : 1;
    // The gap sits above a row, so of three rows the first has 20 px above, the others 8, and only
    // the last has 20 below. sizeHint() must add the same margins, or cards would not come out
    // cardHeight() tall.
    const int top = index.row() == 0 ? kEnds : kGap;
    const int bottom = index.row() == rows - 1 ? kEnds : 0;
    return itemRect.adjusted(kSide, top, -kSide, -bottom);
}

void RowDelegate::paintCard(QPainter* p, const QRect& card, int radius)
{
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(AppTheme::kInputBorder), 1));
    p->setBrush(QColor(AppTheme::kWhite));
    // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the straight edges
    // sharp and the border inside the card.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void RowDelegate::paintCachedCard(QPainter* p, const QRect& card, int radius)
{
    paintCachedPiece(p, card, QStringLiteral("rowCard") + QString::number(radius),
                     [radius](QPainter& q, const QRectF& r) { paintCard(&q, r.toRect(), radius); });
    // paintCard() set the hint on the picture's painter, or did not run at all on a cache hit, so
    // `p` needs it set here.
    p->setRenderHint(QPainter::Antialiasing);
}

std::vector<RowAction> RowDelegate::actions(const QRect&, const QModelIndex&) const { return {}; }

// Where actions overlap, the first in the list wins.
QString RowDelegate::actionAt(const QRect& itemRect, const QModelIndex& index, const QPoint& pos) const
{
    for (const RowAction& a : actions(cardRect(itemRect, index), index))
        if (a.rect.contains(pos)) return a.name;
    return {};
}

// The width covers just the side margins, as the view makes rows as wide as itself. A card 60 px
// high needs 100 px as the sole row and 68 px between two others.
QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int rows = index.model() ? index.model()->rowCount(index.parent()) : 1;
    const int top = index.row() == 0 ? kEnds : kGap;
    const int bottom = index.row() == rows - 1 ? kEnds : 0;
    return {2 * kSide, top + cardHeight(index) + bottom};
}

// Stores the state without repainting; the caller updates the viewport. The index is persistent,
// so the highlight stays with its row when rows are inserted above it.
void RowDelegate::setHover(const QModelIndex& index, const QString& action)
{
    hoverIndex_ = index;
    hoverAction_ = action;
}

bool RowDelegate::isHovered(const QModelIndex& index, const QString& action) const
{
    return !action.isEmpty() && hoverAction_ == action && hoverIndex_ == index;
}

bool RowDelegate::isPressed(const QModelIndex& index, const QString& action) const
{
    return !action.isEmpty() && pressAction_ == action && pressIndex_ == index;
}

// A click is a left press and a release on the same action of the same row: pressing one action
// and releasing on another triggers nothing.
bool RowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QString action = actionAt(option.rect, index, mouse->position().toPoint());
    // Qt reports the second press of a fast pair as a double click, so it arms the action too;
    // otherwise every second quick click would be lost.
    if (event->type() != QEvent::MouseButtonRelease) {
        pressIndex_ = index;
        pressAction_ = action;
        return !action.isEmpty();
    }
    // Evaluated before the press is cleared, because isPressed() reads it. Clearing comes before
    // the signal, so a slot already finds no action pressed.
    const bool clicked = !action.isEmpty() && isPressed(index, action);
    pressIndex_ = QPersistentModelIndex();
    pressAction_.clear();
    if (clicked) emit actionTriggered(index, action);
    return clicked;
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                            const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        for (const RowAction& a : actions(cardRect(option.rect, index), index))
            if (a.rect.contains(event->pos()) && !a.toolTip.isEmpty()) {
                // Passing the action's rectangle makes the tooltip vanish once the pointer leaves
                // it.
                QToolTip::showText(event->globalPos(), plainToolTip(a.toolTip), view->viewport(), a.rect);
                return true;
            }
        // Returning true here keeps the base class from showing a tooltip of the model's.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- RowListView

RowListView::RowListView(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // Scrolling by pixel also makes the single step below count in pixels rather than rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hover needs move events while no button is held.
    setMouseTracking(true);
    // The first and last rows carry larger margins and card heights may differ, so one size cannot
    // stand for all.
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setResizeMode(QListView::Adjust);
    setSeeThrough(this);
    setThinScrollBars(this);
}

// Set the delegate through this method, not setItemDelegate(), so that delegate_ stays in step.
// The view does not own it.
void RowListView::setRowDelegate(RowDelegate* delegate)
{
    delegate_ = delegate;
    setItemDelegate(delegate);
}

void RowListView::mouseMoveEvent(QMouseEvent* e)
{
    QListView::mouseMoveEvent(e);
    if (!delegate_) return;
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // visualRect() and the event position are both in viewport coordinates, so no conversion is
    // needed.
    const QString action = index.isValid() ? delegate_->actionAt(visualRect(index), index, pos) : QString();
    if (!delegate_->isHovered(index, action)) {
        delegate_->setHover(index, action);
        // The old and the new highlight may be in different rows, so the whole viewport is
        // repainted.
        viewport()->update();
    }
    viewport()->setCursor(action.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void RowListView::leaveEvent(QEvent* e)
{
    QListView::leaveEvent(e);
    if (delegate_) delegate_->setHover({}, {});
    viewport()->unsetCursor();
    viewport()->update();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // The delayed layout merges a burst of changes into one pass.
    scheduleDelayedItemsLayout();
}

void RowListView::resizeEvent(QResizeEvent* e)
{
    // Rows are as wide as the view: lay them out again for the new width.
    QListView::resizeEvent(e);
    scheduleDelayedItemsLayout();
}

// ---- ListPage

void ListPage::addToolbarRow(QWidget* row) { toolbar_->addRow(row); }

ListPage::ListPage(const Options& options, QWidget* parent) : QWidget(parent)
{
    const QString& p = options.prefix;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    toolbar_ = new ListToolbar(p, options.searchHint, options.searchWidth);
    toolbar_->setObjectName(p + QStringLiteral("Toolbar"));
    connect(toolbar_, &ListToolbar::searchEdited, this, &ListPage::searchEdited);
    connect(toolbar_, &ListToolbar::refreshClicked, this, &ListPage::refreshClicked);
    col->addWidget(toolbar_);

    view_ = new RowListView;
    view_->setObjectName(p + QStringLiteral("Rows"));
    // The view must exist by now, as it is handed over as the content to show.
    states_ = new ListStates(p, view_, options.emptyIcon, {options.errorColour, true});
    connect(states_, &ListStates::retryClicked, this, &ListPage::retryClicked);
    // The stretch gives spare height to the list area, not the toolbar.
    col->addWidget(states_, 1);
}

QLineEdit* ListPage::searchBox() const { return toolbar_->search(); }
QLabel* ListPage::countLabel() const { return toolbar_->count(); }
QToolButton* ListPage::refreshButton() const { return toolbar_->refresh(); }
QHBoxLayout* ListPage::toolbarControls() const { return toolbar_->controls(); }

// Every call adds a signal connection, so pass a given delegate only once.
void ListPage::setRows(QAbstractItemModel* model, RowDelegate* delegate)
{
    view_->setModel(model);
    view_->setRowDelegate(delegate);
    connect(delegate, &RowDelegate::actionTriggered, this, &ListPage::actionTriggered);
}

void ListPage::setCount(const QString& text) { toolbar_->count()->setText(text); }

void ListPage::showLoading()
{
    state_ = State::Loading;
    states_->showLoading();
}

void ListPage::showRows()
{
    state_ = State::Rows;
    states_->showContent();
}

void ListPage::showEmpty(const QString& text)
{
    state_ = State::Empty;
    states_->showEmpty(text);
}

void ListPage::showError(const QString& text)
{
    state_ = State::Error;
    states_->showError(text);
}

// Loading outranks an error, and an error hides rows that are already there. Having no model
// counts as empty.
void ListPage::showLoadState(bool loading, const QString& error, const QString& emptyText)
{
    if (loading)
        showLoading();
    else if (!error.isEmpty())
        showError(error);
    else if (view_->model() && view_->model()->rowCount() > 0)
        showRows();
    else
        showEmpty(emptyText);
}

QRect ListPage::actionRect(int row, const QString& action) const
{
    QAbstractItemModel* model = view_->model();
    RowDelegate* delegate = view_->rowDelegate();
    if (!model || !delegate || row < 0 || row >= model->rowCount()) return {};
    const QModelIndex index = model->index(row, 0);
    // Order matters: a pending layout is carried out first, then the row is scrolled into view,
    // and only then is its rectangle read, since both steps move it.
    view_->doItemsLayout();
    view_->scrollTo(index);
    const QRect item = view_->visualRect(index);
    for (const RowAction& a : delegate->actions(RowDelegate::cardRect(item, index), index))
        if (a.name == action) return a.rect;
    return {};
}
