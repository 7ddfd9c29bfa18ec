#pragma once

#include <QWidget>

class AdminListModel;
class AdminUsersController;
class ListPage;
class QModelIndex;

// The staff accounts page (route "/admins"): a list page of the accounts.
// Children: "addAdminButton", and the list page's parts named "admin..." ("adminSearch",
// "adminCount", "adminRefresh", "adminList", "adminRows", "adminEmpty", "adminLoading").
class AdminUsersScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminUsersScreen(QWidget* parent = nullptr);
    AdminUsersController* controller() const { return controller_; }
    ListPage* listPage() const { return page_; }
    AdminListModel* model() const { return model_; }

private:
    void showAccounts(); // the accounts that match the search, then the list's state
    void showState();    // progress ring, rows or the empty-list text
    void onAction(const QModelIndex& index, const QString& action);

    AdminUsersController* controller_;
    ListPage* page_;
    AdminListModel* model_;
};
