#pragma once

#include "core/task.h"

#include <QObject>

// Base of the screens' controllers. The registry runs `onInit` right after registering an
// instance and `onClose` when the route that owns it is removed; the instance is then deleted
// from the event loop, and its background work is cancelled just before that.
// `onClose` may run from inside one of the controller's own coroutines: it stops timers and
// must not cancel `scope` itself.
class Controller : public QObject {
    Q_OBJECT
public:
    explicit Controller(QObject* parent = nullptr) : QObject(parent) {}
    ~Controller() override;

    virtual void onInit() {}  // start hook (first load)
    virtual void onClose() {} // close hook (cancel timers)

    bool isClosed() const { return closed_; }
    // Runs work in this controller's scope: it is cancelled when the controller closes.
    // The task must catch its own failures.
    void run(Task<void> task) { scope.launch(std::move(task)); }

    bool event(QEvent* e) override;

protected:
    CoroutineScope scope; // cancelled when the controller is closed/destroyed

private:
    friend class Registry;
    bool closed_ = false;
};
