/*
 * Shows the controller's filtered bookings as a list of painted cards under a toolbar with search,
 * count, refresh and status chips. The controls write to the controller's observables, and the
 * view listens to those same observables, so a change takes one path whether it began here or
 * elsewhere. Changes arriving together are merged into one refreshList, which pulls the rows,
 * fills the model and picks the loading, list or empty page. The delegate draws from the model's
 * records directly instead of through item roles. A click opens the booking in the controller
 * first and then calls back to show the workspace.
 */
#include "modules/call_centre/widgets/call_queue.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/panel_kit.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace CallCentreKit;
using namespace AppTheme;

namespace {
// The gap belongs to the item: sizeHint reports 60 + 8 = 68 px, and paint leaves the lowest 8 px
// of that bare. Both have to use the same two constants.
constexpr int kRowHeight = 60;
constexpr int kRowGap = 8;
constexpr int kListMargin = 16;

// The rows keep the list's margin from the scroll bar, which stands at the page's right edge.
class QueueListView : public QListView {
public:
    // setViewportMargins is protected in Qt, hence the subclass. The list's holder has no right
    // margin, so these 16 px lie between the rows and the scroll bar.
    QueueListView() { setViewportMargins(0, 0, kListMargin, 0); }
};
} // namespace


// Serves only the plain texts, such as those for keyboard search and screen readers; the card
// itself is painted from at(). An index without a record gives an invalid QVariant.
QVariant CallQueueModel::data(const QModelIndex& index, int role) const
{
    const CallBookingModel* shown = recordAt(index);
    if (!shown) return {};
    const CallBookingModel& b = *shown;
    if (role == Qt::DisplayRole) return b.patientName;
    if (role == Qt::AccessibleTextRole) return b.displayReference();
    return {};
}

// The match is exact and case-sensitive. An empty status, or one not listed here, gets the neutral
// grey pair.
std::pair<QRgb, QRgb> CallQueueDelegate::statusColours(const QString& status)
{
    if (status == u"completed") return {kSuccess, kSuccessFill};
    if (status == u"cancelled") return {kDanger, kDangerFill};
    if (status == u"draft") return {kWarning, kWarningFill};
    if (status == u"requested" || status == u"searching" || status == u"offered") return {kInfo, kInfoFill};
    return {kGreyText, kPageBackground};
}

QSize CallQueueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    (void)option;
    return {0, kRowHeight + kRowGap}; // list mode: a row spans the viewport's width
}

