#pragma once

#include "widgets/color_pane.h"

#include <QRgb>
#include <QStackedWidget>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The pieces that the list pages share (ListPage on a list view, ListPanel on widget rows).

// The toolbar over a list: white with a thin line under it; the search box with its hint and
// magnifier, the screen's own controls, a flexible gap, the count and a refresh button, with room
// for more rows under that line. Children are named <p>Search, <p>Count and <p>Refresh.
class ListToolbar : public ColorPane {
    Q_OBJECT
public:
    ListToolbar(const QString& prefix, const QString& searchHint, int searchWidth, QWidget* parent = nullptr);

    QLineEdit* search() const { return search_; }
    QLabel* count() const { return count_; }
    QToolButton* refresh() const { return refresh_; }
    // Where a screen puts its own controls (filters, chips), between search and count.
    QHBoxLayout* controls() const { return controls_; }
    // Adds a row under the first one (status chips).
    void addRow(QWidget* row);

signals:
    void searchEdited(const QString& text);
    void refreshClicked();

private:
    QLineEdit* search_;
    QLabel* count_;
    QToolButton* refresh_;
    QHBoxLayout* controls_;
    QVBoxLayout* rows_;
};

// The list area: one of a progress ring while loading, the content (the rows), an icon over an
// empty-list text, or an error text with "Retry". It is named <p>List; its children <p>Loading,
// <p>Empty (the text), <p>Error (the text) and <p>Retry.
class ListStates : public QStackedWidget {
    Q_OBJECT
public:
    struct ErrorLook {
        QRgb colour;
        bool wrap; // long texts wrap, centred
    };
    // `emptyIcon`: a Material icon name over the empty-list text, or none when empty.
    ListStates(const QString& prefix, QWidget* content, const QString& emptyIcon, ErrorLook error,
               QWidget* parent = nullptr);

    void showLoading();
    void showContent();
    void showEmpty(const QString& text);
    void showError(const QString& text);
    // Names the loading and error pages, for screens that tell the shown page by its name.
    void setPageNames(const QString& loading, const QString& error);

signals:
    void retryClicked();

private:
    QWidget* loading_;
    QWidget* content_;
    QWidget* empty_;
    QWidget* error_;
    QLabel* emptyText_;
    QLabel* errorText_;
};
