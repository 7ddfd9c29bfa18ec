/*
 * Holds controllers by C++ type and builds them through factories, either at once or at the first
 * lookup. Both ways end in the same creation step, which stores the instance, stamps it with an
 * owner and a rising serial, and then initialises it. Owner 0 survives a route change, while
 * entries with another owner are removed together and closed in reverse order of creation.
 */
#include "core/state/registry.h"

#include <algorithm>
#include <vector>

Registry& Registry::instance()
{
    static Registry* registry = new Registry; // lives for the process, like the controllers it holds
    return *registry;
}

Controller* Registry::create(std::map<std::type_index, Entry>::iterator it)
{
    // Both are copied because the factory may add or erase entries while it runs, which could
    // invalidate the iterator and destroy the function being called.
    Factory make = it->second.factory;
    const std::type_index key = it->first;
    Controller* c = make ? make() : nullptr;
    if (!c) return nullptr;
    // The factory may have changed the registry; look the entry up again.
    auto found = entries_.find(key);
    if (found == entries_.end()) { // its route went away meanwhile
        c->deleteLater();
        return nullptr;
    }
    Entry& entry = found->second;
    if (entry.instance) { // registered meanwhile: the first registration wins
        c->deleteLater();
        return entry.instance;
    }
    entry.instance = c;
    // With the factory dropped, an entry that has neither instance nor factory means the
    // controller was destroyed elsewhere, and findType() relies on that.
    entry.factory = nullptr;
    entry.owner = entry.permanent ? 0 : currentOwner_;
    // The serial is taken after the factory returns. If building A looks up B for the first time,
    // B gets 1 and A gets 2, so A closes first.
    entry.serial = ++serial_;
    c->onInit();
    return c;
}

Controller* Registry::findType(const std::type_info& type)
{
    auto it = entries_.find(std::type_index(type));
    if (it == entries_.end()) return nullptr;
    if (it->second.instance) return it->second.instance;
    if (!it->second.factory) { // the instance went away outside the registry
        entries_.erase(it);
        return nullptr;
    }
    return create(it);
}

Controller* Registry::putType(const std::type_info& type, Factory make, bool permanent)
{
    const std::type_index key(type);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        // This lookup also runs a pending lazy factory, in which case that earlier factory
        // supplies the controller and `make` is discarded.
        if (Controller* existing = findType(type)) return existing;
        // The lookup may have erased the entry or changed the map, so the old iterator can't be
        // reused.
        it = entries_.find(key);
        if (it != entries_.end()) entries_.erase(it);
    }
    Entry entry;
    entry.factory = std::move(make);
    entry.permanent = permanent;
    entry.owner = permanent ? 0 : currentOwner_;
    it = entries_.emplace(key, std::move(entry)).first;
    Controller* c = create(it);
    if (!c) {
        entries_.erase(key);
        throw std::logic_error("controller factory returned nothing");
    }
    return c;
}

void Registry::lazyPutType(const std::type_info& type, Factory make)
{
    const std::type_index key(type);
    auto it = entries_.find(key);
    if (it != entries_.end() && (it->second.instance || it->second.factory)) return;
    Entry entry;
    entry.factory = std::move(make);
    entry.owner = currentOwner_;
    entries_[key] = std::move(entry);
}

void Registry::closeRouteOwned()
{
    std::vector<std::pair<quint64, QPointer<Controller>>> closing;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner == 0) {
            ++it;
            continue;
        }
        if (it->second.instance) closing.emplace_back(it->second.serial, it->second.instance);
        // Entries go before any onClose() runs, so a closing controller can no longer look up the
        // others being closed. Lazy factories not yet used are dropped without running.
        it = entries_.erase(it);
    }
    // Newest first, so a controller closes before the ones it may rely on.
    std::sort(closing.begin(), closing.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [serial, c] : closing) {
        // An earlier onClose() may have deleted this controller, which leaves the pointer null.
        if (!c || c->closed_) continue;
        c->closed_ = true;
        c->onClose();
        if (c) c->deleteLater();
    }
}

void Registry::resetForTesting()
{
    std::vector<QPointer<Controller>> all;
    for (auto& [key, entry] : entries_)
        if (entry.instance) all.push_back(entry.instance);
    entries_.clear();
    currentOwner_ = 0;
    for (auto& c : all) {
        if (!c) continue;
        if (!c->closed_) {
            c->closed_ = true;
            c->onClose();
        }
        delete c.data();
    }
}
