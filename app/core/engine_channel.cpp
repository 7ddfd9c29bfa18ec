/*
 * Sends messages through the engine's C function and routes replies back to C++ callbacks. Each
 * accepted send keeps its callback under a numbered ticket, which travels as the opaque user
 * pointer; onReply looks the ticket up and runs the callback. The state is process-wide and has no
 * lock, so sends and replies belong on one thread.
 */
#include "core/engine_channel.h"

#include <map>

namespace {

struct State {
    PelomarMessenger* messenger = nullptr;
    PelomarSendFn send = nullptr;
    std::map<quintptr, std::function<void(std::optional<QByteArray>)>> pending;
    quintptr next = 0;
};

State& state()
{
    static State s;
    return s;
}

void onReply(const unsigned char* reply, long long size, void* user)
{
    auto& pending = state().pending;
    const auto it = pending.find(reinterpret_cast<quintptr>(user));
    if (it == pending.end()) return;
    auto callback = std::move(it->second);
    // Removed before it runs, so the callback can send again and a second reply finds nothing.
    pending.erase(it);
    if (!callback) return;
    if (!reply) {
        callback(std::nullopt);
        return;
    }
    // The bytes are copied, so the callback may keep them. A non-null reply of size 0 gives an
    // empty array, not nullopt.
    callback(QByteArray(reinterpret_cast<const char*>(reply), qsizetype(size)));
}

} // namespace

void EngineChannel::setMessenger(PelomarMessenger* messenger, PelomarSendFn send)
{
    state().messenger = messenger;
    state().send = send;
}

bool EngineChannel::available() { return state().send != nullptr; }

PelomarMessenger* EngineChannel::messenger() { return state().messenger; }

PelomarSendFn EngineChannel::sendFunction() { return state().send; }

bool EngineChannel::send(const QString& channel, const QByteArray& message,
                         std::function<void(std::optional<QByteArray>)> reply)
{
    auto& s = state();
    if (!s.send) {
        if (reply) reply(std::nullopt);
        return false;
    }
    // The reply is matched by a ticket, so a reply that never comes or comes twice is harmless.
    const quintptr ticket = ++s.next;
    // Stored before sending, so that a reply arriving inside the send call finds it.
    s.pending[ticket] = std::move(reply);
    const QByteArray name = channel.toUtf8();
    const int rc = s.send(s.messenger, name.constData(), reinterpret_cast<const unsigned char*>(message.constData()),
                          message.size(), &onReply, reinterpret_cast<void*>(ticket));
    if (rc == 0) { // not taken: no reply will come
        onReply(nullptr, 0, reinterpret_cast<void*>(ticket));
        return false;
    }
    return true;
}

void EngineChannel::resetForTesting()
{
    state() = State{};
}
