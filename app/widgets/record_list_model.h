#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <utility>

// The records a list page shows, in order: one row a record. `Key` names the record's
// identifying field (rowOf). Subclasses add their roles in data().
template <class R, QString R::*Key = &R::id>
class RecordListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(QList<R> records)
    {
        beginResetModel();
        records_ = std::move(records);
        endResetModel();
    }
    const R& record(int row) const { return records_.at(row); }
    // -1 when not shown.
    int rowOf(const QString& key) const
    {
        for (int i = 0; i < records_.size(); ++i)
            if (records_[i].*Key == key) return i;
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
