#pragma once

#include "models/admin_booking_model.h"
#include "widgets/list_page.h"
#include "widgets/record_list_model.h"
#include "widgets/row_filter_proxy.h"

#include <QFont>

#include <functional>
#include <memory>
#include <optional>

// The bookings of a booking list, matched by id across reloads.
class BookingListModel : public RecordListModel<AdminBookingModel> {
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    QVariant data(const QModelIndex& index, int role) const override; // display: the patient's name
};

// The bookings of a BookingListModel that pass a BookingFilter, in the model's order. A new filter
// is one layout change of the proxy.
class BookingFilterProxy : public RowFilterProxy {
    Q_OBJECT
public:
    explicit BookingFilterProxy(BookingListModel* source, QObject* parent = nullptr);
    void setFilter(const BookingFilter& filter);
    const AdminBookingModel& booking(const QModelIndex& index) const;
    // The shown booking ids, in order.
    QStringList ids() const;

protected:
    bool acceptsRow(int sourceRow) const override;

private:
    BookingListModel* source_;
    BookingFilter filter_;
};

// One booking as a card. On one line: the date over the time, the avatar, the patient's name
// over the doctor's name, the type, the fee, the status badge and the actions of its status; at
// the reception desk the type and the patient's phone stand under the name instead, a note
// button ends the line and a booking's note is a second line.
// Actions: <prefix>Confirm, <prefix>Reschedule, <prefix>Cancel and, at the desk, <prefix>Notes.
class BookingCard {
public:
    struct Look {
        QString prefix;
        int dateWidth = 80;
        bool desk = false;
        std::function<QString(const QString& patientId)> phoneOf = {}; // the desk's phone line; "" for none
    };
    BookingCard(BookingFilterProxy* rows, Look look);

    int height(const QModelIndex& index) const;
    std::vector<RowAction> actions(const QRect& card, const QModelIndex& index) const;
    void paint(const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The card's functions for a CardDelegate; they share `card`.
    static RowCard rowCard(std::shared_ptr<const BookingCard> card);

    // The booking action an action name stands for; none for the note button.
    std::optional<BookingAction> bookingAction(const QString& name) const;
    QString notesAction() const { return look_.prefix + QStringLiteral("Notes"); }
    // The phone a desk row shows under the name; "" for none.
    QString phoneOf(const AdminBookingModel& b) const;

private:
    int firstLineHeight(const AdminBookingModel& b) const;
    void drawText(QPainter* p, const QRect& r, const QFont& font, QRgb colour, const QString& text) const;

    BookingFilterProxy* rows_;
    Look look_;
    QFont date_, small_, name_, type_, fee_, note_;
    int dateH_, smallH_, nameH_, typeH_, noteH_;
    mutable RowTextCache texts_;
};
