#pragma once

#include "core/state/controller.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <stdexcept>
#include <typeindex>

// At most one controller per type; the first registration wins. A controller belongs to the
// route that was current when it was created (or, for a lazy factory, registered) and is
// closed when that route is removed. Registrations made while no route is open, and
// `putPermanent` ones, belong to no route and stay for the run.
class Registry {
public:
    static Registry& instance();

    // The registered instance, created from a lazy factory when needed (its `onInit` runs);
    // nullptr when the type is not registered.
    template <class C>
    C* find()
    {
        return static_cast<C*>(findType(typeid(C)));
    }

    // Registers the instance `make` builds when the type is not registered yet (runs its
    // `onInit`); returns the registered instance. `make` is not called otherwise.
    template <class C>
    C& put(std::function<C*()> make)
    {
        return static_cast<C&>(*putType(typeid(C), wrap(std::move(make)), false));
    }

    // As `put`, owned by no route.
    template <class C>
    C& putPermanent(std::function<C*()> make)
    {
        return static_cast<C&>(*putType(typeid(C), wrap(std::move(make)), true));
    }

    // Registers a factory; the instance is created at the first `find`.
    template <class C>
    void lazyPut(std::function<C*()> make)
    {
        lazyPutType(typeid(C), wrap(std::move(make)));
    }

    // True for a registered instance or a pending lazy factory.
    template <class C>
    bool isRegistered() const
    {
        return entries_.contains(std::type_index(typeid(C)));
    }

    // Route ownership, driven by the router: registrations belong to `owner` from now on
    // (0 = no route).
    void setCurrentOwner(quint64 owner) { currentOwner_ = owner; }
    quint64 currentOwner() const { return currentOwner_; }

    // Closes every controller and factory owned by a route: `onClose`, removal from the
    // registry, then deletion from the event loop.
    void closeRouteOwned();

    // Drops every registration, permanent ones included, deleting the instances now.
    void resetForTesting();

private:
    using Factory = std::function<Controller*()>;
    struct Entry {
        QPointer<Controller> instance;
        Factory factory;
        quint64 owner = 0;   // route that owns it; 0 = none
        bool permanent = false;
        quint64 serial = 0;
    };

    template <class C>
    static Factory wrap(std::function<C*()> make)
    {
        return [make = std::move(make)]() -> Controller* { return make ? make() : nullptr; };
    }

    Controller* findType(const std::type_info& type);
    Controller* putType(const std::type_info& type, Factory make, bool permanent);
    void lazyPutType(const std::type_info& type, Factory make);
    Controller* create(std::map<std::type_index, Entry>::iterator it);

    std::map<std::type_index, Entry> entries_;
    quint64 currentOwner_ = 0;
    quint64 serial_ = 0;
};

// The registered controller of type C; throws std::logic_error when none is registered.
template <class C>
C& get()
{
    C* c = Registry::instance().find<C>();
    if (!c) throw std::logic_error(std::string("controller not registered: ") + typeid(C).name());
    return *c;
}
