/*
 * Fetches map tiles and keeps the decoded pixmaps in a list ordered by use, with a hash pointing
 * into it. A view calls want() with what it shows, which rebuilds the queue; pump() starts loads
 * up to the concurrency limit. load() ends in insert() or in failed_, and its completion callback
 * frees the slot, emits tileLoaded for a stored tile and schedules another pump().
 */
#include "widgets/map/tile_cache.h"

#include "core/deployment_settings.h"
#include "core/http.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QUrl>

const QByteArray TileCache::kUserAgent = QByteArrayLiteral("MiravonteMapView/1.0 (in.miravonte.admin)");

TileCache::TileCache(qint64 budgetBytes, QObject* parent) : QObject(parent), budget_(budgetBytes) {}

TileCache::~TileCache()
{
    queue_.clear();
    loading_.clear(); // aborts the requests still running
}

TileCache* TileCache::shared()
{
    // QPointer turns null once the application object deletes the cache, so this never returns a
    // dangling pointer.
    static QPointer<TileCache> instance;
    if (!instance) instance = new TileCache(kDefaultBudgetBytes, QCoreApplication::instance());
    return instance;
}

const QPixmap* TileCache::find(const TileKey& key)
{
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) return nullptr;
    // splice() relinks the node without invalidating iterators, so those held in index_ stay good.
    if (*it != lru_.begin()) lru_.splice(lru_.begin(), lru_, *it);
    return &lru_.front().pixmap;
}

void TileCache::insert(const TileKey& key, const QPixmap& pixmap)
{
    // A replaced tile gives its bytes back first, or it would be counted twice against the budget.
    if (const auto it = index_.constFind(key); it != index_.constEnd()) {
        bytes_ -= (*it)->bytes;
        lru_.erase(*it);
        index_.remove(key);
    }
    // A 256x256 tile at 32 bits counts 262144 bytes, so the default budget holds 256 of them.
    const qint64 size = qint64(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth()) / 8;
    lru_.push_front(Entry{key, pixmap, size});
    index_.insert(key, lru_.begin());
    bytes_ += size;
    failed_.remove(key);
    evict();
}

void TileCache::evict()
{
    // The newest tile always stays, even when it alone is over the budget.
    while (bytes_ > budget_ && lru_.size() > 1) {
        const Entry& last = lru_.back();
        bytes_ -= last.bytes;
        index_.remove(last.key);
        lru_.pop_back();
    }
}

// Failures are forgotten too, so the next want() asks for those tiles again.
void TileCache::clear()
{
    queue_.clear();
    loading_.clear();
    lru_.clear();
    index_.clear();
    failed_.clear();
    bytes_ = 0;
}

void TileCache::want(const QList<TileKey>& keys)
{
    const QSet<TileKey> wanted(keys.begin(), keys.end());
    for (auto it = loading_.begin(); it != loading_.end();) {
        if (wanted.contains(it->first)) ++it;
        else it = loading_.erase(it); // destroys the suspended load: its request is aborted
    }
    queue_.clear();
    for (const TileKey& k : keys) {
        if (index_.contains(k) || failed_.contains(k) || loading_.contains(k)) continue;
        queue_.push_back(k);
    }
    pump();
}

void TileCache::pump()
{
    if (pumping_) return;
    pumping_ = true;
    while (int(loading_.size()) < concurrency_ && !queue_.empty()) {
        const TileKey key = queue_.front();
        queue_.pop_front();
        // A key listed twice in want() is queued twice; the second is dropped here while the first
        // is loading or once it is stored.
        if (index_.contains(key) || loading_.contains(key)) continue;
        auto [it, inserted] = loading_.emplace(key, load(key));
        it->second.start([this, key] {
            loading_.erase(key);
            if (index_.contains(key)) emit tileLoaded(key);
            // Queued, so that the next loads start from the event loop and not inside this
            // callback.
            QMetaObject::invokeMethod(this, &TileCache::pump, Qt::QueuedConnection);
        });
    }
    pumping_ = false;
}

Task<void> TileCache::load(TileKey key)
{
    const QUrl url(QStringLiteral("%1/%2/%3/%4.png").arg(DeploymentSettings::instance().tileServer).arg(key.z).arg(key.x).arg(key.y));
    HttpHeaders headers;
    headers.append({QByteArrayLiteral("User-Agent"), kUserAgent});
    for (int attempt = 0;; ++attempt) {
        HttpResponse reply;
        try {
            reply = co_await Http::send(QByteArrayLiteral("GET"), url, headers);
        } catch (const std::exception&) {
            failed_.insert(key);
            co_return;
        }
        // With the default delays, attempts 0 to 2 wait and go round again; a 503 on attempt 3
        // falls through and counts as a failure.
        if (reply.status == 503 && attempt < retryDelays_.size()) {
            co_await sleepFor(retryDelays_[attempt]);
            continue;
        }
        QImage image;
        if (reply.status != 200 || !image.loadFromData(reply.body) || image.isNull()) {
            failed_.insert(key);
            co_return;
        }
        insert(key, QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        co_return;
    }
}
