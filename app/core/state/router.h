#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedWidget;

// One named route of the route table.
struct RouteDef {
    QString name;
    std::function<void()> bind;        // lazy controller registrations, run when the route opens
    std::function<QWidget*()> page;    // builds the route's page
};

// Named routes with replace-all navigation, pages pushed over the current route, and modal
// dialogs. Pages live in `rootWidget()`, which the application root puts in its layout.
class Router : public QObject {
    Q_OBJECT
public:
    static Router& instance();

    void setRoutes(std::vector<RouteDef> routes);
    bool hasRoute(const QString& name) const;
    // Decides which route a navigation really opens: the asked route when it may be opened,
    // otherwise where the caller should land instead. Unset: every route opens.
    void setGuard(std::function<QString(const QString& route)> guard);

    // Replace-all navigation: removes every open route (its dialogs, pushed pages, page and
    // controllers) and opens the named one. A navigation requested while one is in progress
    // runs right after it.
    void offAllNamed(const QString& route);
    QString currentRoute() const;

    void push(QWidget* page);          // page pushed on top of the current route (detail/form pages)
    // Modal, non-blocking (open()), drawn inside the window over a dimming barrier; deleted when
    // it closes.
    void showDialog(QDialog* dialog);
    void closeTopRoute();              // pops the top dialog or pushed page; no-op when none
    QWidget* rootWidget() const;

    QWidget* currentPage() const;      // the route's page (not a pushed one); nullptr before the first route
    QWidget* topPage() const;          // the page shown now (a pushed page or the route's page)
    int openDialogCount() const;
    int pushedPageCount() const;

    // Closes everything now and forgets the route table and the current route.
    void resetForTesting();

signals:
    void routeChanged(const QString& route);

private:
    Router() = default;
    struct Layer {
        QPointer<QWidget> page;     // pushed page, or null for a dialog
        QPointer<QDialog> dialog;
        const QObject* raw = nullptr; // identity, also while it is being destroyed
    };
    void removeAll(bool now);
    void discard(QWidget* w, bool now);
    QStackedWidget* stack() const;

    std::vector<RouteDef> routes_;
    std::function<QString(const QString&)> guard_;
    QString current_;
    quint64 serial_ = 0;
    QPointer<QWidget> page_;
    std::vector<Layer> layers_;
    mutable QPointer<QStackedWidget> stack_;
    bool navigating_ = false;
    std::vector<QString> pending_;
};
