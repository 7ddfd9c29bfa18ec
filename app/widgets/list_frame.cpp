/*
 * Builds the frame around a list: a toolbar that turns typing and the refresh click into signals,
 * and a stack that shows one page at a time. Neither class loads or filters anything. The owner
 * listens to searchEdited, refreshClicked and retryClicked, does the work, and picks the page with
 * the show methods of ListStates. Child names are built from the prefix, so lists that are
 * searched for children together need different prefixes.
 */
#include "widgets/list_frame.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// ---- ListToolbar

ListToolbar::ListToolbar(const QString& prefix, const QString& searchHint, int searchWidth, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 0, parent)
{
    const QColor grey(AppTheme::kGreyText);
    setBottomLine(QColor(AppTheme::kInputBorder), 1);
    // This layout is installed on the toolbar, so widgets added to it or to the rows nested in it
    // become the toolbar's children and are deleted with it.
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(24, 12, 24, 12);
    rows_->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    rows_->addLayout(row);

    search_ = wholeLineEdit();
    search_->setObjectName(prefix + QStringLiteral("Search"));
    search_->setFixedWidth(searchWidth);
    search_->setFont(AppTheme::pixelFont(search_->font(), 13));
    search_->setPlaceholderText(searchHint);
    search_->addAction(Icons::icon(QStringLiteral("search"), grey, AppTheme::kInputIconPx), QLineEdit::LeadingPosition);
    // textChanged also fires when code sets or clears the text, so searchEdited is not limited to
    // the user's typing.
    connect(search_, &QLineEdit::textChanged, this, &ListToolbar::searchEdited);
    row->addWidget(search_);
    // A nested layout keeps a place for the screen's controls, with a tighter 8 px spacing, so
    // they can be added later and still stand between search and count.
    controls_ = new QHBoxLayout;
    controls_->setSpacing(8);
    row->addLayout(controls_);
    // The stretch takes the spare width and so pushes the count and the refresh button to the
    // right edge.
    row->addStretch(1);

    count_ = plainLabel();
    count_->setObjectName(prefix + QStringLiteral("Count"));
    count_->setFont(AppTheme::pixelFont(count_->font(), 12));
    AppTheme::setTextColour(count_, AppTheme::kGreyText);
    row->addWidget(count_);

    refresh_ = new QToolButton;
    refresh_->setObjectName(prefix + QStringLiteral("Refresh"));
    refresh_->setIcon(Icons::icon(QStringLiteral("refresh"), grey, 20));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setAutoRaise(true);
    refresh_->setCursor(Qt::PointingHandCursor);
    connect(refresh_, &QToolButton::clicked, this, &ListToolbar::refreshClicked);
    row->addWidget(refresh_);
}

// The toolbar takes ownership of the row and puts it below those added before, 12 px apart.
void ListToolbar::addRow(QWidget* row) { rows_->addWidget(row); }

// ---- ListStates

ListStates::ListStates(const QString& prefix, QWidget* content, const QString& emptyIcon, ErrorLook error,
                       QWidget* parent)
    : QStackedWidget(parent), content_(content)
{
    setObjectName(prefix + QStringLiteral("List"));

    loading_ = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading_);
    auto* ring = new ProgressRing(36, 3.5, QColor(AppTheme::kSeed));
    ring->setObjectName(prefix + QStringLiteral("Loading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    // A QStackedWidget shows the first page added to it, so the ring is visible until the owner
    // calls another show method.
    addWidget(loading_);

    // The stack becomes the parent of the caller's widget and deletes it along with itself.
    addWidget(content_);

    empty_ = new QWidget;
    auto* emptyBox = new QVBoxLayout(empty_);
    // Equal stretches above and below keep the icon and text in the middle of the height.
    emptyBox->addStretch(1);
    // Without an icon its 12 px gap is left out too, so the text alone is centred.
    if (!emptyIcon.isEmpty()) {
        emptyBox->addWidget(Icons::label(emptyIcon, QColor(AppTheme::kInputBorder), 48), 0, Qt::AlignHCenter);
        emptyBox->addSpacing(12);
    }
    emptyText_ = plainLabel();
    emptyText_->setObjectName(prefix + QStringLiteral("Empty"));
    emptyText_->setFont(AppTheme::pixelFont(emptyText_->font(), 14));
    AppTheme::setTextColour(emptyText_, AppTheme::kGreyText);
    emptyBox->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    addWidget(empty_);

    error_ = new QWidget;
    auto* errorBox = new QVBoxLayout(error_);
    errorBox->addStretch(1);
    errorText_ = plainLabel();
    errorText_->setObjectName(prefix + QStringLiteral("Error"));
    if (error.wrap) {
        errorText_->setWordWrap(true);
        errorText_->setAlignment(Qt::AlignCenter);
    }
    errorText_->setFont(AppTheme::pixelFont(errorText_->font(), 14));
    AppTheme::setTextColour(errorText_, error.colour);
    // A wrapping text takes the whole width, so that the layout gives it the height of its lines.
    errorBox->addWidget(errorText_, 0, error.wrap ? Qt::Alignment() : Qt::AlignHCenter);
    errorBox->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(prefix + QStringLiteral("Retry"));
    retry->setCursor(Qt::PointingHandCursor);
    // Retry only emits the signal: the error page stays until the owner calls showLoading or
    // another show method.
    connect(retry, &QPushButton::clicked, this, &ListStates::retryClicked);
    errorBox->addWidget(retry, 0, Qt::AlignHCenter);
    errorBox->addStretch(1);
    addWidget(error_);
}

void ListStates::showLoading() { setCurrentWidget(loading_); }

void ListStates::showContent() { setCurrentWidget(content_); }

// Replaces the text on every call, so the owner can word it for the case, such as no rows at all
// or no match for the search.
void ListStates::showEmpty(const QString& text)
{
    emptyText_->setText(shownText(text));
    setCurrentWidget(empty_);
}

void ListStates::showError(const QString& text)
{
    errorText_->setText(shownText(text));
    setCurrentWidget(error_);
}

// Names the page widgets, which have no name until then. The ring and the error label inside them
// keep their prefix names, so the names given here should differ from those.
void ListStates::setPageNames(const QString& loading, const QString& error)
{
    loading_->setObjectName(loading);
    error_->setObjectName(error);
}
