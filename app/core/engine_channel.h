#pragma once

#include "app_entry.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The engine's messenger, kept from the entry for the platform channels (URL launcher).
namespace EngineChannel {
void setMessenger(PelomarMessenger* messenger, PelomarSendFn send);
bool available();
PelomarMessenger* messenger();
PelomarSendFn sendFunction();
// Sends a message on a named channel; `reply` runs once with the reply bytes, or nothing when
// nobody answered or the message could not be sent. False when it could not be sent.
bool send(const QString& channel, const QByteArray& message,
          std::function<void(std::optional<QByteArray>)> reply = {});
void resetForTesting();
} // namespace EngineChannel
