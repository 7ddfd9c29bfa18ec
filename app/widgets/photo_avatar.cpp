/*
 * Fetches, shrinks and caches pictures by address, and draws them cut to a circle with a letter
 * circle as the fallback. Painting asks picture(), which answers from the cache or queues the
 * address and returns a null pixmap. startNext() launches load() for queued addresses; load()
 * stores the result or the time of failure, then emits arrived. The avatar repaints on that
 * signal, and this time picture() has something to return.
 */
#include "widgets/photo_avatar.h"

#include "core/http.h"
#include "core/theme.h"
#include "widgets/color_pane.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

PhotoCache& PhotoCache::instance()
{
    // Allocated once and never deleted, so no destructor runs during static teardown at exit.
    static PhotoCache* cache = new PhotoCache;
    return *cache;
}

bool PhotoCache::loadable(const QUrl& url)
{
    // An address that carries a user name or password is refused, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    if (scheme != u"http") return false;
    const QString host = url.host().toLower();
    // QHostAddress only parses literal IP addresses and does no name lookup; any other host name
    // gives a null address, which is not loopback.
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

QPixmap PhotoCache::picture(const QString& url)
{
    if (url.isEmpty()) return {};
    const auto found = pictures_.constFind(url);
    if (found != pictures_.constEnd()) {
        // Moving the address to the end marks it as most recently asked for; keep() evicts from
        // the front.
        order_.removeOne(url);
        order_.append(url);
        return *found;
    }
    // Repaints during a load end here, so one address has at most one request queued or running.
    if (running_.contains(url) || queued_.contains(url)) return {};
    const auto failed = failedAt_.constFind(url);
    if (failed != failedAt_.constEnd()) {
        // A failure 299 seconds old still answers null; at 300 it is forgotten and the address is
        // tried again.
        if (failed->secsTo(QDateTime::currentDateTimeUtc()) < kRetryAfterSecs) return {};
        failedAt_.erase(failed);
    }
    // A refused address is noted as a failure, so repaints stop at the check above instead of
    // parsing it each time.
    if (!loadable(QUrl(url, QUrl::StrictMode))) {
        failedAt_.insert(url, QDateTime::currentDateTimeUtc());
        return {};
    }
    queued_.append(url);
    startNext();
    return {};
}

void PhotoCache::clear()
{
    scope_.cancelAll();
    pictures_.clear();
    order_.clear();
    failedAt_.clear();
    queued_.clear();
    running_.clear();
}

// Runs on each new ask and at the end of each load, so a freed slot is refilled straight away.
void PhotoCache::startNext()
{
    while (running_.size() < kMaxInFlight && !queued_.isEmpty()) {
        // The newest ask first: it is what is on screen now.
        const QString url = queued_.takeLast();
        // Listed before the launch, so that load() finds its own entry to remove whenever it
        // finishes.
        running_.append(url);
        scope_.launch(load(url));
    }
}

namespace {

// The picture in `bytes`, scaled down to at most `side` on its longer side; null when the
// bytes are not a picture or it is too large.
QPixmap decode(const QByteArray& bytes, int maxSide, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the image header, so an oversized picture is refused before its pixels
    // are decoded. A format that cannot report its size is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Expanding makes the shorter side equal to `side`, so the picture can still cover a circle of
    // that diameter: 800x400 becomes 320x160.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

} // namespace

// `url` is taken by value because the coroutine goes on after startNext() has dropped its local
// string.
Task<void> PhotoCache::load(QString url)
{
    QPixmap picture;
    try {
        Http::Options options;
        options.maxBodyBytes = kMaxBytes;
        HttpHeaders headers;
        headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*")});
        const HttpResponse reply = co_await Http::send(QByteArrayLiteral("GET"), QUrl(url), headers, QByteArray(), options);
        if (reply.status == 200) picture = decode(reply.body, kMaxSide, kKeptSide);
    } catch (...) {
        // Any failure leaves the letter avatar.
    }
    // Must come before startNext(), which counts running_ to find a free slot.
    running_.removeOne(url);
    if (picture.isNull()) {
        failedAt_.insert(url, QDateTime::currentDateTimeUtc());
    } else {
        keep(url, picture);
    }
    startNext();
    // Emitted after keep(), so a view that repaints at once finds the picture in the cache.
    if (!picture.isNull()) emit arrived(url);
}

void PhotoCache::keep(const QString& url, const QPixmap& picture)
{
    pictures_.insert(url, picture);
    // Keeps each address in order_ once; a duplicate would evict a picture too early.
    order_.removeOne(url);
    order_.append(url);
    while (order_.size() > kCapacity) pictures_.remove(order_.takeFirst());
}

// ---- PhotoAvatar

PhotoAvatar::PhotoAvatar(QString photoUrl, QString letter, int diameter, QColor fill, QColor textColor, int textPx,
                         QWidget* parent)
    : QWidget(parent), url_(std::move(photoUrl)), letter_(std::move(letter)), fill_(std::move(fill)),
      textColor_(std::move(textColor)), textPx_(textPx)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(letter_);
    if (!url_.isEmpty()) {
        connect(&PhotoCache::instance(), &PhotoCache::arrived, this, [this](const QString& url) {
            if (url == url_) update();
        });
        // The result is ignored: the call starts the load before the first paint.
        PhotoCache::instance().picture(url_);
    }
}

bool PhotoAvatar::showsPicture() const
{
    // Not a pure query: it can start a load, and it counts as a use of the picture.
    return !url_.isEmpty() && !PhotoCache::instance().picture(url_).isNull();
}

void PhotoAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), url_, letter_, fill_, textColor_, AppTheme::pixelFont(font(), textPx_, QFont::DemiBold));
}

bool PhotoAvatar::paint(QPainter& p, const QRectF& rect, const QString& photoUrl, const QString& letter,
                        const QColor& fill, const QColor& textColor, const QFont& font)
{
    const QPixmap picture = photoUrl.isEmpty() ? QPixmap() : PhotoCache::instance().picture(photoUrl);
    if (picture.isNull()) {
        InitialsCircle::paint(p, rect, letter, fill, textColor, font);
        return false;
    }
    // The caller's painter may go on to draw other things, so the clip and hints are undone at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(rect);
    p.setClipPath(circle);
    // Cover the circle, centred, keeping the picture's proportions.
    QSizeF size = picture.size();
    // For a 40x40 circle a 320x160 picture scales to 80x40; centred, it hangs over by 20 on the
    // left and right, and the clip cuts that off.
    size.scale(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    p.drawPixmap(target, picture, QRectF(picture.rect()));
    p.restore();
    return true;
}
