#pragma once

#include "core/task.h"
#include "core/value.h"

#include <QString>

// Client of the notification server (pushes to drivers and staff) and the SMS gateway (texts
// to callers). Configured by WS_SERVER_URL, WS_API_SECRET, SMS_GATEWAY_URL and SMS_API_KEY,
// read at every call. Best effort: no operation raises, failures are dropped.
class NotificationService {
public:
    static bool isConfigured();
    static Task<void> notifyDriver(QString driverId, ValueMap trip);
    static Task<void> notifyOperator(QString bookingId, QString operatorId, ValueMap payload);
    // As notifyOperator; true when the server accepted the push (2xx).
    static Task<bool> notifyOperatorDelivered(QString bookingId, QString operatorId, ValueMap payload);
    // True when the gateway answered 2xx.
    static Task<bool> sendCallerSms(QString text, QString to);

    // A plain value map as compact JSON text, keys in order.
    static QByteArray jsonBody(const ValueMap& body);
};

// The texts the call centre sends to callers.
class CallCentreNotifications {
public:
    static QString bookingCreatedText(const QString& pickupSummary, const QString& reference);
    static QString driverAssignedText(const QString& driverName, const QString& reference, const QString& vehicle);
    static QString completedText(const QString& reference);

    static Task<bool> sendBookingCreated(QString callerPhone, QString pickupSummary, QString reference);
    static Task<bool> sendDriverAssigned(QString driverName, QString callerPhone, QString reference, QString vehicle);
    static Task<bool> sendCompleted(QString callerPhone, QString reference);
};
