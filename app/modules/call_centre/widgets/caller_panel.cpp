/*
 * Edits the caller, patient, service and notes fields of the controller's open draft. Typed text
 * goes through setField to the controller's updateDraft, where _withField builds the changed
 * booking by way of its record map. The change comes back through the currentDraft listener, which
 * refills the inputs only when a different booking id appears, so typing is not disturbed. While
 * the inputs are being filled, filling_ stops their change signals from being taken for edits. The
 * duplicate warning and the service choices hold no state of their own and are rebuilt from the
 * controller's observables.
 */
#include "modules/call_centre/widgets/caller_panel.h"

#include "core/number_input.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/panel_kit.h"
#include "widgets/list_controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

using namespace CallCentreKit;
using namespace AppTheme;

namespace {

// Puts a small label above an input and sets the input's font to 12 px, so a font given to it
// earlier keeps its family but not its size. The returned widget becomes the input's parent
// through the layout.
QWidget* field(const QString& label, QWidget* input)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(text(label, kGreyText, 11));
    input->setFont(AppTheme::pixelFont(input->font(), 12));
    l->addWidget(input);
    return w;
}

QLineEdit* line(const QString& name, const QString& hint = {})
{
    auto* e = wholeLineEdit();
    AppTheme::setInputIconSize(e, AppTheme::kNoInputIconPx);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    AppTheme::setPadding(e, 6, 8);
    return e;
}

// Reads the text shown for a record key. No booking, an unknown key and an unset optional all give
// an empty string, so the difference between unset and cleared is lost here; _withField looks at
// the optionals themselves to keep it.
QString valueOf(const std::optional<CallBookingModel>& b, const QString& key)
{
    if (!b) return {};
    if (key == u"callerName") return b->callerName;
    if (key == u"callerPhone") return b->callerPhone;
    if (key == u"patientName") return b->patientName;
    if (key == u"patientPhone") return b->patientPhone.value_or(QString());
    if (key == u"patientAge") return b->patientAge.value_or(QString());
    if (key == u"medicalNotes") return b->medicalNotes.value_or(QString());
    if (key == u"pickupLandmark") return b->pickupLandmark.value_or(QString());
    return {};
}

} // namespace

// Returns a copy of the booking with some fields replaced, addressed by their record keys, which
// lets one function serve the text inputs, combo boxes and priority chips. The booking goes
// through its map and back, and the id is handed over separately. Any field that toMap and fromMap
// do not carry would be lost on each edit.
CallBookingModel CallerPanel::_withField(const CallBookingModel& booking, const QList<QPair<QString, QString>>& fields)
{
    ValueMap map = booking.toMap();
    // The record map leaves empty optional texts out; a text the operator cleared stays cleared.
    const std::pair<QString, const std::optional<QString>*> emptiable[] = {
        {QStringLiteral("patientPhone"), &booking.patientPhone},
        {QStringLiteral("patientAge"), &booking.patientAge},
        {QStringLiteral("patientGender"), &booking.patientGender},
        {QStringLiteral("medicalNotes"), &booking.medicalNotes},
        {QStringLiteral("pickupAddress"), &booking.pickupAddress},
        {QStringLiteral("pickupLandmark"), &booking.pickupLandmark},
        {QStringLiteral("destinationAddress"), &booking.destinationAddress},
        {QStringLiteral("destinationLandmark"), &booking.destinationLandmark},
    };
    // Unset optionals are skipped and stay out of the map; only those holding an empty text are
    // put back. With patientPhone cleared and patientAge never set, a priority change returns
    // patientPhone as "" and leaves patientAge absent.
    for (const auto& [key, field] : emptiable)
        if (*field && (*field)->isEmpty()) map.set(key, QString());
    // Applied last so that the new values win: if patientAge had been cleared and "42" is typed,
    // the loop above sets "" and this one replaces it with "42".
    for (const auto& [key, value] : fields) map.set(key, Value(value));
    return CallBookingModel::fromMap(map, booking.id);
}