// Lays the row out from both ends: the avatar is placed from the left, the chevron and pill from
// the right, and the three text columns share what is left between them. The pill therefore has to
// be measured before any column can be placed.
void CallQueueDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The index must come straight from a CallQueueModel. With a proxy model in between the cast
    // fails and the row stays unpainted. Returning before save() keeps save and restore paired.
    const auto* model = qobject_cast<const CallQueueModel*>(index.model());
    if (!model) return;
    const CallBookingModel& b = model->at(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1 px outline on pixel centres; on whole
    // coordinates antialiasing would smear it over two pixels.
    const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -kRowGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(QColor(kInputBorder), 1));
    p->setBrush(QColor(option.state & QStyle::State_MouseOver ? kPageBackground : AppTheme::kWhite));
    p->drawRoundedRect(card, 10, 10);

    const QFont base = option.font;
    double x = card.left() + 14;
    const double cy = card.center().y();
    // Avatar.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(kIndigoFill));
    p->drawEllipse(QPointF(x + 16, cy), 16, 16);
    p->setPen(QColor(kSeed));
    p->setFont(AppTheme::pixelFont(base, 12, QFont::DemiBold));
    p->drawText(QRectF(x, cy - 16, 32, 32), Qt::AlignCenter, b.initials());
    x += 32 + 12;

    // Right side: chevron, then the pill.
    const double right = card.right() - 12;
    p->setFont(Icons::font(20));
    p->setPen(QColor(kGreyText));
    p->drawText(QRectF(right - 20, cy - 10, 20, 20), Qt::AlignCenter, Icons::glyph(QStringLiteral("chevron_right")));
    const QFont pillFont = AppTheme::pixelFont(base, 11, QFont::Medium);
    const QString label = b.status.isEmpty() ? QStringLiteral("—") : capitalizeFirst(b.status);
    // Measured with the font the label is drawn in, plus 10 px on each side: a 50 px label gives a
    // 70 px pill.
    const double pillW = QFontMetricsF(pillFont).horizontalAdvance(label) + 20;
    // The pill ends 28 px before the right bound: 20 px for the chevron and 8 px of space.
    const QRectF pill(right - 28 - pillW, cy - 11, pillW, 22);
    const auto [fg, bg] = statusColours(b.status);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(bg));
    p->drawRoundedRect(pill, 11, 11);
    p->setPen(QColor(fg));
    p->setFont(pillFont);
    p->drawText(pill, Qt::AlignCenter, label);

    // Middle: 3 : 2 : 3 shares of the free width.
    const double free = std::max(0.0, pill.left() - 12 - x);
    // With 640 px free the unit is 80, so the columns take 240, 160 and 240 px. Each text is 8 px
    // narrower than its column, which leaves the space between neighbours. On a very narrow row
    // free is held at 0, so x never moves backwards.
    const double unit = free / 8;
    const QFont nameFont = AppTheme::pixelFont(base, 13, QFont::Medium);
    const QFont small = AppTheme::pixelFont(base, 11);
    // The font passed in must be the one set on the painter for that text, or the cut would be
    // worked out for other glyph widths.
    const auto elided = [](const QFont& f, const QString& s, double w) { return QFontMetricsF(f).elidedText(shownText(s), Qt::ElideRight, w); };
    p->setFont(nameFont);
    p->setPen(QColor(AppTheme::kDarkText));
    const double w1 = unit * 3 - 8;
    p->drawText(QRectF(x, cy - 18, w1, 18), Qt::AlignLeft | Qt::AlignVCenter, elided(nameFont, b.patientName, w1));
    p->setFont(small);
    p->setPen(QColor(kGreyText));
    p->drawText(QRectF(x, cy + 1, w1, 16), Qt::AlignLeft | Qt::AlignVCenter,
                elided(small, b.displayReference() + QStringLiteral(" · ") + b.callerName, w1));
    x += unit * 3;
    p->drawText(QRectF(x, cy - 8, unit * 2 - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, elided(small, b.ambulanceCategory, unit * 2 - 8));
    x += unit * 2;
    p->drawText(QRectF(x, cy - 8, unit * 3 - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, elided(small, b.pickupSummary(), unit * 3 - 8));
    p->restore();
}

// Builds the toolbar and the three stacked pages, then attaches the listeners and fills the list
// once. refreshList touches the count label, model, stack and empty text, so it can run only after
// all of them exist.
CallQueueView::CallQueueView(CallCentreController* controller, std::function<void()> showWorkspace, QWidget* parent)
    : QWidget(parent), controller_(controller), showWorkspace_(std::move(showWorkspace))
{
    setObjectName(QStringLiteral("callQueue"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto* toolbar = new QFrame;
    toolbar->setObjectName(QStringLiteral("queueToolbar"));
    AppTheme::setEdgeLine(toolbar, AppTheme::kWhite, kInputBorder, Qt::BottomEdge);
    auto* tl = new QVBoxLayout(toolbar);
    tl->setContentsMargins(16, 12, 16, 12);
    tl->setSpacing(10);
    auto* first = new QHBoxLayout;
    auto* search = wholeLineEdit();
    search->setObjectName(QStringLiteral("queueSearch"));
    search->setFixedWidth(280);
    search->setPlaceholderText(QStringLiteral("Search patient, caller, phone, reference..."));
    // Dense: the whole hint fits in the 280 px box.
    search->setFont(AppTheme::pixelFont(search->font(), 12));
    AppTheme::setPadding(search, 6, 4);
    AppTheme::setInputIconSize(search, AppTheme::kDenseInputIconPx);
    search->addAction(Icons::icon(QStringLiteral("search"), QColor(kGreyText), AppTheme::kDenseInputIconPx), QLineEdit::LeadingPosition);
    // Set before the signal is connected, so restoring an earlier search does not write it back to
    // the controller.
    search->setText(controller_->queueSearch());
    connect(search, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->queueSearch.set(t); });
    first->addWidget(search);
    first->addStretch();
    count_ = text(QString(), kGreyText, 12);
    count_->setObjectName(QStringLiteral("queueCount"));
    first->addWidget(count_);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("queueRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(kGreyText), 20));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { controller_->run(controller_->loadBookings()); });
    first->addWidget(refresh);
    tl->addLayout(first);

    // The builder reads the current filter each time it runs, and on() ties it to that observable,
    // so a filter set elsewhere moves the highlight too.
    auto* chips = new ReactiveBox([this](QVBoxLayout* box) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        // Each key is at once the filter value, the end of the object name and, capitalised, the
        // label: "active" gives statusChip_active, shown as "Active".
        for (const QString& key : {QStringLiteral("active"), QStringLiteral("all"), QStringLiteral("completed"), QStringLiteral("cancelled")}) {
            const bool selected = controller_->queueStatusFilter() == key;
            auto* b = new QPushButton(capitalizeFirst(key));
            b->setObjectName(QStringLiteral("statusChip_") + key);
            b->setCheckable(true);
            b->setChecked(selected);
            b->setCursor(Qt::PointingHandCursor);
            AppTheme::setColours(b, selected ? kSeed : kGreyText, selected ? kIndigoFill : kPageBackground,
                                 AppTheme::Box{14, 4, 12, selected ? kPaleIndigo : kInputBorder});
            b->setFont(AppTheme::pixelFont(b->font(), 12, selected ? QFont::Medium : QFont::Normal));
            connect(b, &QPushButton::clicked, this, [this, key] { controller_->queueStatusFilter.set(key); });
            h->addWidget(b);
        }
        h->addStretch();
        box->addWidget(w);
    });
    chips->on(controller_->queueStatusFilter);
    chips->bindTo(controller_);
    tl->addWidget(chips);
    l->addWidget(toolbar);

    // refreshList selects pages by number, so the order of adding counts: 0 is loading, 1 the
    // list, 2 the empty text.
    stack_ = new QStackedWidget;
    auto* loading = new QWidget;
    auto* ll = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(28, 3, QColor(kSeed));
    ring->setObjectName(QStringLiteral("queueLoading"));
    ll->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    model_ = new CallQueueModel(this);
    list_ = new QueueListView;
    list_->setObjectName(QStringLiteral("queueList"));
    list_->setModel(model_);
    // A view does not take ownership of its delegate, so the list is also made its parent.
    list_->setItemDelegate(new CallQueueDelegate(list_));
    // The view may then measure one row and reuse the result, which holds because sizeHint ignores
    // the index.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    AppTheme::setClearScrolling(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // A copy, because opening the booking may lead to the model's rows being replaced, and a
        // reference into them would then dangle.
        const CallBookingModel b = model_->at(index.row());
        controller_->openBookingForEdit(b);
        if (showWorkspace_) showWorkspace_();
    });
    auto* listHolder = new QWidget;
    auto* lh = new QVBoxLayout(listHolder);
    lh->setContentsMargins(kListMargin, kListMargin, 0, 0);
    lh->addWidget(list_);
    stack_->addWidget(listHolder);

    auto* empty = new QWidget;
    auto* el = new QVBoxLayout(empty);
    el->addStretch();
    el->addWidget(icon(QStringLiteral("list_alt"), kFaintIcon, 48), 0, Qt::AlignHCenter);
    emptyText_ = text(QString(), kGreyText, 13);
    emptyText_->setObjectName(QStringLiteral("queueEmpty"));
    el->addWidget(emptyText_, 0, Qt::AlignHCenter);
    el->addStretch();
    stack_->addWidget(empty);
    l->addWidget(stack_, 1);

    // Merges changes into one refresh: if the search and the filter both change within one event,
    // the first queues a zero timer and the second finds the flag set. The flag is cleared before
    // refreshList, so a change raised during the refresh queues another. With this as its context,
    // the timer call is dropped if the view is destroyed.
    const auto schedule = [this] {
        if (scheduled_) return;
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            refreshList();
        });
    };
    controller_->callBookings.listen(this, [schedule](const auto&) { schedule(); });
    controller_->isLoadingBookings.listen(this, [schedule](const auto&) { schedule(); });
    controller_->queueStatusFilter.listen(this, [schedule](const auto&) { schedule(); });
    controller_->queueSearch.listen(this, [schedule](const auto&) { schedule(); });
    // This view has no control for the category, but a change made elsewhere still has to refresh
    // the rows.
    controller_->categoryFilter.listen(this, [schedule](const auto&) { schedule(); });
    refreshList();
}

// Pulls the rows afresh and decides which page shows. The pointer clears itself when the
// controller is destroyed, which can happen before a queued refresh runs.
void CallQueueView::refreshList()
{
    if (!controller_) return;
    QList<CallBookingModel> rows = controller_->filteredBookings();
    count_->setText(QString::number(rows.size()) + QStringLiteral(" bookings"));
    // Count and emptiness are read before the rows are moved into the model; afterwards the local
    // list can no longer be relied on.
    const bool empty = rows.isEmpty();
    model_->setBookings(std::move(rows));
    // Loading wins over the other pages, even when rows are present. The model has been filled
    // already, so the list is ready once loading ends.
    if (controller_->isLoadingBookings()) {
        stack_->setCurrentIndex(0);
    } else if (!empty) {
        stack_->setCurrentIndex(1);
    } else {
        emptyText_->setText(controller_->queueSearch().isEmpty() ? QStringLiteral("No bookings yet. Create one from the Workspace tab.")
                                                                 : QStringLiteral("No bookings match your search"));
        stack_->setCurrentIndex(2);
    }
}
