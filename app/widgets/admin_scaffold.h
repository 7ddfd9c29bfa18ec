#pragma once

#include "core/state/observable.h"
#include "models/admin_model.h"
#include "widgets/nav_entry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;
class QScrollArea;

// The frame of every page but the sign-in page: the side bar (logo, the signed-in staff
// member's card, the entries that role and permissions allow, "Logout") and the main area
// (header with title and actions, then the page body).
//
// Side-bar entries are named "nav" + their label with the blanks taken out, letter case kept:
// "navDashboard", "navDoctorsettings", "navAdminusers", "navCallCentre", "navAirambulance",
// "navPlatformSettings" ...; the logout entry is "navLogout". An entry is highlighted
// (property "active" true) when `section` is one of its keys.
class AdminScaffold : public QWidget {
    Q_OBJECT
public:
    // The signed-in staff member as the side bar shows it, the entries an account may see (in
    // side-bar order; nullptr: nobody signed in) and its sign-out. The session hands it over when
    // it starts; without one (or once its owner is gone) the card is blank and there are no entries.
    struct Session {
        QPointer<QObject> owner;
        Observable<std::shared_ptr<const AdminModel>>* staff = nullptr;
        std::function<void()> logout;
        std::function<std::vector<NavEntry>(const AdminModel*)> entries;
    };
    static void setSession(Session session);

    AdminScaffold(QString section, QString title, QWidget* body, QWidget* actions = nullptr,
                  QWidget* parent = nullptr);

    static QString initials(const QString& name); // initialsOf (core/text.h)

    const QString& section() const { return section_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revealActiveEntry(); // scrolls the highlighted entry into view
    QWidget* buildSideBar();
    QWidget* buildMain(const QString& title, QWidget* body, QWidget* actions);
    void rebuildSession(); // user card and entries, from the signed-in staff member
    void go(const QString& route);

    QString section_;
    QVBoxLayout* cardBox_ = nullptr;
    QWidget* card_ = nullptr;
    QScrollArea* entryScroll_ = nullptr;
    bool revealPending_ = false;
};
