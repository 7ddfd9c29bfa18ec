#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <concepts>
#include <utility>
#include <vector>

// The records a list page shows, in order: one row a record. `Key` names the record's
// identifying field (rowOf). Subclasses add their roles in data().
template <class R, QString R::*Key = &R::id>
class RecordListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows `records` in place of the current ones, matched by key: rows whose key is gone are
    // removed, new keys inserted, kept rows moved into the new order and reported changed where
    // the record differs, so views keep their scroll position, selection and open rows. The
    // same records again report nothing. Keys that repeat fall back to a reset.
    void setRecords(QList<R> records)
    {
        if (records_.isEmpty() && records.isEmpty()) return;
        if (records_.isEmpty() || records.isEmpty()) {
            if (records.isEmpty()) beginRemoveRows({}, 0, int(records_.size()) - 1);
            else beginInsertRows({}, 0, int(records.size()) - 1);
            const bool inserting = !records.isEmpty();
            records_ = std::move(records);
            if (inserting) endInsertRows();
            else endRemoveRows();
            return;
        }
        QHash<QString, int> newRow;
        newRow.reserve(records.size());
        for (int i = 0; i < records.size(); ++i) newRow.insert(records.at(i).*Key, i);
        QHash<QString, int> oldRow;
        oldRow.reserve(records_.size());
        for (int i = 0; i < records_.size(); ++i) oldRow.insert(records_.at(i).*Key, i);
        if (newRow.size() != records.size() || oldRow.size() != records_.size()) {
            beginResetModel();
            records_ = std::move(records);
            endResetModel();
            return;
        }

        // Rows whose key is gone, a run at a time from the end.
        for (int last = int(records_.size()) - 1; last >= 0;) {
            if (newRow.contains(records_.at(last).*Key)) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !newRow.contains(records_.at(first - 1).*Key)) --first;
            beginRemoveRows({}, first, last);
            records_.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }

        // The kept rows in the new order.
        std::vector<int> order(size_t(records_.size()));
        for (int i = 0; i < records_.size(); ++i) order[size_t(i)] = i;
        const auto newRowOf = [&](int i) { return newRow.value(records_.at(i).*Key); };
        if (!std::is_sorted(order.begin(), order.end(), [&](int a, int b) { return newRowOf(a) < newRowOf(b); })) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            std::sort(order.begin(), order.end(), [&](int a, int b) { return newRowOf(a) < newRowOf(b); });
            std::vector<int> movedTo(order.size());
            for (size_t to = 0; to < order.size(); ++to) movedTo[size_t(order[to])] = int(to);
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            for (const QModelIndex& index : from)
                to.append(index.row() < int(movedTo.size()) ? this->index(movedTo[size_t(index.row())], index.column())
                                                            : QModelIndex());
            QList<R> sorted;
            sorted.reserve(records_.size());
            for (int i : order) sorted.append(records_.at(i));
            records_ = std::move(sorted);
            changePersistentIndexList(from, to);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }

        // New keys, a run at a time; the kept rows are now in the new order.
        for (int at = 0, j = 0; j < records.size();) {
            if (at < records_.size() && records_.at(at).*Key == records.at(j).*Key) {
                ++at;
                ++j;
                continue;
            }
            int end = j;
            while (end < records.size() && !oldRow.contains(records.at(end).*Key)) ++end;
            beginInsertRows({}, at, at + (end - j) - 1);
            for (int k = j; k < end; ++k) records_.insert(at + (k - j), records.at(k));
            endInsertRows();
            at += end - j;
            j = end;
        }

        // Kept records that differ, a run at a time (reads only, so that an unchanged list stays shared).
        int changedFrom = -1;
        for (int i = 0; i <= records.size(); ++i) {
            bool changed = false;
            if (i < records.size()) {
                if constexpr (std::equality_comparable<R>)
                    changed = !(records_.at(i) == records.at(i));
                else
                    changed = true;
                if (changed) records_[i] = records.at(i);
            }
            if (changed && changedFrom < 0) changedFrom = i;
            if (!changed && changedFrom >= 0) {
                emit dataChanged(index(changedFrom), index(i - 1));
                changedFrom = -1;
            }
        }
    }
    const QList<R>& records() const { return records_; }
    const R& record(int row) const { return records_.at(row); }
    // -1 when not shown.
    int rowOf(const QString& key) const
    {
        for (int i = 0; i < records_.size(); ++i)
            if (records_.at(i).*Key == key) return i;
        return -1;
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(records_.size()); }

protected:
    // The record of a valid index, or nullptr.
    const R* recordAt(const QModelIndex& index) const
    {
        return index.isValid() && index.row() < records_.size() ? &records_[index.row()] : nullptr;
    }

private:
    QList<R> records_;
};
