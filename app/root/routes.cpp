#include "root/routes.h"

#include "core/state/observable.h"
#include "root/screens.h"
#include "widgets/admin_scaffold.h"

#include <QVBoxLayout>

namespace {

// The frame of a page that is not built yet: the navigation shell with the screen's section
// and title over an empty body. `tab` holds the route's start tab.
class FramePage : public QWidget {
public:
    FramePage(const Screen& screen, const QString& startTab) : tab(startTab)
    {
        setObjectName(QStringLiteral("framePage"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AdminScaffold(screen.section(), screen.title, new QWidget));
    }
    Observable<QString> tab;
};

} // namespace

std::vector<RouteDef> appRoutes()
{
    std::vector<RouteDef> routes;
    for (const Screen& s : screens()) {
        const Screen* screen = &s; // the table lives for the run
        routes.push_back({s.route, s.bind, [screen]() -> QWidget* {
                              if (screen->page) return screen->page(screen->startTab);
                              return new FramePage(*screen, screen->startTab);
                          }});
    }
    return routes;
}
