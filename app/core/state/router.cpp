/*
 * Drives navigation on one stacked widget: a route's page at the bottom, with pushed pages and
 * dialogs recorded above it in order of opening. Opening a route tears down the old widgets, then
 * the old controllers, and only then binds and builds the new route under a fresh owner number.
 * Layers also leave the record by themselves when their widget finishes or is destroyed.
 */
#include "core/state/router.h"

#include "core/heap.h"
#include "core/state/dialog_barrier.h"
#include "core/state/registry.h"

#include <QStackedWidget>
#include <QTimer>

Router& Router::instance()
{
    static Router* router = new Router; // lives for the process
    return *router;
}

QStackedWidget* Router::stack() const
{
    // The pointer turns null if the stack is destroyed with its parent, and the next call then
    // makes a new one.
    if (!stack_) {
        stack_ = new QStackedWidget;
        stack_->setObjectName(QStringLiteral("routerStack"));
    }
    return stack_;
}

QWidget* Router::rootWidget() const { return stack(); }

void Router::setRoutes(std::vector<RouteDef> routes) { routes_ = std::move(routes); }

void Router::setGuard(std::function<QString(const QString&)> guard) { guard_ = std::move(guard); }

bool Router::hasRoute(const QString& name) const
{
    return std::any_of(routes_.begin(), routes_.end(), [&](const RouteDef& r) { return r.name == name; });
}

QString Router::currentRoute() const { return current_; }

QWidget* Router::currentPage() const { return page_; }

QWidget* Router::topPage() const
{
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (it->page) return it->page;
    return page_;
}

int Router::openDialogCount() const
{
    return int(std::count_if(layers_.begin(), layers_.end(), [](const Layer& l) { return l.dialog != nullptr; }));
}

int Router::pushedPageCount() const
{
    return int(std::count_if(layers_.begin(), layers_.end(), [](const Layer& l) { return l.page != nullptr; }));
}

void Router::discard(QWidget* w, bool now)
{
    if (!w) return;
    // Cutting the connections first keeps the finished and destroyed handlers from editing the
    // layers or switching pages during removal.
    disconnect(w, nullptr, this, nullptr);
    if (stack_ && stack_->indexOf(w) >= 0) stack_->removeWidget(w);
    w->hide();
    if (now)
        delete w;
    else
        w->deleteLater();
}

void Router::removeAll(bool now)
{
    // The layers are moved out first, so code that runs during removal sees none open. They are
    // then discarded from the top down.
    auto layers = std::move(layers_);
    layers_.clear();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (it->dialog) discard(it->dialog, now);
        if (it->page) discard(it->page, now);
    }
    discard(page_, now);
    page_ = nullptr;
}

void Router::offAllNamed(const QString& asked)
{
    if (navigating_) {
        // The name is queued as asked, so the guard judges it when its turn comes, with the state
        // of that moment.
        pending_.push_back(asked);
        return;
    }
    const QString route = guard_ ? guard_(asked) : asked;
    auto def = std::find_if(routes_.begin(), routes_.end(), [&](const RouteDef& r) { return r.name == route; });
    // An unknown name is refused before anything is removed, so the present route stays open.
    if (def == routes_.end()) {
        qWarning("Unknown route %s", qPrintable(route));
        return;
    }
    navigating_ = true;
    try {
        // Deletion is deferred because the navigation may have been started from a handler of one
        // of these pages.
        removeAll(false);
        Registry::instance().closeRouteOwned();
        trimHeapSoon(); // what the closed pages held goes back to the system

        current_ = route;
        // The new owner must be set before bind() so that its registrations belong to this route,
        // and bind() must come before page() so that the page can find them. Counting up before
        // use keeps 0 for "no route".
        Registry::instance().setCurrentOwner(++serial_);
        if (def->bind) def->bind();
        QWidget* page = def->page ? def->page() : nullptr;
        if (!page) page = new QWidget; // an empty box
        page_ = page;
        stack()->addWidget(page);
        stack()->setCurrentWidget(page);
    } catch (...) {
        // A failing close hook or page must not leave every later navigation queued.
        navigating_ = false;
        pending_.clear();
        throw;
    }
    // Cleared before the signal, so a slot that navigates is served at once rather than queued.
    navigating_ = false;

    emit routeChanged(route);

    if (!pending_.empty()) {
        const QString next = pending_.front();
        // The entry is taken off before the nested call, which handles the rest in turn. With B
        // and C waiting, B opens, then C, and C stays.
        pending_.erase(pending_.begin());
        offAllNamed(next);
    }
}

void Router::push(QWidget* page)
{
    if (!page) return;
    layers_.push_back({page, nullptr, page});
    stack()->addWidget(page);
    stack()->setCurrentWidget(page);
    // A pushed page that deletes itself leaves the stack.
    connect(page, &QObject::destroyed, this, [this, page] {
        // By the time destroyed is emitted the QPointer is already null, so the layer is matched
        // by its raw address, which is compared but not followed.
        std::erase_if(layers_, [page](const Layer& l) { return l.raw == page; });
        if (QWidget* top = topPage()) stack()->setCurrentWidget(top);
    });
}

void Router::showDialog(QDialog* dialog)
{
    if (!dialog) return;
    QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : stack()->window();
    auto* barrier = new DialogBarrier(window, dialog);
    layers_.push_back({nullptr, dialog, dialog});
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        std::erase_if(layers_, [dialog](const Layer& l) { return l.raw == dialog; });
        // The dialog is still emitting finished here, so it is deleted later, from the event loop.
        discard(dialog, false);
    });
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        std::erase_if(layers_, [dialog](const Layer& l) { return l.raw == dialog; });
    });
    dialog->open();
    barrier->focusFirst();
}

void Router::closeTopRoute()
{
    while (!layers_.empty() && !layers_.back().page && !layers_.back().dialog) layers_.pop_back();
    if (layers_.empty()) return;
    // A copy is needed because reject() runs the finished handler, which erases this layer from
    // the vector before returning.
    Layer top = layers_.back();
    if (top.dialog) {
        top.dialog->reject(); // finished() removes and deletes it
        return;
    }
    layers_.pop_back();
    discard(top.page, false);
    trimHeapSoon();
    if (QWidget* w = topPage()) stack()->setCurrentWidget(w);
}

void Router::resetForTesting()
{
    pending_.clear();
    navigating_ = false;
    // Widgets are deleted before the controllers, so no page outlives a controller it may use. The
    // owner counter is not reset, so numbers are not reused.
    removeAll(true);
    Registry::instance().resetForTesting();
    routes_.clear();
    guard_ = nullptr;
    current_.clear();
}
