#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class ProgressRing;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;

// A vertical list of widget rows of one height that builds only the rows in view (and a few
// around them), so long lists open and scroll at the cost of what shows.
class RowList : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(int index)>;
    using Height = std::function<int(int index)>;
    explicit RowList(int rowHeight, int gap = 8, QWidget* parent = nullptr);

    // Shows `count` rows made by `make`, keeping the scroll position. Rows are the list's row
    // height high, or what `heightOf` gives for each. With `keys` (one per row), a built row whose
    // key comes back at the same index is kept as it is; every other row is made again.
    void reset(int count, Factory make, Height heightOf = {}, QStringList keys = {});
    // Space left and right of the rows, and above the first and below the last (24 and 20); from
    // the next reset on.
    void setMargins(int side, int ends);
    int count() const { return count_; }
    // The height of all rows with their gaps and ends.
    int contentHeight() const { return contentHeight_; }
    // The row widget of an index while it is built, else nullptr.
    QWidget* rowAt(int index) const;
    int builtCount() const { return int(rows_.size()); }
    QScrollBar* scrollBar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void layoutRows();

    int rowHeight_, gap_;
    int count_ = 0;
    Factory make_;
    std::vector<int> tops_; // each row's top in the content; one more past the last row and its gap
    int contentHeight_ = 0;
    std::map<int, QWidget*> rows_;
    QStringList keys_;
    int side_, ends_;
    QWidget* viewport_;
    QScrollBar* bar_;
};

// A list page's body: the toolbar (search field with its hint, count, refresh) above the list
// in one of four states: loading, error with "Retry", rows, or empty (icon and text).
// Children are named `prefix` + "Search", "Count", "Refresh", "Loading", "Error", "Retry",
// "Empty", "List".
class ListPanel : public QWidget {
    Q_OBJECT
public:
    ListPanel(const QString& prefix, const QString& searchHint, const QString& emptyIcon, int rowHeight,
              QWidget* parent = nullptr, int searchWidth = 300);

    QLineEdit* search() const { return search_; }
    RowList* rows() const { return rows_; }
    // Widgets placed between the toolbar and the list (status chips).
    void setHeader(QWidget* header);

    void setCountText(const QString& text);
    void showLoading();
    void showError(const QString& text);
    void showRows(int count, RowList::Factory make, RowList::Height heightOf = {});
    void showEmpty(const QString& text);

signals:
    void searchEdited(const QString& text);
    void refreshClicked();
    void retryClicked();

private:
    QLineEdit* search_;
    QLabel* count_;
    class ListStates* states_;
    RowList* rows_;
    class QVBoxLayout* column_;
};
