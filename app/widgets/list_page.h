#pragma once

#include "core/theme.h"

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class ListStates;
class ListToolbar;

// A clickable part of a list row: its name, where it sits and its tooltip.
struct RowAction {
    QString name;
    QRect rect;
    QString toolTip;
};

// Draws plain text on one line at the left of a rectangle, centred vertically and elided at the
// right to fit, as QPainter::drawText draws the elided text, from a cache of laid-out texts so
// that a repaint does not shape the same texts again. Text holding control characters or line
// breaks is drawn directly.
class RowTextCache {
public:
    explicit RowTextCache(int limit = 4096) : limit_(limit) {}
    void draw(QPainter* p, const QRect& r, const QFont& font, const QColor& colour, const QString& text);

private:
    struct Key {
        QString font, text;
        int width;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.font, k.text, k.width); }
    };
    QHash<Key, QStaticText> texts_;
    QString fontKey_;
    QFont lastFont_;
    int limit_;
};

// Draws what `draw` paints into the rectangle it is given (r's size) from a picture kept in
// QPixmapCache under `key`, for the constant pieces of rows (cards, buttons, badges).
void paintCachedPiece(QPainter* p, const QRect& r, const QString& key,
                      const std::function<void(QPainter&, const QRectF&)>& draw);

// Paints the rows of a list page as cards and reports clicks on their actions. A list has 24 px
// at its sides, 20 px above its first and below its last card, and 8 px between two cards.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kSide = 24, kEnds = 20, kGap = 8;
    // The card of a row within its item rectangle.
    static QRect cardRect(const QRect& itemRect, const QModelIndex& index);
    // Turns antialiasing on and paints the card's white face and 1 px border, rounded by `radius`;
    // the painter keeps that pen and brush.
    static void paintCard(QPainter* p, const QRect& card, int radius = 10);
    // The same card face from a cached picture; turns antialiasing on.
    static void paintCachedCard(QPainter* p, const QRect& card, int radius = 10);

    virtual int cardHeight(const QModelIndex& index) const = 0;
    // The actions of the row whose card is `card`, in its coordinates; none by default.
    virtual std::vector<RowAction> actions(const QRect& card, const QModelIndex& index) const;
    // The action under `pos` (item coordinates as the view gives them), or "".
    QString actionAt(const QRect& itemRect, const QModelIndex& index, const QPoint& pos) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The action the pointer is over, set by the list view; rows draw it highlighted.
    void setHover(const QModelIndex& index, const QString& action);
    bool isHovered(const QModelIndex& index, const QString& action) const;
    bool isPressed(const QModelIndex& index, const QString& action) const;

signals:
    void actionTriggered(const QModelIndex& index, const QString& action);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QPersistentModelIndex hoverIndex_, pressIndex_;
    QString hoverAction_, pressAction_;
};

// A row's card as three functions: its height, its actions in card coordinates (none when
// unset) and its painting, which asks `delegate` what is hovered and pressed.
struct RowCard {
    std::function<int(const QModelIndex& index)> height;
    std::function<std::vector<RowAction>(const QRect& card, const QModelIndex& index)> actions;
    std::function<void(const RowDelegate& delegate, QPainter* p, const QStyleOptionViewItem& option,
                       const QModelIndex& index)>
        paint;
};

// The delegate of a list whose rows are cards of one kind.
class CardDelegate final : public RowDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(RowCard card, QObject* parent = nullptr) : RowDelegate(parent), card_(std::move(card)) {}
    int cardHeight(const QModelIndex& index) const override { return card_.height(index); }
    std::vector<RowAction> actions(const QRect& card, const QModelIndex& index) const override
    {
        return card_.actions ? card_.actions(card, index) : std::vector<RowAction>{};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        card_.paint(*this, p, option, index);
    }

private:
    RowCard card_;
};

// The list of a list page: only visible rows are painted; the pointer over a row action shows a
// hand and highlights it.
class RowListView : public QListView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);
    void setRowDelegate(RowDelegate* delegate);
    RowDelegate* rowDelegate() const { return delegate_; }
    // Lays the rows out again (once, later) after their heights changed.
    void relayout() { scheduleDelayedItemsLayout(); }

protected:
    // A changed row may change its height.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    RowDelegate* delegate_ = nullptr;
};

// The page of a list screen: the toolbar (search box, the screen's own controls, the count, a
// refresh button) over the list area, which shows one of: a progress ring while loading, the
// rows, an icon over an empty-list text, or an error text with "Retry".
// Children are named after `prefix`: <p>Toolbar, <p>Search, <p>Count, <p>Refresh, <p>List (the
// area), <p>Rows (the view), <p>Loading, <p>Empty (its text), <p>Error (its text), <p>Retry.
class ListPage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Rows, Empty, Error };

    struct Options {
        QString prefix;
        QString searchHint;
        int searchWidth = 280;
        QString emptyIcon; // Material icon name over the empty-list text
        QRgb errorColour = AppTheme::kDanger; // of the error text
    };
    explicit ListPage(const Options& options, QWidget* parent = nullptr);

    // The model and delegate of the rows; the page does not take ownership of the model.
    void setRows(QAbstractItemModel* model, RowDelegate* delegate);

    QLineEdit* searchBox() const;
    QLabel* countLabel() const;
    QToolButton* refreshButton() const;
    RowListView* view() const { return view_; }
    // Where the screen puts its own controls (filters, chips), between search and count.
    QHBoxLayout* toolbarControls() const;
    // Adds a row under the toolbar's own (status chips); it belongs to the toolbar.
    void addToolbarRow(QWidget* row);

    void setCount(const QString& text);
    void showLoading();
    void showRows();
    void showEmpty(const QString& text);
    void showError(const QString& text);
    // The list area for the state of a load: loading, else `error` when there is one, else the
    // rows when the model has any, else `emptyText`.
    void showLoadState(bool loading, const QString& error, const QString& emptyText);
    State state() const { return state_; }

    // The rectangle of a row's action in the view's viewport, after scrolling the row into
    // view; empty when the row has no such action.
    QRect actionRect(int row, const QString& action) const;

signals:
    void searchEdited(const QString& text);
    void refreshClicked();
    void retryClicked();
    void actionTriggered(const QModelIndex& index, const QString& action);

private:
    ListToolbar* toolbar_;
    ListStates* states_;
    RowListView* view_;
    State state_ = State::Loading;
};
