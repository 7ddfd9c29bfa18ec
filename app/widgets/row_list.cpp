#include "widgets/row_list.h"

#include "core/icons.h"
#include "core/theme.h"
#include "widgets/color_pane.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
constexpr int kMargin = 24;   // around the rows
constexpr int kBuffer = 2;    // rows built beyond each edge of the view
enum Page { Loading = 0, Error = 1, Rows = 2, Empty = 3 };
} // namespace

// ---- RowList

RowList::RowList(int rowHeight, int gap, QWidget* parent) : QWidget(parent), rowHeight_(rowHeight), gap_(gap)
{
    viewport_ = new QWidget(this);
    bar_ = new QScrollBar(Qt::Vertical, this);
    bar_->setSingleStep(rowHeight_ / 2);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { layoutRows(); });
}

void RowList::reset(int count, Factory make)
{
    for (auto& [index, w] : rows_) {
        w->hide();
        w->deleteLater();
    }
    rows_.clear();
    count_ = count;
    make_ = std::move(make);
    layoutRows();
}

QWidget* RowList::rowAt(int index) const
{
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
}

void RowList::resizeEvent(QResizeEvent*) { layoutRows(); }

void RowList::wheelEvent(QWheelEvent* e)
{
    bar_->setValue(bar_->value() - e->angleDelta().y() / 2);
    e->accept();
}

void RowList::layoutRows()
{
    const int pitch = rowHeight_ + gap_;
    const int content = count_ > 0 ? 2 * 20 + count_ * pitch - gap_ : 0;
    const int barWidth = 8;
    const bool scrolls = content > height();
    bar_->setVisible(scrolls);
    bar_->setGeometry(width() - barWidth, 0, barWidth, height());
    bar_->setRange(0, std::max(0, content - height()));
    bar_->setPageStep(height());
    viewport_->setGeometry(0, 0, width() - (scrolls ? barWidth : 0), height());

    const int top = bar_->value();
    const int first = std::max(0, (top - 20) / pitch - kBuffer);
    const int last = std::min(count_ - 1, (top + height() - 20) / pitch + kBuffer);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            it->second->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    const int rowWidth = viewport_->width() - 2 * kMargin;
    for (int i = first; i <= last && make_; ++i) {
        QWidget*& w = rows_[i];
        if (!w) {
            w = make_(i);
            w->setParent(viewport_);
            w->show();
        }
        w->setGeometry(kMargin, 20 + i * pitch - top, rowWidth, rowHeight_);
    }
}

// ---- ListPanel

ListPanel::ListPanel(const QString& prefix, const QString& searchHint, const QString& emptyIcon, int rowHeight,
                     QWidget* parent)
    : QWidget(parent)
{
    const QColor grey(AppTheme::kGreyText);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* bar = new ColorPane(QColor(AppTheme::kWhite));
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);
    search_ = new QLineEdit;
    search_->setObjectName(prefix + QStringLiteral("Search"));
    search_->setFixedWidth(300);
    search_->setFont(AppTheme::pixelFont(search_->font(), 13));
    search_->setPlaceholderText(searchHint);
    search_->addAction(Icons::icon(QStringLiteral("search"), grey, AppTheme::kInputIconPx), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, &ListPanel::searchEdited);
    row->addWidget(search_);
    row->addStretch(1);
    count_ = new QLabel;
    count_->setObjectName(prefix + QStringLiteral("Count"));
    count_->setFont(AppTheme::pixelFont(count_->font(), 12));
    AppTheme::setTextColour(count_, AppTheme::kGreyText);
    row->addWidget(count_);
    auto* refresh = new QToolButton;
    refresh->setObjectName(prefix + QStringLiteral("Refresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), grey, 20));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, &ListPanel::refreshClicked);
    row->addWidget(refresh);
    column_->addWidget(bar);

    stack_ = new QStackedWidget;
    stack_->setObjectName(prefix + QStringLiteral("List"));

    auto* loading = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(36, 3.5, QColor(AppTheme::kSeed));
    ring->setObjectName(prefix + QStringLiteral("Loading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    auto* error = new QWidget;
    auto* errorBox = new QVBoxLayout(error);
    errorBox->addStretch(1);
    errorText_ = new QLabel;
    errorText_->setObjectName(prefix + QStringLiteral("Error"));
    errorText_->setFont(AppTheme::pixelFont(errorText_->font(), 14));
    AppTheme::setTextColour(errorText_, AppTheme::kGreyText);
    errorBox->addWidget(errorText_, 0, Qt::AlignHCenter);
    errorBox->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(prefix + QStringLiteral("Retry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &ListPanel::retryClicked);
    errorBox->addWidget(retry, 0, Qt::AlignHCenter);
    errorBox->addStretch(1);
    stack_->addWidget(error);

    rows_ = new RowList(rowHeight);
    stack_->addWidget(rows_);

    auto* empty = new QWidget;
    auto* emptyBox = new QVBoxLayout(empty);
    emptyBox->addStretch(1);
    emptyBox->addWidget(Icons::label(emptyIcon, QColor(AppTheme::kInputBorder), 48), 0, Qt::AlignHCenter);
    emptyBox->addSpacing(12);
    emptyText_ = new QLabel;
    emptyText_->setObjectName(prefix + QStringLiteral("Empty"));
    emptyText_->setFont(AppTheme::pixelFont(emptyText_->font(), 14));
    AppTheme::setTextColour(emptyText_, AppTheme::kGreyText);
    emptyBox->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    stack_->addWidget(empty);
    column_->addWidget(stack_, 1);
}

void ListPanel::setHeader(QWidget* header) { column_->insertWidget(1, header); }

void ListPanel::setCountText(const QString& text) { count_->setText(text); }

void ListPanel::showLoading() { stack_->setCurrentIndex(Loading); }

void ListPanel::showError(const QString& text)
{
    errorText_->setText(text);
    stack_->setCurrentIndex(Error);
}

void ListPanel::showRows(int count, RowList::Factory make)
{
    rows_->reset(count, std::move(make));
    stack_->setCurrentIndex(Rows);
}

void ListPanel::showEmpty(const QString& text)
{
    emptyText_->setText(text);
    stack_->setCurrentIndex(Empty);
}
