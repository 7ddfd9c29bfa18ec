#pragma once

#include "models/call_booking_model.h"
#include "widgets/record_list_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class CallCentreController;
class QListView;

// Rows of the call-centre queue: the controller's filtered bookings, in its order.
class CallQueueModel : public RecordListModel<CallBookingModel> {
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    QVariant data(const QModelIndex& index, int role) const override;
    void setBookings(QList<CallBookingModel> bookings) { setRecords(std::move(bookings)); }
    const CallBookingModel& at(int row) const { return record(row); }
};

// Paints one queue row: initials, patient over reference and caller, category, pickup,
// the status pill and a chevron, on a white rounded card.
class CallQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Colours of the queue's own status pill (text, fill).
    static std::pair<QRgb, QRgb> statusColours(const QString& status);
};

// The Queue tab: search, count, refresh and status chips above the virtualised list.
class CallQueueView : public QWidget {
    Q_OBJECT
public:
    CallQueueView(CallCentreController* controller, std::function<void()> showWorkspace, QWidget* parent = nullptr);

    CallQueueModel* model() const { return model_; }
    QListView* list() const { return list_; }

private:
    void refreshList();

    QPointer<CallCentreController> controller_;
    std::function<void()> showWorkspace_;
    CallQueueModel* model_;
    QListView* list_;
    class QLabel* count_;
    class QStackedWidget* stack_;
    QLabel* emptyText_;
    bool scheduled_ = false;
};
