#include "core/state/controller.h"

#include <QEvent>

Controller::~Controller() { scope.cancelAll(); }

bool Controller::event(QEvent* e)
{
    // Cancel the background work while the whole object still exists.
    if (e->type() == QEvent::DeferredDelete) scope.cancelAll();
    return QObject::event(e);
}
