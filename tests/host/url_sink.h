#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Collects the links handed to QDesktopServices (install with setUrlHandler(scheme, &sink, "open")).
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};
