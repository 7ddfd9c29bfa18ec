/*
 * Shows the top-level source rows that acceptsRow() passes, in source order. The whole mapping is
 * rows_: entry i is the source row shown at proxy row i, strictly ascending, which lets lookups
 * use binary search. Source signals patch rows_ in step with the source and are passed on as the
 * matching proxy signals, while refilter() recomputes it when the filter itself gives a different
 * answer. Whatever changes rows_ must keep it sorted and announce rows that come or go.
 */
#include "widgets/row_filter_proxy.h"

#include <algorithm>

RowFilterProxy::RowFilterProxy(QObject* parent) : QAbstractProxyModel(parent) {}

void RowFilterProxy::setSourceModel(QAbstractItemModel* source)
{
    if (source == sourceModel()) return;
    beginResetModel();
    // Disconnecting by stored handle drops just the links made here and leaves those of the base
    // class alone.
    for (const QMetaObject::Connection& c : connections_) disconnect(c);
    connections_.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Source moves go through the layout slots: they can renumber many rows at once, and the
        // layout path recomputes the mapping as a whole.
        connections_ = {
            connect(source, &QAbstractItemModel::rowsInserted, this, &RowFilterProxy::sourceRowsInserted),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &RowFilterProxy::sourceRowsAboutToBeRemoved),
            connect(source, &QAbstractItemModel::rowsRemoved, this, &RowFilterProxy::sourceRowsRemoved),
            connect(source, &QAbstractItemModel::dataChanged, this, &RowFilterProxy::sourceDataChanged),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &RowFilterProxy::sourceLayoutAboutToBeChanged),
            connect(source, &QAbstractItemModel::layoutChanged, this, &RowFilterProxy::sourceLayoutChanged),
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &RowFilterProxy::sourceLayoutAboutToBeChanged),
            connect(source, &QAbstractItemModel::rowsMoved, this, &RowFilterProxy::sourceLayoutChanged),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &RowFilterProxy::beginResetModel),
            connect(source, &QAbstractItemModel::modelReset, this,
                    [this] {
                        // The new mapping must be in place before endResetModel(), as views read
                        // the row count in response.
                        rows_ = acceptedRows();
                        endResetModel();
                    }),
        };
    }
    rows_ = acceptedRows();
    endResetModel();
}

QModelIndex RowFilterProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= int(rows_.size()) || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex RowFilterProxy::parent(const QModelIndex&) const { return {}; }

int RowFilterProxy::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RowFilterProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool RowFilterProxy::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && !rows_.empty(); }

QModelIndex RowFilterProxy::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

QModelIndex RowFilterProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!sourceModel() || !proxyIndex.isValid() || proxyIndex.model() != this) return {};
    const int row = sourceRow(proxyIndex.row());
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex RowFilterProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid()) return {};
    const int at = lowerBound(sourceIndex.row());
    // The search finds the first entry not below the source row, so equality decides whether it is
    // shown. With rows_ {1, 4, 7}, source row 4 maps to proxy row 1, while 5 lands on the entry 7
    // and gives an invalid index.
    return at < int(rows_.size()) && rows_[size_t(at)] == sourceIndex.row() ? index(at, sourceIndex.column())
                                                                           : QModelIndex();
}

// Relies on rows_ being ascending; for a hidden row the result is the position where it would be
// inserted.
int RowFilterProxy::lowerBound(int sourceRow) const
{
    return int(std::lower_bound(rows_.begin(), rows_.end(), sourceRow) - rows_.begin());
}

std::vector<int> RowFilterProxy::acceptedRows() const
{
    std::vector<int> rows;
    const int n = sourceModel() ? sourceModel()->rowCount() : 0;
    for (int r = 0; r < n; ++r)
        if (acceptsRow(r)) rows.push_back(r);
    return rows;
}

void RowFilterProxy::refilter()
{
    std::vector<int> rows = acceptedRows();
    if (rows != rows_) changeLayoutTo(std::move(rows));
}

// A layout change instead of a reset lets views keep selection and current item on rows that stay.
// Going from {1, 4, 7} to {4, 5, 7}, an index held on proxy row 1 (source 4) moves to row 0, and
// one held on row 0 (source 1) becomes invalid.
void RowFilterProxy::changeLayoutTo(std::vector<int> rows)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& held : from) {
        // Reads the old rows_, so this loop has to finish before the new mapping is moved in.
        const int source = sourceRow(held.row());
        const auto at = std::lower_bound(rows.begin(), rows.end(), source);
        to.append(source >= 0 && at != rows.end() && *at == source ? createIndex(int(at - rows.begin()), held.column())
                                                                   : QModelIndex());
    }
    rows_ = std::move(rows);
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

