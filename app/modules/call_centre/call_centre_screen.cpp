/*
 * Builds the call-centre page: a scaffold around a stack of two pages, the workspace and the
 * booking queue, switched by the screen's tab value. Most of the workspace is made of reactive
 * boxes whose builders read the controller's state and run again when a value they are registered
 * on changes. Buttons only call controller operations, and the results come back through those
 * same values. The panels of the open booking are the exception: they are rebuilt when a booking
 * opens or closes, not on edits, and choose one or three columns from their own width.
 */
#include "modules/call_centre/call_centre_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/theme.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/call_queue.h"
#include "modules/call_centre/widgets/caller_panel.h"
#include "modules/call_centre/widgets/dispatch_panel.h"
#include "modules/call_centre/widgets/map_panel.h"
#include "modules/call_centre/widgets/panel_kit.h"
#include "widgets/admin_scaffold.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

using namespace CallCentreKit;
using namespace AppTheme;

namespace {

// The content is resized to the viewport and the horizontal bar is off, so content that cannot
// shrink to the width is cut instead of scrolled. The area takes ownership of the content but has
// no parent itself; the caller must put it into a layout.
QScrollArea* scrolling(QWidget* content)
{
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setClearScrolling(s);
    s->setWidget(content);
    return s;
}

// tintedBox hands back its inner row through h, which is why h starts as null and is used only
// after that call. The label's object name is derived from the badge's, so "stateBadge" holds
// "stateBadgeText".
QFrame* badge(const QString& iconName, const QString& label, QRgb fg, QRgb bg, const QString& name)
{
    QHBoxLayout* h = nullptr;
    QFrame* f = tintedBox(name, bg, bg, 8, &h);
    h->setContentsMargins(8, 4, 10, 4);
    h->setSpacing(6);
    h->addWidget(icon(iconName, fg, 14));
    QLabel* t = text(label, fg, 12, QFont::Medium);
    t->setObjectName(name + QStringLiteral("Text"));
    h->addWidget(t);
    return f;
}

// The body of the open booking: three panels side by side from 900 px, else one column. The
// panels are made again only when the layout switches (or another booking state begins), never
// on an edit, so typing keeps its field.
class DraftLayout : public QWidget {
public:
    // Only an empty layout is made here. The panels wait for the first resize event, because the
    // width that decides their arrangement is not known before it.
    explicit DraftLayout(CallCentreController* c) : c_(c)
    {
        setObjectName(QStringLiteral("draftLayout"));
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Also false before the first resize, when no arrangement has been chosen yet.
    bool isWide() const { return wide_ == 1; }

protected:
    // Rebuilds only when the width crosses the limit: going from 1200 to 1000 px leaves the panels
    // alone, going on to 880 px builds the single column. The first event builds in either case,
    // since wide_ starts at a value that neither result equals. The width is this widget's own,
    // not the window's.
    void resizeEvent(QResizeEvent* e) override
    {
        const int wide = e->size().width() >= CallCentreScreen::kWideFrom ? 1 : 0;
        if (wide != wide_) {
            wide_ = wide;
            build();
        }
    }

private:
    void build()
    {
        // The old arrangement has to go first, or the new one would be added below it. The panels
        // are created anew, so what must survive the switch belongs in the controller.
        clearLayout(layout());
        if (wide_ == 1) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("wideLayout"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(16, 16, 16, 16);
            h->setSpacing(16);
            QScrollArea* left = scrolling(new CallerPanel(c_));
            left->setFixedWidth(360);
            QScrollArea* mid = scrolling(new MapPanel(c_));
            QScrollArea* right = scrolling(new DispatchPanel(c_));
            right->setFixedWidth(340);
            h->addWidget(left, 0, Qt::AlignTop);
            // The map takes what the fixed columns leave. At 1200 px that is 1200 - 32 for margins
            // - 32 for gaps - 360 - 340 = 436 px.
            h->addWidget(mid, 1);
            h->addWidget(right, 0, Qt::AlignTop);
            left->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            // Clears the top alignment given when the columns were added. An aligned item keeps to
            // its size hint, while one without alignment fills its cell, so the side columns can
            // use the full height and scroll inside it.
            h->setAlignment(left, Qt::Alignment());
            h->setAlignment(right, Qt::Alignment());
            layout()->addWidget(row);
        } else {
            auto* column = new QWidget;
            column->setObjectName(QStringLiteral("narrowLayout"));
            auto* v = new QVBoxLayout(column);
            v->setContentsMargins(16, 16, 16, 16);
            v->setSpacing(16);
            v->addWidget(new CallerPanel(c_));
            v->addWidget(new MapPanel(c_));
            v->addWidget(new DispatchPanel(c_));
            // One scroll area holds the whole column here, so the three panels scroll together,
            // unlike the wide layout where each scrolls alone.
            layout()->addWidget(scrolling(column));
        }
    }

    // Not owned; it is handed on to the panels and must outlive them.
    CallCentreController* c_;
    // -1 before the first resize, then 0 for narrow or 1 for wide.
    int wide_ = -1;
};

} // namespace

// The controller is put into the registry and the screen keeps a plain pointer to it. That happens
// in the initializer list because the builders called from the body already read controller_.
CallCentreScreen::CallCentreScreen(QWidget* parent)
    : QWidget(parent), controller_(&Registry::instance().put<CallCentreController>([] { return new CallCentreController; }))
{
    setObjectName(QStringLiteral("callCentreScreen"));
    auto* body = new QStackedWidget;
    body->setObjectName(QStringLiteral("callCentreBody"));
    // The order of the two additions fixes the indices used by the tab listener: 0 is the
    // workspace, 1 the queue.
    body->addWidget(buildWorkspace());
    // The queue gets a callback to bring the workspace to the front, so it needs no knowledge of
    // the tabs.
    body->addWidget(new CallQueueView(controller_, [this] { tab.set(QStringLiteral("workspace")); }));
    // Any value other than "queue" shows the workspace.
    tab.listen(this, [body](const QString& t) { body->setCurrentIndex(t == u"queue" ? 1 : 0); });

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AdminScaffold(QStringLiteral("call_centre"), QStringLiteral("Call Centre"), body, buildHeaderActions()));
}

