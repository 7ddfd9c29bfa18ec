#pragma once

#include <QStringList>
#include <QWidget>

class AdminUsersController;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// The staff accounts page (route "/admins"): search toolbar and the account list.
// Children: "addAdminButton", "adminSearch", "adminCount", "adminRefresh", "adminList",
// "adminEmpty" (the empty-list text), "adminLoading"; rows are AdminRow.
class AdminUsersScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminUsersScreen(QWidget* parent = nullptr);
    AdminUsersController* controller() const { return controller_; }

private:
    QWidget* buildToolbar();
    QWidget* buildList();
    void rebuildRows();   // after a load
    void applyFilter(bool rowsRebuilt); // shows the rows that match the search
    void showListState();

    AdminUsersController* controller_;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QStringList shownIds_;
};