// Creates the inputs, lays them out, connects them, fills them from the open draft and only then
// listens for draft changes. The inputs come first because both the layout and the connections use
// them.
CallerPanel::CallerPanel(CallCentreController* controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("callerPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* l = nullptr;
    outer->addWidget(card(this, 12, 16, 10, &l));
    outer->addStretch();

    callerName_ = line(QStringLiteral("callerName"));
    callerPhone_ = line(QStringLiteral("callerPhone"));
    // Admits digits, spaces, plus and hyphen. The pattern also matches an empty text, so the
    // number can be deleted completely.
    callerPhone_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 +\\-]*")), callerPhone_));
    callerPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    patientName_ = line(QStringLiteral("patientName"));
    patientPhone_ = line(QStringLiteral("patientPhone"));
    patientPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    patientAge_ = line(QStringLiteral("patientAge"));
    patientAge_->setValidator(new NumberKeys(QStringLiteral("0-9"), patientAge_));
    patientAge_->setInputMethodHints(Qt::ImhDigitsOnly);
    patientAge_->setFixedWidth(80);
    medicalNotes_ = new QPlainTextEdit;
    medicalNotes_->setObjectName(QStringLiteral("medicalNotes"));
    medicalNotes_->setPlaceholderText(QStringLiteral("Enter what the caller reported. Do not diagnose."));
    medicalNotes_->setFixedHeight(72);
    pickupLandmark_ = line(QStringLiteral("pickupLandmark"), QStringLiteral("e.g. \"Opposite bus stand, near temple\""));

    l->addWidget(caption(QStringLiteral("CALLER")));
    l->addWidget(field(QStringLiteral("Caller name"), callerName_));
    l->addWidget(field(QStringLiteral("Callback phone"), callerPhone_));

    // Duplicate-call warning under the callback phone.
    auto* warning = new ReactiveBox([this](QVBoxLayout* box) {
        // Without a duplicate the builder adds nothing, so the warning disappears when the
        // observable is cleared.
        const auto& dup = controller_->duplicateBooking();
        if (!dup) return;
        QHBoxLayout* row = nullptr;
        QFrame* f = tintedBox(QStringLiteral("duplicateWarning"), kWarningFill, kWarningFill, 8, &row);
        row->addWidget(icon(QStringLiteral("warning_amber"), kWarning, 16), 0, Qt::AlignTop);
        QLabel* t = text(QStringLiteral("An active booking (") + dup->displayReference()
                             + QStringLiteral(") exists for this number. Confirm this is a different patient."),
                         kWarning, 11);
        t->setObjectName(QStringLiteral("duplicateWarningText"));
        t->setWordWrap(true);
        row->addWidget(t, 1);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("dismissDuplicate"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        AppTheme::setColours(close, kWarning, AppTheme::kTransparent);
        // The controller is the connection's context and the lambda holds its own copy of the
        // pointer, so dismissing does not reach through the panel.
        QObject::connect(close, &QToolButton::clicked, controller_, [c = controller_] { c->dismissDuplicateWarning(); });
        row->addWidget(close, 0, Qt::AlignTop);
        box->addWidget(f);
    });
    warning->on(controller_->duplicateBooking);
    l->addWidget(warning);

    l->addSpacing(6);
    l->addWidget(caption(QStringLiteral("PATIENT")));
    l->addWidget(field(QStringLiteral("Patient name"), patientName_));
    auto* phoneAge = new QHBoxLayout;
    phoneAge->setSpacing(8);
    phoneAge->addWidget(field(QStringLiteral("Patient phone (optional)"), patientPhone_), 1);
    phoneAge->addWidget(field(QStringLiteral("Age"), patientAge_));
    l->addLayout(phoneAge);

    l->addSpacing(6);
    l->addWidget(caption(QStringLiteral("SERVICE")));
    auto* choices = new ReactiveBox([this](QVBoxLayout* box) {
        // With no open draft the whole service section below its caption stays empty.
        const auto& open = controller_->currentDraft();
        if (!open) return;
        box->setSpacing(10);
        const auto combo = [&](const QString& name, const QString& label, const QStringList& keys, bool capitalize,
                               const QString& current, const QString& storedKey) {
            auto* c = new QComboBox;
            c->setObjectName(name);
            for (const QString& k : keys) c->addItem(capitalize ? capitalizeFirst(k) : k, k);
            // Looks for the stored key in the item data, not for the label, which may be
            // capitalised and differ from it.
            int index = c->findData(current);
            // With four known keys and a stored value outside them, findData gives -1, the value
            // is appended as the fifth item and index becomes 4. Without this the combo would look
            // unset although the booking has a value.
            if (index < 0 && !current.isEmpty()) {
                // A value another client stored: shown as it is, at the end.
                c->addItem(shownText(current), current);
                index = c->count() - 1;
            }
            // An empty stored value leaves the index at -1, so the combo shows no selection
            // instead of suggesting its first entry.
            c->setCurrentIndex(index);
            // Qt emits activated only for a choice made by the user, so setting the index while
            // building does not write to the draft.
            QObject::connect(c, &QComboBox::activated, this, [this, c, storedKey](int i) {
                const QString key = c->itemData(i).toString();
                if (key.isEmpty()) return;
                controller_->updateDraft([&](const CallBookingModel& b) { return _withField(b, {{storedKey, key}}); });
            });
            box->addWidget(field(label, c));
        };
        combo(QStringLiteral("serviceType"), QStringLiteral("Service type"), controller_->serviceTypes, true, open->serviceType,
              QStringLiteral("serviceType"));
        combo(QStringLiteral("ambulanceCategory"), QStringLiteral("Ambulance category"), controller_->ambulanceCategories, false,
              open->ambulanceCategory, QStringLiteral("ambulanceCategory"));

        auto* prio = new QWidget;
        auto* pl = new QVBoxLayout(prio);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(4);
        pl->addWidget(text(QStringLiteral("Priority"), kGreyText, 11));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        for (const QString& key : {QStringLiteral("routine"), QStringLiteral("urgent"), QStringLiteral("critical")}) {
            // Only the selected chip is coloured: red tones for critical, warning tones for urgent
            // and the seed colour for routine. Its border takes the text colour.
            const bool selected = open->priority == key;
            QRgb fg = kGreyText, bg = kPageBackground, border = kInputBorder;
            if (selected) {
                fg = key == u"critical" ? kDanger : key == u"urgent" ? kWarning : kSeed;
                bg = key == u"critical" ? kDangerFill : key == u"urgent" ? kWarningFill : kIndigoFill;
                border = fg;
            }
            auto* b = new QPushButton(capitalizeFirst(key));
            b->setObjectName(QStringLiteral("priority_") + key);
            b->setCheckable(true);
            b->setChecked(selected);
            b->setCursor(Qt::PointingHandCursor);
            AppTheme::setColours(b, fg, bg, AppTheme::Box{14, 4, 12, border});
            b->setFont(AppTheme::pixelFont(b->font(), 12, selected ? QFont::Medium : QFont::Normal));
            // The click changes only the draft. That change rebuilds this box, and the new chips
            // take their highlight from the stored priority.
            QObject::connect(b, &QPushButton::clicked, this, [this, key] {
                controller_->updateDraft([&](const CallBookingModel& bk) { return _withField(bk, {{QStringLiteral("priority"), key}}); });
            });
            chips->addWidget(b);
        }
        chips->addStretch();
        pl->addLayout(chips);
        box->addWidget(prio);
    });
    // Any change of the draft rebuilds these controls, a typed letter included, so nothing may be
    // kept in the widgets between builds.
    choices->on(controller_->currentDraft);
    l->addWidget(choices);

    l->addSpacing(6);
    l->addWidget(caption(QStringLiteral("NOTES")));
    l->addWidget(field(QStringLiteral("Medical requirements (caller-reported)"), medicalNotes_));
    l->addWidget(field(QStringLiteral("Pickup landmark (optional)"), pickupLandmark_));

    // Connects one line edit to one record key. The key is captured by value, since the connection
    // outlives this call.
    const auto bind = [this](QLineEdit* e, const QString& key) {
        connect(e, &QLineEdit::textChanged, this, [this, key](const QString& t) {
            if (!filling_) setField(key, t);
        });
    };
    bind(callerName_, QStringLiteral("callerName"));
    bind(callerPhone_, QStringLiteral("callerPhone"));
    bind(patientName_, QStringLiteral("patientName"));
    bind(patientPhone_, QStringLiteral("patientPhone"));
    bind(patientAge_, QStringLiteral("patientAge"));
    connect(medicalNotes_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_) setField(QStringLiteral("medicalNotes"), medicalNotes_->toPlainText());
    });
    // The landmark has its own controller method, so it is connected separately; passing it
    // through bind would bypass that method.
    connect(pickupLandmark_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!filling_) controller_->setPickupLandmark(t);
    });

    const auto& open = controller_->currentDraft();
    // Recorded before the listener is attached, so the first edit of this same booking is not
    // mistaken for a newly opened one.
    lastDraftId_ = open ? std::optional<QString>(open->id) : std::nullopt;
    _refreshControllers();
    controller_->currentDraft.listen(this, [this](const auto&) { onDraftChanged(); });
    ReactiveBox::bindAll(this, controller_);
}

