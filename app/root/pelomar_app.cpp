#include "root/pelomar_app.h"

#include "core/state/registry.h"
#include "core/state/router.h"
#include "modules/auth/auth_controller.h"
#include "root/routes.h"
#include "root/screens.h"

#include <QLocale>
#include <QVBoxLayout>

PelomarApp::PelomarApp(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pelomarApp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto& router = Router::instance();
    layout->addWidget(router.rootWidget());
    router.setRoutes(appRoutes());
    // A route opens only for whom its side-bar entry shows; anyone else lands where they belong.
    router.setGuard([](const QString& route) {
        const auto* auth = Registry::instance().find<AuthController>();
        const AdminModel* admin = auth ? auth->currentAdmin().get() : nullptr;
        return mayOpen(route, admin) ? route : landingRoute(admin);
    });

    // The session belongs to no route and is there before the first page is built.
    Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
    router.offAllNamed(QString::fromLatin1(kInitialRoute));
}