QWidget* CallCentreScreen::buildHeaderActions()
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The chips are made again on a tab change, since their selected state is fixed when they are
    // constructed. Clicking one only sets tab; the stack and the chips both follow from that.
    auto* chips = new ReactiveBox([this](QVBoxLayout* box) {
        auto* row = new QWidget;
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(8);
        auto* ws = new TabChip(QStringLiteral("Workspace"), tab() == u"workspace", [this] { tab.set(QStringLiteral("workspace")); });
        ws->setObjectName(QStringLiteral("tabWorkspace"));
        auto* q = new TabChip(QStringLiteral("Queue"), tab() == u"queue", [this] { tab.set(QStringLiteral("queue")); });
        q->setObjectName(QStringLiteral("tabQueue"));
        rl->addWidget(ws);
        rl->addWidget(q);
        box->addWidget(row);
    });
    chips->on(tab);
    chips->bindTo(controller_);
    h->addWidget(chips);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("headerRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(kGreyText), 20));
    refresh->setAutoRaise(true);
    // Reloads the queue and the fleet side by side. Repeated clicks are harmless to the lists,
    // because a load overtaken by a newer one drops its result. The open booking is not read again
    // here.
    connect(refresh, &QToolButton::clicked, this, [this] {
        controller_->run(controller_->loadBookings());
        controller_->run(controller_->loadVehicles());
    });
    h->addWidget(refresh);
    return w;
}

