#pragma once

#include <QWidget>

#include <memory>

class BookingFilterProxy;
class BookingListModel;
class BookingCard;
class BookingStatusChips;
class BookingsController;
class DateRangeFilter;
class ListPage;
class QComboBox;
class QModelIndex;

// Every booking of one type across the doctors: search, type and status chips, the doctor
// picker, the date range, and the rows with their actions (a list page whose rows are painted).
class BookingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BookingsScreen(QWidget* parent = nullptr);
    BookingsController* controller() const { return controller_; }
    ListPage* listPage() const { return page_; }
    BookingFilterProxy* rows() const { return rows_; }

    // "<patient> with <doctor>": the dialogs' patient line.
    static QString patientLine(const QString& patientName, const QString& doctorName);

private:
    void buildToolbar();
    void renderToolbar();
    void renderList();
    void renderDoctors();
    void reload(bool toTop);
    void onAction(const QModelIndex& index, const QString& action);

    BookingsController* controller_;
    ListPage* page_;
    BookingListModel* model_;
    BookingFilterProxy* rows_;
    std::shared_ptr<const BookingCard> card_;
    QWidget* typeChips_ = nullptr;
    BookingStatusChips* statusChips_ = nullptr;
    QComboBox* doctor_ = nullptr;
    DateRangeFilter* dates_ = nullptr;
    bool toTop_ = false; // show the list's top once the reload a filter asked for is in
};
