#pragma once

#include "core/state/observable.h"

#include <QWidget>

#include <memory>

class BookingFilterProxy;
class BookingListModel;
class BookingCard;
class BookingStatusChips;
class DateRangeFilter;
class ListStates;
class ListToolbar;
class QModelIndex;
class QStackedWidget;
class ReceptionController;
class RowDelegate;
class RowListView;

// The receptionist's desk for the linked doctor: the Today tab (status breakdown and today's
// appointments) and the All bookings tab (search, status chips, date range). Both lists are
// painted rows of the desk's booking list pieces.
class ReceptionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReceptionScreen(QString startTab = QStringLiteral("today"), QWidget* parent = nullptr);

    Observable<QString> tab; // "today" or "all"
    ReceptionController* controller() const { return controller_; }

    // A tab's list: its view, the shown bookings, their card and the delegate painting it.
    struct List {
        BookingListModel* model = nullptr;
        BookingFilterProxy* rows = nullptr;
        std::shared_ptr<const BookingCard> card;
        RowDelegate* delegate = nullptr;
        RowListView* view = nullptr;
        ListStates* states = nullptr;
    };
    const List& todayList() const { return today_; }
    const List& allList() const { return all_; }

private:
    QWidget* buildBlockedState();
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildTodayView();
    QWidget* buildAllView();
    List buildList(const QString& prefix, const QString& emptyIcon);
    void renderHeader();
    void renderBody();
    void renderToday();
    void renderAll();
    void onAction(const List& list, const QModelIndex& index, const QString& action);

    ReceptionController* controller_;
    QWidget* header_ = nullptr;
    ListStates* body_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    QWidget* todayView_ = nullptr;
    QWidget* allView_ = nullptr;
    QWidget* breakdown_ = nullptr;
    ListToolbar* toolbar_ = nullptr;
    BookingStatusChips* chips_ = nullptr;
    DateRangeFilter* dates_ = nullptr;
    List today_, all_;
};