// Stacks the top bar, the error banner and the booking area, of which only the area stretches. The
// first three reactive boxes register on the values they show, while the area is driven by a
// listener of its own.
QWidget* CallCentreScreen::buildWorkspace()
{
    CallCentreController* c = controller_;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("workspace"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    // Top bar: badges on the left, actions on the right.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("topBar"));
    AppTheme::setEdgeLine(bar, AppTheme::kWhite, kInputBorder, Qt::BottomEdge);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(16, 10, 16, 10);
    auto* badges = new ReactiveBox([c](QVBoxLayout* box) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        const auto& open = c->currentDraft();
        if (!open) {
            h->addWidget(badge(QStringLiteral("headset_mic"), QStringLiteral("Ready to take a call"), kGreyText, kPageBackground, QStringLiteral("readyBadge")));
        } else {
            // A booking with neither an id nor a reference has nothing to display yet, so its
            // badge stays without text until it gets one of them.
            h->addWidget(badge(QStringLiteral("receipt"), open->id.isEmpty() && !open->bookingReference ? QString() : open->displayReference(),
                               kSeed, kIndigoFill, QStringLiteral("referenceBadge")));
            if (open->isDraft) h->addWidget(badge(QStringLiteral("edit_note"), QStringLiteral("Draft"), kWarning, kWarningFill, QStringLiteral("stateBadge")));
            else h->addWidget(badge(QStringLiteral("check_circle"), QStringLiteral("Active"), kSuccess, kSuccessFill, QStringLiteral("stateBadge")));
        }
        h->addStretch();
        box->addWidget(row);
    });
    // This row is redone on every edit of the booking, which costs no typing because it holds no
    // input field.
    badges->on(c->currentDraft);
    bl->addWidget(badges, 1);
    auto* actions = new ReactiveBox([c](QVBoxLayout* box) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        if (!c->currentDraft()) {
            QPushButton* b = button(QStringLiteral("New booking"), QStringLiteral("add"), QStringLiteral("filled"), QStringLiteral("newBooking"));
            // Naming c as the context ends the connection with the controller, so the lambda
            // cannot run on a pointer to a deleted one.
            QObject::connect(b, &QPushButton::clicked, c, [c] { c->startNewDraft(); });
            h->addWidget(b);
        } else {
            // Either kind of save disables the three buttons together, so a second save or a
            // discard cannot be clicked while one is running.
            const bool busy = c->isSavingDraft() || c->isCreating();
            QPushButton* discard = button(QStringLiteral("Discard"), QStringLiteral("close"), QStringLiteral("text"), QStringLiteral("discardDraft"));
            // The icon is left out during the save because the ring takes its place at the left
            // edge.
            QPushButton* save = button(QStringLiteral("Save draft"), c->isSavingDraft() ? QString() : QStringLiteral("save"),
                                       QStringLiteral("outlined"), QStringLiteral("saveDraft"));
            QPushButton* create = button(QStringLiteral("Create booking"), c->isCreating() ? QString() : QStringLiteral("check"),
                                         QStringLiteral("filled"), QStringLiteral("createBooking"));
            for (QPushButton* b : {discard, save, create}) b->setEnabled(!busy);
            if (c->isSavingDraft()) {
                auto* ring = new ProgressRing(14, 2, QColor(kSeed), save);
                ring->setObjectName(QStringLiteral("saveDraftRing"));
                // Only the x position counts here; the y is set further down, when the button's
                // text is final. The ring covers 12 to 26 px from the left, and the leading spaces
                // in the new text move the words clear of it.
                ring->move(12, 0);
                save->setText(QStringLiteral("     Save draft"));
            }
            if (c->isCreating()) {
                auto* ring = new ProgressRing(14, 2, QColor(AppTheme::kWhite), create);
                ring->setObjectName(QStringLiteral("createBookingRing"));
                ring->move(12, 0);
                create->setText(QStringLiteral("     Create booking"));
            }
            QObject::connect(discard, &QPushButton::clicked, c, [c] { c->cancelDraft(); });
            QObject::connect(save, &QPushButton::clicked, c, [c] {
                // The lambda is a coroutine and captures nothing on purpose. Captures live in the
                // lambda object, which is a temporary gone after this statement, while a parameter
                // is copied into the coroutine's own frame and lasts across suspensions. The
                // wrapper also drops the returned booking, as run is given a Task<void>.
                c->run([](CallCentreController* cc) -> Task<void> { co_await cc->saveBooking(false); }(c));
            });
            QObject::connect(create, &QPushButton::clicked, c, [c] {
                // Same wrapper as for the draft, with true to confirm the booking.
                c->run([](CallCentreController* cc) -> Task<void> { co_await cc->saveBooking(true); }(c));
            });
            h->addWidget(discard);
            h->addWidget(save);
            h->addWidget(create);
            // Rings sit in the middle of their buttons' height once laid out.
            for (QPushButton* b : {save, create})
                if (auto* ring = b->findChild<ProgressRing*>()) ring->move(12, (b->sizeHint().height() - 14) / 2);
        }
        box->addWidget(row);
    });
    // Besides the booking itself, both saving flags trigger a rebuild; without them the rings and
    // the disabled state would not appear or go away.
    actions->on(c->currentDraft)->on(c->isSavingDraft)->on(c->isCreating);
    bl->addWidget(actions);
    l->addWidget(bar);

    // Error banner.
    auto* banner = new ReactiveBox([c](QVBoxLayout* box) {
        // With no message nothing is added to the box, which is how the banner disappears.
        if (c->errorMessage().isEmpty()) return;
        auto* f = new QFrame;
        f->setObjectName(QStringLiteral("errorBanner"));
        AppTheme::setFill(f, kDangerFill);
        auto* h = new QHBoxLayout(f);
        h->setContentsMargins(16, 8, 16, 8);
        h->addWidget(icon(QStringLiteral("error_outline"), kDanger, 16));
        QLabel* t = text(c->errorMessage(), kDanger, 12);
        t->setObjectName(QStringLiteral("errorBannerText"));
        // Long messages wrap and make the banner taller instead of widening the page.
        t->setWordWrap(true);
        h->addWidget(t, 1);
        box->addWidget(f);
    });
    banner->on(c->errorMessage);
    l->addWidget(banner);

    // The open booking's panels, or the empty workspace.
    auto* area = new ReactiveBox([this, c](QVBoxLayout* box) {
        if (c->currentDraft()) {
            box->addWidget(new DraftLayout(c), 1);
            return;
        }
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("emptyWorkspace"));
        auto* v = new QVBoxLayout(empty);
        // This stretch and the one at the end share the spare height, which keeps the block in the
        // vertical middle.
        v->addStretch();
        v->addWidget(icon(QStringLiteral("headset_mic"), kFaintIcon, 64), 0, Qt::AlignHCenter);
        v->addSpacing(8);
        v->addWidget(text(QStringLiteral("No booking in progress"), AppTheme::kDarkText, 16, QFont::DemiBold), 0, Qt::AlignHCenter);
        QLabel* sub = text(QStringLiteral("Start a new booking to take a call, or open an existing one from the queue."), kGreyText, 13);
        sub->setAlignment(Qt::AlignCenter);
        v->addWidget(sub, 0, Qt::AlignHCenter);
        v->addSpacing(12);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        QPushButton* nb = button(QStringLiteral("New booking"), QStringLiteral("add"), QStringLiteral("filled"), QStringLiteral("emptyNewBooking"));
        QObject::connect(nb, &QPushButton::clicked, c, [c] { c->startNewDraft(); });
        QPushButton* vq = button(QStringLiteral("View queue"), QStringLiteral("list"), QStringLiteral("outlined"), QStringLiteral("viewQueue"));
        // Only the tab changes; no booking is started or opened.
        QObject::connect(vq, &QPushButton::clicked, this, [this] { tab.set(QStringLiteral("queue")); });
        buttons->addWidget(nb);
        buttons->addWidget(vq);
        buttons->addStretch();
        v->addLayout(buttons);
        v->addStretch();
        box->addWidget(empty, 1);
    });
    // Rebuilt only when a booking opens or closes.
    auto wasOpen = std::make_shared<bool>(c->currentDraft().has_value());
    // wasOpen is held by a shared pointer because the listener outlives this function and has to
    // change the flag from call to call, which a plain captured copy in a non-mutable lambda would
    // not allow.
    c->currentDraft.listen(area, [area, wasOpen](const auto& d) {
        // An edit goes from open to open and stops here, and so does one booking replaced directly
        // by another; the existing panels stay. Only open to none or none to open goes on to the
        // rebuild.
        if (d.has_value() == *wasOpen) return;
        *wasOpen = d.has_value();
        area->schedule();
    });
    l->addWidget(area, 1);
    // Runs after the four boxes have been placed under w. The header's chips lie outside w and are
    // bound on their own.
    ReactiveBox::bindAll(w, c);
    return w;
}
