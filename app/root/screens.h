#pragma once

#include "widgets/nav_entry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct AdminModel;
class QWidget;

// Who may see a side-bar entry: a rule on the signed-in account (nullptr: nobody signed in).
using ScreenGate = std::function<bool(const AdminModel*)>;

// One page of the console: everything the route table, the side bar, the frame title and the
// landing rule need to know about it. A module plugs its page in by setting `page` in its row.
struct Screen {
    QString route = {};      // "/call-centre"
    QString title = {};      // header title of its frame
    // Its side-bar entry; an empty label means the page has no entry of its own.
    QString navLabel = {};
    QString navIcon = {};    // Material icon name
    int navOrder = 0;   // position of the entry in the side bar
    ScreenGate gate = {};    // who sees the entry
    std::function<QString(const AdminModel*)> navTarget = {}; // the route the entry opens; unset: `route`
    QStringList alsoHighlightedOn = {};                      // other sections that highlight the entry
    // Landing: the first row whose rule holds for the signed-in account; the `home` row otherwise.
    std::function<bool(const AdminModel&)> landsHere = {};
    bool home = false;
    std::function<void()> bind = {}; // controllers the route registers lazily when it opens
    QString startTab = {};           // the tab the page starts on, each time the route opens
    // Builds the page with the start tab; unset: the frame of the screen with an empty body.
    std::function<QWidget*(const QString& startTab)> page = {};

    QString section() const; // the route without "/" and with "-" turned into "_"
};

// Every page, the sign-in page "/" first, in route-table order.
const std::vector<Screen>& screens();
const Screen* screenFor(const QString& route);
QString sectionOf(const QString& route);

// The route a staff member lands on after sign-in ("/" when signed out).
QString landingRoute(const AdminModel* admin);

// Whether the account may open the route: the sign-in page always; otherwise only when signed in,
// and only its landing route or a route one of its side-bar entries opens.
bool mayOpen(const QString& route, const AdminModel* admin);

// The entries the account may see, in side-bar order.
std::vector<NavEntry> navEntries(const AdminModel* admin);

// Page factories for a row's `page`: a page built with nothing, or with its start tab.
template <class P>
std::function<QWidget*(const QString&)> pageOf()
{
    return [](const QString&) -> QWidget* { return new P; };
}
template <class P>
std::function<QWidget*(const QString&)> tabbedPageOf()
{
    return [](const QString& tab) -> QWidget* { return new P(tab); };
}
