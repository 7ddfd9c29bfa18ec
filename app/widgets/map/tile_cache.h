#pragma once

#include "core/task.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <deque>
#include <list>
#include <map>

// One tile of the Web-Mercator grid.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};
inline size_t qHash(const TileKey& k, size_t seed = 0) { return qHashMulti(seed, k.z, k.x, k.y); }

// Loads map tiles from the tile server (GET base + "/{z}/{x}/{y}.png") through the console's
// HTTP layer, a few at a time, and keeps the decoded tiles in memory, least recently used first
// out once the byte budget is spent. A 503 answer is tried again after 500, 750 and 1125 ms;
// any other failure leaves the tile out for the run (the view shows its background there).
class TileCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBudgetBytes = 64ll * 1024 * 1024;
    static constexpr int kDefaultConcurrency = 6;
    static const QByteArray kUserAgent;

    explicit TileCache(qint64 budgetBytes = kDefaultBudgetBytes, QObject* parent = nullptr);
    ~TileCache() override;

    // The cache the map views of the console share (owned by the application object).
    static TileCache* shared();

    // The decoded tile, or nullptr; a hit counts as a use.
    const QPixmap* find(const TileKey& key);
    bool contains(const TileKey& key) const { return index_.contains(key); }

    // The tiles a view shows now, most wanted first: missing ones are queued (those not yet
    // failed); loads and queued tiles no longer wanted are dropped (their requests aborted).
    void want(const QList<TileKey>& keys);

    void insert(const TileKey& key, const QPixmap& pixmap);
    void clear();

    qint64 bytes() const { return bytes_; }
    qint64 budget() const { return budget_; }
    int count() const { return int(index_.size()); }
    int loadingCount() const { return int(loading_.size()); }
    int queuedCount() const { return int(queue_.size()); }
    bool hasFailed(const TileKey& key) const { return failed_.contains(key); }

    void setConcurrency(int n) { concurrency_ = qMax(1, n); }
    // Tests: the waits before the three retries of a 503.
    void setRetryDelaysForTesting(QList<int> delays) { retryDelays_ = std::move(delays); }

signals:
    void tileLoaded(const TileKey& key);

private:
    struct Entry {
        TileKey key;
        QPixmap pixmap;
        qint64 bytes = 0;
    };
    Task<void> load(TileKey key);
    void pump();
    void evict();

    qint64 budget_;
    qint64 bytes_ = 0;
    std::list<Entry> lru_; // most recent first
    QHash<TileKey, std::list<Entry>::iterator> index_;
    std::deque<TileKey> queue_;
    std::map<TileKey, Task<void>> loading_;
    QSet<TileKey> failed_;
    int concurrency_ = kDefaultConcurrency;
    QList<int> retryDelays_{500, 750, 1125};
    bool pumping_ = false;
};
