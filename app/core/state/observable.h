#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A value with listeners. `set` notifies when the new value differs from the current one
// (types without == always notify) and on the first `set` in any case. Each listener is bound
// to a context object and is dropped when that object is destroyed.
template <typename T>
class Observable {
public:
    explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    ~Observable()
    {
        state_->alive = false;
        for (const auto& l : state_->listeners) QObject::disconnect(l.onDestroyed);
    }

    const T& value() const { return value_; }
    const T& operator()() const { return value_; }

    void set(T v)
    {
        bool changed = true;
        if constexpr (std::equality_comparable<T>) changed = !assigned_ || !(value_ == v);
        assigned_ = true;
        value_ = std::move(v);
        if (changed) notify();
    }

    void refresh() { notify(); }

    void listen(QObject* context, std::function<void(const T&)> fn)
    {
        if (!context || !fn) return;
        const quint64 id = ++state_->nextId;
        std::weak_ptr<State> weak = state_;
        auto conn = QObject::connect(context, &QObject::destroyed, [weak, id] {
            if (auto s = weak.lock()) s->remove(id);
        });
        state_->listeners.push_back({id, context, std::move(fn), conn});
    }

    int listenerCount() const { return int(state_->listeners.size()); }

private:
    struct Listener {
        quint64 id;
        QPointer<QObject> context;
        std::function<void(const T&)> fn;
        QMetaObject::Connection onDestroyed;
    };
    struct State {
        std::vector<Listener> listeners;
        quint64 nextId = 0;
        bool alive = true;
        void remove(quint64 id)
        {
            std::erase_if(listeners, [id](const Listener& l) { return l.id == id; });
        }
        bool has(quint64 id) const
        {
            for (const auto& l : listeners)
                if (l.id == id) return true;
            return false;
        }
    };

    void notify()
    {
        // Listeners may add or drop listeners, or end this observable's owner, while they run.
        auto state = state_;
        std::vector<std::pair<quint64, QPointer<QObject>>> order;
        order.reserve(state->listeners.size());
        for (const auto& l : state->listeners) order.emplace_back(l.id, l.context);
        for (const auto& [id, ctx] : order) {
            if (!state->alive) return;
            if (!ctx || !state->has(id)) continue;
            std::function<void(const T&)> fn;
            for (const auto& l : state->listeners)
                if (l.id == id) fn = l.fn;
            fn(value_);
        }
    }

    T value_;
    bool assigned_ = false;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
