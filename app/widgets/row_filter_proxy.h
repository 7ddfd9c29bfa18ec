#pragma once

#include <QAbstractProxyModel>

#include <vector>

// The rows of a flat list model that pass a filter, in the source's order, kept as a vector of
// source rows. Rows the source inserts, removes or changes are reported as such; a new filter
// (refilter) is one layout change of this model alone, whatever rows leave or join, so the view
// lays its rows out once and keeps its selection and held rows where they still pass.
class RowFilterProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit RowFilterProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    // The source row of a shown row; -1 when out of range.
    int sourceRow(int row) const { return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : -1; }

protected:
    virtual bool acceptsRow(int sourceRow) const = 0;
    // Runs the filter again over every source row.
    void refilter();

private:
    // The shown row of a source row, or where it would be.
    int lowerBound(int sourceRow) const;
    std::vector<int> acceptedRows() const;
    // A layout change to `rows`, carrying held indexes to the rows of their source rows.
    void changeLayoutTo(std::vector<int> rows);

    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();

    std::vector<int> rows_;
    // Between a source's layoutAboutToBeChanged and layoutChanged: the held indexes and their
    // source rows.
    QModelIndexList heldFrom_;
    QList<QPersistentModelIndex> heldSource_;
    // Shown rows a source removal takes away, between its two signals: [first, end).
    int removeFirst_ = -1, removeEnd_ = -1;
    QList<QMetaObject::Connection> connections_;
};
