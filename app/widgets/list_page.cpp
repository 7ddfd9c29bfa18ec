#include "widgets/list_page.h"

#include "core/icons.h"
#include "core/theme.h"
#include "widgets/color_pane.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// ---- RowDelegate

QRect RowDelegate::cardRect(const QRect& itemRect, const QModelIndex& index)
{
    const int rows = index.model() ? index.model()->rowCount(index.parent()) : 1;
    const int top = index.row() == 0 ? kEnds : kGap;
    const int bottom = index.row() == rows - 1 ? kEnds : 0;
    return itemRect.adjusted(kSide, top, -kSide, -bottom);
}

std::vector<RowAction> RowDelegate::actions(const QRect&, const QModelIndex&) const { return {}; }

QString RowDelegate::actionAt(const QRect& itemRect, const QModelIndex& index, const QPoint& pos) const
{
    for (const RowAction& a : actions(cardRect(itemRect, index), index))
        if (a.rect.contains(pos)) return a.name;
    return {};
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int rows = index.model() ? index.model()->rowCount(index.parent()) : 1;
    const int top = index.row() == 0 ? kEnds : kGap;
    const int bottom = index.row() == rows - 1 ? kEnds : 0;
    return {2 * kSide, top + cardHeight(index) + bottom};
}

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

bool RowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QString action = actionAt(option.rect, index, mouse->position().toPoint());
    if (event->type() != QEvent::MouseButtonRelease) {
        pressIndex_ = index;
        pressAction_ = action;
        return !action.isEmpty();
    }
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
                QToolTip::showText(event->globalPos(), a.toolTip, view->viewport(), a.rect);
                return true;
            }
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
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setResizeMode(QListView::Adjust);
    setSeeThrough(this);
    setThinScrollBars(this);
}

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
    const QString action = index.isValid() ? delegate_->actionAt(visualRect(index), index, pos) : QString();
    if (!delegate_->isHovered(index, action)) {
        delegate_->setHover(index, action);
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

void RowListView::resizeEvent(QResizeEvent* e)
{
    // Rows are as wide as the view: lay them out again for the new width.
    QListView::resizeEvent(e);
    scheduleDelayedItemsLayout();
}

// ---- ListPage

void ListPage::addToolbarRow(QWidget* row) { toolbarRows_->addWidget(row); }

ListPage::ListPage(const Options& options, QWidget* parent) : QWidget(parent)
{
    const QString& p = options.prefix;
    const QColor grey(AppTheme::kGreyText);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new ColorPane(QColor(AppTheme::kWhite));
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    bar->setObjectName(p + QStringLiteral("Toolbar"));
    toolbarRows_ = new QVBoxLayout(bar);
    toolbarRows_->setContentsMargins(24, 12, 24, 12);
    toolbarRows_->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    toolbarRows_->addLayout(row);

    search_ = new QLineEdit;
    search_->setObjectName(p + QStringLiteral("Search"));
    search_->setFixedWidth(options.searchWidth);
    search_->setFont(AppTheme::pixelFont(search_->font(), 13));
    search_->setPlaceholderText(options.searchHint);
    search_->addAction(Icons::icon(QStringLiteral("search"), grey, AppTheme::kInputIconPx), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, &ListPage::searchEdited);
    row->addWidget(search_);
    controls_ = new QHBoxLayout;
    controls_->setSpacing(8);
    row->addLayout(controls_);
    row->addStretch(1);

    count_ = new QLabel;
    count_->setObjectName(p + QStringLiteral("Count"));
    count_->setFont(AppTheme::pixelFont(count_->font(), 12));
    AppTheme::setTextColour(count_, AppTheme::kGreyText);
    row->addWidget(count_);

    refresh_ = new QToolButton;
    refresh_->setObjectName(p + QStringLiteral("Refresh"));
    refresh_->setIcon(Icons::icon(QStringLiteral("refresh"), grey, 20));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setAutoRaise(true);
    refresh_->setCursor(Qt::PointingHandCursor);
    connect(refresh_, &QToolButton::clicked, this, &ListPage::refreshClicked);
    row->addWidget(refresh_);
    col->addWidget(bar);

    stack_ = new QStackedWidget;
    stack_->setObjectName(p + QStringLiteral("List"));

    auto* loading = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(36, 3.5, QColor(AppTheme::kSeed));
    ring->setObjectName(p + QStringLiteral("Loading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    view_ = new RowListView;
    view_->setObjectName(p + QStringLiteral("Rows"));
    stack_->addWidget(view_);

    auto* empty = new QWidget;
    auto* emptyBox = new QVBoxLayout(empty);
    emptyBox->addStretch(1);
    if (!options.emptyIcon.isEmpty()) {
        emptyBox->addWidget(Icons::label(options.emptyIcon, QColor(AppTheme::kInputBorder), 48), 0, Qt::AlignHCenter);
        emptyBox->addSpacing(12);
    }
    emptyText_ = new QLabel;
    emptyText_->setObjectName(p + QStringLiteral("Empty"));
    AppTheme::setTextColour(emptyText_, AppTheme::kGreyText);
    emptyText_->setFont(AppTheme::pixelFont(emptyText_->font(), 14));
    emptyBox->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    stack_->addWidget(empty);

    auto* error = new QWidget;
    auto* errorBox = new QVBoxLayout(error);
    errorBox->addStretch(1);
    errorText_ = new QLabel;
    errorText_->setObjectName(p + QStringLiteral("Error"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    AppTheme::setTextColour(errorText_, AppTheme::kDanger);
    errorText_->setFont(AppTheme::pixelFont(errorText_->font(), 14));
    errorBox->addWidget(errorText_, 0, Qt::AlignHCenter);
    errorBox->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(p + QStringLiteral("Retry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &ListPage::retryClicked);
    errorBox->addWidget(retry, 0, Qt::AlignHCenter);
    errorBox->addStretch(1);
    stack_->addWidget(error);

    col->addWidget(stack_, 1);
}

void ListPage::setRows(QAbstractItemModel* model, RowDelegate* delegate)
{
    view_->setModel(model);
    view_->setRowDelegate(delegate);
    connect(delegate, &RowDelegate::actionTriggered, this, &ListPage::actionTriggered);
}

void ListPage::setCount(const QString& text) { count_->setText(text); }

void ListPage::showLoading()
{
    state_ = State::Loading;
    stack_->setCurrentIndex(0);
}

void ListPage::showRows()
{
    state_ = State::Rows;
    stack_->setCurrentIndex(1);
}

void ListPage::showEmpty(const QString& text)
{
    state_ = State::Empty;
    emptyText_->setText(text);
    stack_->setCurrentIndex(2);
}

void ListPage::showError(const QString& text)
{
    state_ = State::Error;
    errorText_->setText(text);
    stack_->setCurrentIndex(3);
}

QRect ListPage::actionRect(int row, const QString& action) const
{
    QAbstractItemModel* model = view_->model();
    RowDelegate* delegate = view_->rowDelegate();
    if (!model || !delegate || row < 0 || row >= model->rowCount()) return {};
    const QModelIndex index = model->index(row, 0);
    view_->doItemsLayout();
    view_->scrollTo(index);
    const QRect item = view_->visualRect(index);
    for (const RowAction& a : delegate->actions(RowDelegate::cardRect(item, index), index))
        if (a.name == action) return a.rect;
    return {};
}
