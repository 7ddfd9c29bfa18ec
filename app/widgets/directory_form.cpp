/*
 * Builds a scrolling form for a named, addressed record, with a badge that fetches an identifier
 * asynchronously for new records. A subclass calls addRecordFields(), adds its own content to
 * column(), then calls finish(), which wraps the column in a scroll area and creates the buttons.
 * Whether the badge exists is what tells add mode from edit mode. When the badge's request ends,
 * its changed() signal runs the dialog's render(), which enables the main button once an
 * identifier is there.
 */
#include "widgets/directory_form.h"

#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Width of the form body in pixels; showEvent() widens the scroll area beyond it when a scroll bar
// is needed.
constexpr int kWidth = 520;

} // namespace

QLabel* badgeLabel(const QString& text, QRgb textColor, QRgb fill)
{
    auto* label = plainLabel(text);
    label->setFont(AppTheme::pixelFont(label->font(), 11, QFont::Medium));
    AppTheme::setColours(label, textColor, fill, AppTheme::Box{9, 2, 8});
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// ---- ReservedIdBadge

ReservedIdBadge::ReservedIdBadge(Reserve reserve, const QString& prefix, QWidget* parent)
    : QWidget(parent), reserve_(std::move(reserve))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    badge_ = badgeLabel(QStringLiteral("..."), AppTheme::Badge::identifier.text, AppTheme::Badge::identifier.fill);
    badge_->setObjectName(prefix + QStringLiteral("Uid"));
    row->addWidget(badge_);
    errorLabel_ = plainLabel();
    errorLabel_->setObjectName(prefix + QStringLiteral("UidError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(AppTheme::pixelFont(errorLabel_->font(), 12));
    AppTheme::setTextColour(errorLabel_, AppTheme::Badge::danger.text);
    row->addWidget(errorLabel_, 1);
    retry_ = dialogTextButton(QStringLiteral("Retry"), prefix + QStringLiteral("UidRetry"));
    // "this->" is needed: inside the constructor the plain name means the parameter, which has
    // already been moved from.
    connect(retry_, &QPushButton::clicked, this, [this] { this->reserve(); });
    row->addWidget(retry_);
    row->addStretch(0);
    render();
}

void ReservedIdBadge::reserve()
{
    // Does nothing once an identifier is held or while a request is running, so repeated calls
    // don't reserve a second one. After a failure value_ is still empty, which is what lets
    // "Retry" through.
    if (value_ || scope_.activeCount() > 0) return;
    error_.clear();
    // Drawn before the launch so that the old error and the "Retry" button disappear while the new
    // request runs.
    render();
    scope_.launch(run());
}

// Turns any exception into error_ text, so a failed request ends here as a normal result.
// changed() is emitted on success and on failure; listeners look at value() to tell which it was.
Task<void> ReservedIdBadge::run()
{
    try {
        value_ = co_await reserve_();
    } catch (...) {
        error_ = QStringLiteral("Could not reserve an identifier: ") + errorText(std::current_exception());
    }
    render();
    emit changed();
}

void ReservedIdBadge::render()
{
    badge_->setText(value_.value_or(QStringLiteral("...")));
    errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    retry_->setVisible(!error_.isEmpty());
}

// ---- DirectoryFormDialog

DirectoryFormDialog::DirectoryFormDialog(const QString& title, const QString& prefix, ReservedIdBadge::Reserve reserve,
                                         QWidget* parent)
    : FormDialog(title, 14, parent), prefix_(prefix)
{
    setObjectName(prefix + QStringLiteral("FormDialog"));
    body_ = new QWidget;
    body_->setFixedWidth(kWidth);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // An empty function means edit mode: badge_ stays null and isEdit() returns true. The test
    // must come before the move below.
    if (reserve) {
        badge_ = new ReservedIdBadge(std::move(reserve), prefix);
        connect(badge_, &ReservedIdBadge::changed, this, [this] { render(); });
    }
}

QLineEdit* DirectoryFormDialog::field(const QString& suffix, const QString& text)
{
    auto* edit = wholeLineEdit(text);
    edit->setObjectName(prefix_ + suffix);
    return edit;
}

// Must run before texts(), which reads these fields without a null check. The badge is placed
// first, so the identifier stands above the name.
void DirectoryFormDialog::addRecordFields(const QString& nameCaption, const Texts& initial)
{
    if (badge_) {
        column_->addWidget(badge_);
        column_->addSpacing(14);
        // The request starts while the form is still being built. Should changed() arrive before
        // finish(), render() copes, because it tests the buttons and the error label for null.
        badge_->reserve();
    }
    name_ = field(QStringLiteral("Name"), initial.name);
    address_ = field(QStringLiteral("Address"), initial.address);
    district_ = field(QStringLiteral("District"), initial.district);
    stateField_ = field(QStringLiteral("State"), initial.state);
    country_ = field(QStringLiteral("Country"), initial.country);
    phone_ = field(QStringLiteral("Phone"), initial.phone);
    email_ = field(QStringLiteral("Email"), initial.email);

    column_->addWidget(formField(nameCaption, name_));
    column_->addSpacing(12);
    column_->addWidget(formField(QStringLiteral("Address"), address_));
    column_->addSpacing(12);
    auto* place = new QHBoxLayout;
    place->setSpacing(12);
    place->addWidget(formField(QStringLiteral("District"), district_), 1);
    place->addWidget(formField(QStringLiteral("State"), stateField_), 1);
    place->addWidget(formField(QStringLiteral("Country"), country_), 1);
    column_->addLayout(place);
    column_->addSpacing(12);
    auto* contact = new QHBoxLayout;
    contact->setSpacing(12);
    contact->addWidget(formField(QStringLiteral("Phone"), phone_, Keyboard::Phone), 1);
    contact->addWidget(formField(QStringLiteral("Email"), email_, Keyboard::Email), 1);
    column_->addLayout(contact);
    column_->addSpacing(14);
}

// Call this last: the error label goes to the end of the column, below whatever the subclass has
// added. The label and the buttons must exist before the closing render(), which sets their first
// state, with the main button disabled in add mode until the identifier arrives.
void DirectoryFormDialog::finish(const QString& submitLabel)
{
    auto* error = formErrorLabel(false);
    error->setObjectName(prefix_ + QStringLiteral("FormError"));
    column_->addSpacing(8);
    column_->addWidget(error);
    setErrorLabel(error);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(prefix_ + QStringLiteral("Scroll"));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the body follow the height of the scroll area; its width is fixed by the constructor.
    scroll_->setWidgetResizable(true);
    setSeeThrough(scroll_);
    setThinScrollBars(scroll_);
    scroll_->setWidget(body_);
    body_->setAutoFillBackground(false); // setWidget turns it on
    content()->addWidget(scroll_);

    addActions(prefix_ + QStringLiteral("Cancel"), submitLabel, prefix_ + QStringLiteral("Submit"));
    render();
}

ValueMap DirectoryFormDialog::Texts::fields() const
{
    return ValueMap{{QStringLiteral("name"), name},         {QStringLiteral("address"), address},
                    {QStringLiteral("district"), district}, {QStringLiteral("state"), state},
                    {QStringLiteral("country"), country},   {QStringLiteral("phone"), phone},
                    {QStringLiteral("email"), email}};
}

DirectoryFormDialog::Texts DirectoryFormDialog::texts() const
{
    // The values are matched to the members of Texts by position, so this order must follow the
    // struct's declaration. Swapping two of them would still compile, as they are all strings.
    return {name_->text().trimmed(),  address_->text().trimmed(), district_->text().trimmed(),
            stateField_->text().trimmed(), country_->text().trimmed(), phone_->text().trimmed(),
            email_->text().trimmed()};
}

// None in edit mode, and in add mode until the request has succeeded.
std::optional<QString> DirectoryFormDialog::reservedId() const
{
    return badge_ ? badge_->value() : std::nullopt;
}

void DirectoryFormDialog::setError(const QString& text)
{
    // Goes through the same state the save flow uses, so the next render() keeps the text; an
    // empty one hides the label.
    state_.errorText = text;
    render();
}

void DirectoryFormDialog::render()
{
    // The base class applies the saving state first. The rule below then sets the button only
    // while no save is running, so it can't enable the button in the middle of a write.
    FormDialog::render();
    // No save before the reserved identifier has arrived.
    if (submit_ && !state_.saving) submit_->setEnabled(isEdit() || reservedId().has_value());
}

void DirectoryFormDialog::showEvent(QShowEvent* e)
{
    // As tall as the content, up to what the window leaves free; scrolls beyond that.
    if (scroll_) {
        // Example: a 900 px high window leaves 900 - 220 = 680, so content of 750 gets a height of
        // 680 and scrolls, and the width becomes 520 + 12 = 532. A 400 px window would leave 180,
        // which is raised to 200. The starting 560 counts only when there is neither a parent
        // window nor a screen.
        const int contentHeight = body_->sizeHint().height();
        int available = 560;
        if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) available = host->height() - 220;
        else if (screen()) available = screen()->availableGeometry().height() - 220;
        available = std::max(200, available);
        const bool scrolls = contentHeight > available;
        scroll_->setFixedHeight(std::min(contentHeight, available));
        scroll_->setFixedWidth(body_->width() + (scrolls ? 12 : 0));
    }
    // Comes last because the base class fits the dialog to its layout, which must already have the
    // new scroll area size.
    FormDialog::showEvent(e);
}
