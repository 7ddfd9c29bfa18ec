/*
 * Lays out one list entry as a bordered pane: icon tile, name with badges, detail lines, edit
 * button and switch. The constructor builds everything from the content it is given, and clicks go
 * straight to the two callbacks. The row keeps just the id and the switch, so setActive() is the
 * one way to change it afterwards; other changes need a new row.
 */
#include "widgets/directory_row.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/list_controls.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A label that cuts its text with an ellipsis to the width it gets.
class ElidingLabel : public QLabel {
public:
    // Leaves the label without text; the first resizeEvent() sets it, when the width is known.
    // full_ keeps the uncut text so that a wider label can show more again.
    explicit ElidingLabel(const QString& text) : full_(shownText(text))
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // The ignored width hint lets the layout shrink the label below its text. It also keeps
        // the cut text, set on every resize, from influencing the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(plainToolTip(text));
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

} // namespace

// Both callbacks are called without a test for empty, so pass real functions. The id is copied,
// not moved, because c.id is still needed for the object names below.
DirectoryRow::DirectoryRow(Content c, std::function<void()> onEdit, std::function<void(bool)> onTurn, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 10, parent), id_(c.id)
{
    using AppTheme::pixelFont;
    setBorder(QColor(AppTheme::kInputBorder), 1);
    setObjectName(c.prefix + QStringLiteral("Row_") + c.id);
    setFixedHeight(kHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);

    auto* tile = new ColorPane(QColor(AppTheme::Badge::identifier.fill), 10);
    tile->setFixedSize(44, 44);
    auto* tileBox = new QVBoxLayout(tile);
    tileBox->setContentsMargins(0, 0, 0, 0);
    tileBox->addWidget(Icons::label(c.icon, QColor(AppTheme::kSeed), 24), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = elidedTextLabel(c.name, 14, AppTheme::kDarkText, QFont::DemiBold);
    name->setObjectName(c.prefix + QStringLiteral("Name_") + c.id);
    first->addWidget(name);
    // Adding a badge to the layout makes it a child of the row, which then deletes it; a badge
    // can't be used for two rows.
    for (QLabel* badge : c.badges) first->addWidget(badge);
    first->addStretch(1);
    texts->addLayout(first);
    int shown = 0;
    for (const QString& line : c.lines) {
        if (line.isEmpty()) continue;
        // Counts the lines shown, not their place in the list: from "", "A", "B", "C" the label
        // for "B" is the eliding one, while "A" and "C" are plain.
        QLabel* label = ++shown == 2 ? new ElidingLabel(line) : plainLabel(line);
        label->setFont(pixelFont(font(), 12));
        AppTheme::setTextColour(label, AppTheme::kGreyText);
        texts->addWidget(label);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto* edit = new QToolButton;
    edit->setObjectName(c.prefix + QStringLiteral("Edit_") + c.id);
    edit->setIcon(Icons::icon(QStringLiteral("edit"), QColor(AppTheme::kGreyText), 18));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QToolButton::clicked, this, [onEdit] { onEdit(); });
    row->addWidget(edit);

    active_ = new ToggleSwitch(c.isActive, QColor(AppTheme::Badge::done.text));
    active_->setObjectName(c.prefix + QStringLiteral("Active_") + c.id);
    // Passes on the state asked for; the stored state comes back through setActive().
    connect(active_, &ToggleSwitch::turned, this, [onTurn](bool requested) { onTurn(requested); });
    row->addWidget(active_);
}

void DirectoryRow::setActive(bool on) { active_->setOn(on); }
