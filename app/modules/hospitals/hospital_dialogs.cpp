/*
 * Builds the form that adds a hospital or edits an existing one; whether a hospital was passed in
 * decides the title, the reserved identifier and the kind of save. The facilities live in a list
 * of strings, and the chips are redrawn from that list after each change, so the list and not the
 * widgets is what gets saved. Submitting checks the name, then sends either a map of changed
 * fields or a whole new record through the controller.
 */
#include "modules/hospitals/hospital_dialogs.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/hospitals/hospitals_controller.h"
#include "widgets/flow_layout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap hospitalUpdate(const DirectoryFormDialog::Texts& t, bool emergency, bool ambulance, const QStringList& facilities)
{
    ValueList list;
    // Order and repeated texts are kept as they stand in the form. The field is written even when
    // the list is empty, so the map also expresses that the last facility was removed.
    for (const QString& f : facilities) list.emplace_back(f);
    ValueMap m = t.fields();
    m.append(QStringLiteral("hasEmergency"), emergency);
    m.append(QStringLiteral("hasAmbulance"), ambulance);
    m.append(QStringLiteral("facilities"), std::move(list));
    return m;
}

} // namespace

HospitalFormDialog::HospitalFormDialog(HospitalsController* controller, std::optional<HospitalModel> hospital,
                                       QWidget* parent)
    : DirectoryFormDialog(hospital ? QStringLiteral("Edit ") + hospital->name : QStringLiteral("Add hospital"),
                          QStringLiteral("hospital"),
                          hospital ? ReservedIdBadge::Reserve{}
                                   : ReservedIdBadge::Reserve{[controller] { return controller->generateNextCustomUID(); }},
                          parent),
      controller_(controller), hospital_(std::move(hospital))
{
    // Reads the member, because the parameter has been moved from by now. The base class is
    // initialised before the members, so the title could still use the parameter. An edit passes
    // an empty Reserve, and only a new hospital asks for the next identifier.
    if (hospital_) facilities_ = hospital_->facilities;
    addRecordFields(QStringLiteral("Hospital name"), Texts::of(hospital_));

    emergency_ = new QCheckBox(QStringLiteral("Has 24x7 emergency"));
    emergency_->setObjectName(QStringLiteral("hospitalEmergency"));
    emergency_->setChecked(hospital_ && hospital_->hasEmergency);
    column()->addWidget(emergency_, 0, Qt::AlignLeft);
    ambulance_ = new QCheckBox(QStringLiteral("Has own ambulance service"));
    ambulance_->setObjectName(QStringLiteral("hospitalAmbulance"));
    ambulance_->setChecked(hospital_ && hospital_->hasAmbulance);
    column()->addWidget(ambulance_, 0, Qt::AlignLeft);
    column()->addSpacing(16);

    column()->addWidget(sectionTitle(QStringLiteral("Facilities")));
    column()->addSpacing(8);
    chipsBox_ = new QWidget;
    chips_ = new FlowLayout(chipsBox_, 6, 6);
    column()->addWidget(chipsBox_);
    column()->addSpacing(8);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    facilityInput_ = wholeLineEdit();
    facilityInput_->setObjectName(QStringLiteral("facilityInput"));
    facilityInput_->setPlaceholderText(QStringLiteral("e.g. ICU, Cardiology, Maternity"));
    connect(facilityInput_, &QLineEdit::returnPressed, this, [this] { addFacility(); });
    entry->addWidget(facilityInput_, 1);
    auto* add = dialogTextButton(QStringLiteral("Add"), QStringLiteral("facilityAdd"));
    connect(add, &QPushButton::clicked, this, [this] { addFacility(); });
    entry->addWidget(add);
    column()->addLayout(entry);

    rebuildChips();
    finish(hospital_ ? QStringLiteral("Save") : QStringLiteral("Add hospital"));
}

void HospitalFormDialog::addFacility()
{
    // Surrounding blanks are dropped and a blank entry changes nothing, which lets submit call
    // this without checking the box first. A text already in the list is added again.
    const QString text = facilityInput_->text().trimmed();
    if (text.isEmpty()) return;
    facilities_.append(text);
    facilityInput_->clear();
    rebuildChips();
}

void HospitalFormDialog::removeFacility(const QString& text)
{
    // Removes one entry per click, even when the same text was added twice.
    facilities_.removeOne(text);
    rebuildChips();
}

void HospitalFormDialog::rebuildChips()
{
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget may hold the very button whose click led here, so it is hidden at once and deleted
    // only when control is back in the event loop.
    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < facilities_.size(); ++i) {
        // A copy for the click handler below, which must not refer into a list that changes with
        // each removal. The numbers in the object names start at 0 again on each rebuild.
        const QString text = facilities_[i];
        auto* chip = new QWidget;
        chip->setObjectName(QStringLiteral("facilityChip_") + QString::number(i));
        AppTheme::setFill(chip, AppTheme::Badge::identifier.fill, 12);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(2);
        auto* label = plainLabel(text);
        label->setFont(AppTheme::pixelFont(label->font(), 12));
        AppTheme::setTextColour(label, AppTheme::kSeed);
        row->addWidget(label);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("facilityRemove_") + QString::number(i));
        remove->setIcon(Icons::icon(QStringLiteral("close"), QColor(AppTheme::kSeed), 14));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setToolTip(QStringLiteral("Remove"));
        connect(remove, &QToolButton::clicked, this, [this, text] { removeFacility(text); });
        row->addWidget(remove);
        chips_->addWidget(chip);
    }
    chipsBox_->setVisible(!facilities_.isEmpty());
}

void HospitalFormDialog::submit()
{
    // Runs before the name check, so a text typed but not yet added becomes a chip even when the
    // form is then refused.
    addFacility(); // text left in the box counts as added
    const Texts t = texts();
    if (t.name.isEmpty()) {
        setError(QStringLiteral("Hospital name is required."));
        return;
    }
    if (hospital_) {
        saveThenClose(*controller_, controller_->updateHospital(hospital_->id, hospitalUpdate(t, emergency_->isChecked(),
                                                                                     ambulance_->isChecked(), facilities_)),
                      QStringLiteral("Updated"), QStringLiteral("Hospital updated."));
        return;
    }
    const std::optional<QString> uid = reservedId();
    if (!uid) return; // the button waits for it
    HospitalModel h;
    h.customUID = *uid;
    // Copies the form's texts into the record, while the identifier comes from the reservation. A
    // new hospital starts active whatever was entered.
    t.copyTo(h);
    h.facilities = facilities_;
    h.hasEmergency = emergency_->isChecked();
    h.hasAmbulance = ambulance_->isChecked();
    h.isActive = true;
    saveThenClose(*controller_, controller_->createHospital(std::move(h)), QStringLiteral("Added"),
                  QStringLiteral("Hospital added."));
}
