/*
 * Scrolls a long column of row widgets while keeping alive just those near the view, and wraps it
 * in a panel with a toolbar and list states. A reset turns row heights into a table of tops. The
 * layout pass, run after each reset, resize or scroll bar move, searches that table, drops the
 * rows that left the window and asks the factory for those that entered it. The panel passes on
 * the signals of its toolbar and state view, and fills in new rows before it switches to the
 * content state.
 */
#include "widgets/row_list.h"

#include "core/theme.h"
#include "widgets/list_frame.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr int kMargin = 24;   // around the rows
constexpr int kBuffer = 2;    // rows built beyond each edge of the view
constexpr int kEnds = 20;     // above the first row and below the last
} // namespace

// ---- RowList

RowList::RowList(int rowHeight, int gap, QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), gap_(gap), side_(kMargin), ends_(kEnds)
{
    viewport_ = new QWidget(this);
    bar_ = new QScrollBar(Qt::Vertical, this);
    AppTheme::setThinScrollBar(bar_, AppTheme::kScrollHandle);
    bar_->setSingleStep(rowHeight_ / 2);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { layoutRows(); });
}

void RowList::reset(int count, Factory make, Height heightOf, QStringList keys)
{
    // A key list of the wrong length counts as no keys, so every built row is made again.
    if (keys.size() != count) keys.clear();
    for (auto it = rows_.begin(); it != rows_.end();) {
        const int i = it->first;
        // Compares with the keys of the previous reset, so this loop has to run before keys_ is
        // replaced. Going from a, b, c to a, x, c keeps rows 0 and 2 if they are built and drops
        // row 1.
        if (i < keys.size() && i < keys_.size() && keys[i] == keys_[i]) {
            ++it;
            continue;
        }
        it->second->hide();
        // Deletion waits for the event loop, so a row whose own signal led to this reset is not
        // destroyed under its handler; hiding it first takes it off the screen at once.
        it->second->deleteLater();
        it = rows_.erase(it);
    }
    keys_ = std::move(keys);
    count_ = count;
    make_ = std::move(make);
    // One extra entry lets a row's height be read as the distance to the next top. Three rows of
    // 50 with gap 8 and ends 20 give tops 20, 78, 136 and 194, and a content height of 194 - 8 +
    // 20 = 206.
    tops_.assign(size_t(count) + 1, 0);
    int y = ends_;
    for (int i = 0; i < count; ++i) {
        tops_[size_t(i)] = y;
        y += (heightOf ? heightOf(i) : rowHeight_) + gap_;
    }
    tops_[size_t(count)] = y;
    contentHeight_ = count > 0 ? y - gap_ + ends_ : 0;
    layoutRows();
}

void RowList::setMargins(int side, int ends)
{
    side_ = side;
    ends_ = ends;
}

QWidget* RowList::rowAt(int index) const
{
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
}

void RowList::resizeEvent(QResizeEvent*) { layoutRows(); }

void RowList::wheelEvent(QWheelEvent* e)
{
    if (bar_->isHidden()) return e->ignore(); // nothing to scroll: the page around scrolls
    bar_->setValue(bar_->value() - e->angleDelta().y() / 2);
    e->accept();
}

void RowList::layoutRows()
{
    const int content = contentHeight_;
    const int barWidth = 8;
    const bool scrolls = content > height();
    bar_->setVisible(scrolls);
    bar_->setGeometry(width() - barWidth, 0, barWidth, height());
    // A shorter range can clamp the value and re-enter this method through valueChanged, so the
    // value is read after this and no walk over rows_ is under way yet.
    bar_->setRange(0, std::max(0, content - height()));
    bar_->setPageStep(height());
    viewport_->setGeometry(0, 0, width() - (scrolls ? barWidth : 0), height());

    const int top = bar_->value();
    // The rows that reach into the view, and a few more each side.
    const auto rowAtY = [this](int y) {
        // Finds the last row whose top is at or above y, so a gap counts towards the row before
        // it. With tops 20, 78 and 136, y = 100 gives 1 and y = 10 gives -1, which the caller
        // clamps.
        return int(std::upper_bound(tops_.begin(), tops_.begin() + count_, y) - tops_.begin()) - 1;
    };
    const int first = std::max(0, rowAtY(top) - kBuffer);
    const int last = std::min(count_ - 1, rowAtY(top + height()) + kBuffer);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            it->second->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    const int rowWidth = viewport_->width() - 2 * side_;
    for (int i = first; i <= last && make_; ++i) {
        // The lookup inserts a null entry for a row not yet built; the factory must then return a
        // widget, as it is used at once.
        QWidget*& w = rows_[i];
        if (!w) {
            w = make_(i);
            w->setParent(viewport_);
            w->show();
        }
        w->setGeometry(side_, tops_[size_t(i)] - top, rowWidth, tops_[size_t(i) + 1] - tops_[size_t(i)] - gap_);
    }
}

// ---- ListPanel

ListPanel::ListPanel(const QString& prefix, const QString& searchHint, const QString& emptyIcon, int rowHeight,
                     QWidget* parent, int searchWidth)
    : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* toolbar = new ListToolbar(prefix, searchHint, searchWidth);
    search_ = toolbar->search();
    count_ = toolbar->count();
    connect(toolbar, &ListToolbar::searchEdited, this, &ListPanel::searchEdited);
    connect(toolbar, &ListToolbar::refreshClicked, this, &ListPanel::refreshClicked);
    column_->addWidget(toolbar);

    rows_ = new RowList(rowHeight);
    states_ = new ListStates(prefix, rows_, emptyIcon, {AppTheme::kGreyText, false});
    connect(states_, &ListStates::retryClicked, this, &ListPanel::retryClicked);
    column_->addWidget(states_, 1);
}

// Slot 1 is just below the toolbar, so a second header would land above the first.
void ListPanel::setHeader(QWidget* header) { column_->insertWidget(1, header); }

void ListPanel::setCountText(const QString& text) { count_->setText(text); }

void ListPanel::showLoading() { states_->showLoading(); }

void ListPanel::showError(const QString& text) { states_->showError(text); }

void ListPanel::showRows(int count, RowList::Factory make, RowList::Height heightOf)
{
    rows_->reset(count, std::move(make), std::move(heightOf));
    states_->showContent();
}

void ListPanel::showEmpty(const QString& text) { states_->showEmpty(text); }
