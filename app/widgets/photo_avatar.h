#pragma once

#include "core/task.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QUrl;

// Pictures at outside addresses (a doctor's `photoUrl`), loaded through the console's HTTP
// client and kept in a small cache for the run: the newest `kCapacity` pictures, and failures
// for `kRetryAfterSecs` (so a row that repaints does not ask again and again). Loaded are
// addresses over https, and over http only on this computer; nothing else is asked for. A
// reply that is not a picture, or a picture larger than `kMaxSide` on a side, is a failure.
class PhotoCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 64;
    static constexpr int kMaxInFlight = 4;
    static constexpr int kMaxSide = 4096;
    static constexpr int kKeptSide = 160;     // pictures are kept scaled down to this
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kRetryAfterSecs = 300;

    static PhotoCache& instance();

    // The picture at `url` once it has arrived; a null pixmap while it loads, after a failure
    // and for an address that is not loaded. Asking starts the load when none runs.
    QPixmap picture(const QString& url);
    static bool loadable(const QUrl& url);
    // Forgets every picture and failure and drops the running loads (tests).
    void clear();

signals:
    // The picture of `url` is now in the cache: views that show it repaint.
    void arrived(const QString& url);

private:
    PhotoCache() = default;
    void startNext();
    Task<void> load(QString url);
    void keep(const QString& url, const QPixmap& picture);

    QHash<QString, QPixmap> pictures_;
    QStringList order_;                       // least recently asked first
    QHash<QString, QDateTime> failedAt_;
    QStringList queued_, running_;
    CoroutineScope scope_;
};

// A round avatar: the picture at `photoUrl` when there is one and it has arrived, cut to the
// circle; otherwise (also while it loads and after a failure) the letter circle.
class PhotoAvatar : public QWidget {
    Q_OBJECT
public:
    PhotoAvatar(QString photoUrl, QString letter, int diameter, QColor fill, QColor textColor, int textPx,
                QWidget* parent = nullptr);
    bool showsPicture() const;
    const QString& letter() const { return letter_; }

    // Draws the avatar in `rect` without a widget (list delegates), starting the load when the
    // picture is not cached; returns whether the picture was drawn. A delegate repaints its
    // view on PhotoCache::arrived.
    static bool paint(QPainter& p, const QRectF& rect, const QString& photoUrl, const QString& letter,
                      const QColor& fill, const QColor& textColor, const QFont& font);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString url_, letter_;
    QColor fill_, textColor_;
    int textPx_;
};
