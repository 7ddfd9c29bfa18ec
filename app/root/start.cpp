/*
 * Mounts the application root in a view supplied by the caller and reports the outcome as a code:
 * 2 for an unusable context, 1 for an exception during the start, 0 once the root is shown.
 */
#include "root/start.h"

#include "core/app_config.h"
#include "core/assets.h"
#include "core/engine_channel.h"
#include "core/errors.h"
#include "core/icons.h"
#include "core/theme.h"
#include "root/pelomar_app.h"

#include <QApplication>
#include <QLayout>
#include <QVBoxLayout>

#include <cstddef>

int startApplication(const PelomarAppContext* context)
{
    // The size is checked before other fields are read, since a shorter structure may not contain
    // them.
    if (!context || context->structSize < int(offsetof(PelomarAppContext, messenger))) return 2;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    auto* view = static_cast<QWidget*>(context->view);
    if (!app || !view) return 2;
    try {
        // UI layer: asset directory, icon font, theme; then the configuration; then the root.
        Assets::setDirectory(context->assetDirectory ? QString::fromUtf8(context->assetDirectory) : QString());
        Icons::ensureLoaded();
        AppTheme::apply(*app);
        // A context that ends before its last fields starts without a messenger.
        if (context->structSize >= int(sizeof(PelomarAppContext)))
            EngineChannel::setMessenger(context->messenger, context->send);

        AppConfig::load();

        auto* root = new PelomarApp(view);
        QLayout* layout = view->layout();
        // A widget can have only one layout, so an existing one is reused.
        if (!layout) {
            layout = new QVBoxLayout(view);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(root);
        root->show();
        return 0;
    } catch (...) {
        qWarning("The application did not start: %s", qPrintable(errorText(std::current_exception())));
        return 1;
    }
}