// Runs on each change of a bound text. The draft is updated first, so it already holds the new
// number when the duplicate check starts.
void CallerPanel::setField(const QString& key, const QString& value)
{
    controller_->updateDraft([&](const CallBookingModel& b) { return _withField(b, {{key, value}}); });
    if (key == u"callerPhone") controller_->checkDuplicate(value);
}

// Refills the inputs only when the booking's identity changes. Each keystroke also ends up here,
// and setting the text again would move the cursor. The optional separates no draft (no value)
// from an unsaved one (an empty id), so opening a new booking from the empty state counts as a
// change, as does the id gained on saving. Text that other code changes under the same id does not
// reach the inputs.
void CallerPanel::onDraftChanged()
{
    const auto& open = controller_->currentDraft();
    const std::optional<QString> id = open ? std::optional<QString>(open->id) : std::nullopt;
    if (id == lastDraftId_) return;
    lastDraftId_ = id;
    _refreshControllers();
}

// Copies the draft's texts into the inputs, or empties them when no draft is open. setText emits
// textChanged just as typing does, so without the flag each line would write to the draft, and the
// phone line would also start a duplicate check. The signals are handled during the calls, so the
// flag can be lowered right after the last one.
void CallerPanel::_refreshControllers()
{
    const auto& open = controller_->currentDraft();
    filling_ = true;
    callerName_->setText(valueOf(open, QStringLiteral("callerName")));
    callerPhone_->setText(valueOf(open, QStringLiteral("callerPhone")));
    patientName_->setText(valueOf(open, QStringLiteral("patientName")));
    patientPhone_->setText(valueOf(open, QStringLiteral("patientPhone")));
    patientAge_->setText(valueOf(open, QStringLiteral("patientAge")));
    setEditorText(medicalNotes_, valueOf(open, QStringLiteral("medicalNotes")));
    pickupLandmark_->setText(valueOf(open, QStringLiteral("pickupLandmark")));
    filling_ = false;
}