void RowFilterProxy::sourceRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid()) return;
    const int n = last - first + 1;
    const int at = lowerBound(first);
    // The source has already renumbered its rows, so entries from `first` on shift even when no
    // new row is accepted. Inserting source rows 3 to 4 turns {1, 4, 7} into {1, 6, 9}; if only
    // row 4 is accepted, it goes in at proxy row 1, giving {1, 4, 6, 9}.
    for (size_t i = size_t(at); i < rows_.size(); ++i) rows_[i] += n;
    std::vector<int> added;
    for (int r = first; r <= last; ++r)
        if (acceptsRow(r)) added.push_back(r);
    if (added.empty()) return;
    beginInsertRows({}, at, at + int(added.size()) - 1);
    rows_.insert(rows_.begin() + at, added.begin(), added.end());
    endInsertRows();
}

// Announces the removal while the source still has the rows, so listeners can read them. rows_ is
// left untouched until sourceRowsRemoved(), which picks up the range from removeFirst_ and
// removeEnd_.
void RowFilterProxy::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid()) return;
    const int lo = lowerBound(first), hi = lowerBound(last + 1);
    if (hi == lo) return;
    beginRemoveRows({}, lo, hi - 1);
    removeFirst_ = lo;
    removeEnd_ = hi;
}

void RowFilterProxy::sourceRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid()) return;
    const int n = last - first + 1;
    // A negative removeFirst_ means that none of the removed rows was shown; later entries still
    // have to be renumbered.
    const bool removing = removeFirst_ >= 0;
    if (removing) rows_.erase(rows_.begin() + removeFirst_, rows_.begin() + removeEnd_);
    // Done before endRemoveRows(), so listeners already map to the right source rows. Removing
    // source rows 3 to 5 from {1, 4, 7} erases 4 and turns 7 into 4, giving {1, 4}.
    for (size_t i = size_t(lowerBound(first)); i < rows_.size(); ++i) rows_[i] -= n;
    removeFirst_ = removeEnd_ = -1;
    if (removing) endRemoveRows();
}

void RowFilterProxy::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!topLeft.isValid() || topLeft.parent().isValid()) return;
    // Neighbouring proxy rows that stay shown are gathered into one dataChanged. Hidden source
    // rows between them do not break a run: with {1, 4, 7}, a change over source rows 1 to 7 that
    // alters no row's acceptance is reported once, for proxy rows 0 to 2.
    int runFirst = -1, runLast = -1;
    const auto flush = [&] {
        if (runFirst >= 0) emit dataChanged(index(runFirst, topLeft.column()), index(runLast, bottomRight.column()), roles);
        runFirst = runLast = -1;
    };
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        // Looked up afresh for each row, because an insertion or removal earlier in this loop
        // shifts the positions.
        const int at = lowerBound(r);
        const bool shown = at < int(rows_.size()) && rows_[size_t(at)] == r;
        const bool accepted = acceptsRow(r);
        if (shown && accepted) {
            if (runFirst >= 0 && at == runLast + 1) {
                runLast = at;
            } else {
                flush();
                runFirst = runLast = at;
            }
        } else if (shown) {
            // The pending run goes out first, while its row numbers still fit the model.
            flush();
            beginRemoveRows({}, at, at);
            rows_.erase(rows_.begin() + at);
            endRemoveRows();
        } else if (accepted) {
            flush();
            beginInsertRows({}, at, at);
            rows_.insert(rows_.begin() + at, r);
            endInsertRows();
        }
    }
    flush();
}

void RowFilterProxy::sourceLayoutAboutToBeChanged()
{
    // Emitted before the list is taken, since listeners may create persistent indexes in response.
    emit layoutAboutToBeChanged();
    heldFrom_ = persistentIndexList();
    heldSource_.clear();
    heldSource_.reserve(heldFrom_.size());
    // Persistent source indexes are updated by the source itself during its change, so they lead
    // to the new rows afterwards. The mapping has to happen now, while rows_ still matches the old
    // order.
    for (const QModelIndex& held : heldFrom_) heldSource_.append(QPersistentModelIndex(mapToSource(held)));
}

void RowFilterProxy::sourceLayoutChanged()
{
    // Rebuilt first, because mapFromSource() below searches rows_.
    rows_ = acceptedRows();
    QModelIndexList to;
    to.reserve(heldFrom_.size());
    // A row that is gone or no longer accepted gives an invalid index; it is still appended, as
    // both lists must pair up entry by entry.
    for (const QPersistentModelIndex& source : heldSource_) to.append(mapFromSource(source));
    changePersistentIndexList(heldFrom_, to);
    heldFrom_.clear();
    heldSource_.clear();
    emit layoutChanged();
}
