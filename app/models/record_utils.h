#pragma once

#include "core/state/observable.h"

#include <QString>

// Small routines that lists of several screens share.

// Sort comparator of records with a `name`: the lower-cased names in code-unit order.
// Negative, zero or positive.
template <typename R>
int compareByName(const R& a, const R& b)
{
    return QString::compare(a.name.toLower(), b.name.toLower(), Qt::CaseSensitive);
}

// For std::sort and friends: true when a's name comes before b's.
template <typename R>
bool nameLess(const R& a, const R& b)
{
    return compareByName(a, b) < 0;
}

// True when the record's id equals the given id.
template <typename R>
bool hasIdEqualTo(const R& record, const QString& id)
{
    return record.id == id;
}

// The first record of the list whose id is `id`, or nullptr.
template <typename List>
auto findById(const List& list, const QString& id) -> decltype(&*list.begin())
{
    for (const auto& r : list)
        if (hasIdEqualTo(r, id)) return &r;
    return nullptr;
}

// The list controls' setters: each stores the value, unchanged, in the controller's
// observable search text or status filter.
inline void setSearchQuery(Observable<QString>& searchText, const QString& typed) { searchText.set(typed); }
inline void setRequestSearch(Observable<QString>& searchText, const QString& typed) { searchText.set(typed); }
inline void setStatusFilter(Observable<QString>& statusFilter, const QString& value) { statusFilter.set(value); }
