/*
 * Builds the form that adds or edits a laboratory: the common directory fields, home collection,
 * an optional hospital link and the test catalogue. The chosen link lives in hospitalId_ and not
 * in the combo box, which is rebuilt whenever the controller's hospital options or their loading
 * flag change. The catalogue lives in the row widgets themselves and is read from them on submit.
 * submit() checks the name, then the tests, and then either updates the record with a map of
 * fields or creates a new LabModel under the reserved identifier.
 */
#include "modules/labs/lab_dialogs.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/labs/labs_controller.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap labUpdate(const DirectoryFormDialog::Texts& t, bool home, const Catalogue& c,
                   const std::optional<QString>& hospitalId, const std::optional<QString>& hospitalName)
{
    ValueMap m = t.fields();
    m.append(QStringLiteral("hasHomeCollection"), home);
    m.append(QStringLiteral("testPackages"), LabModel::packagesValue(c.tests));
    m.append(QStringLiteral("testPrices"), LabModel::pricesValue(c.prices));
    // The link fields are put in even when they are empty, so that choosing "Not linked" is part
    // of the update.
    m.append(QStringLiteral("hospitalId"), hospitalId);
    m.append(QStringLiteral("hospitalName"), hospitalName);
    return m;
}

QString optionText(const ValueMap& option, const char* key)
{
    // A null value reads as empty text, so an option without a name or identifier can still be
    // listed.
    const Value& v = option.get(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.text();
}

} // namespace

QString LabFormDialog::notFoundLabel(const LabModel& lab)
{
    // The stored name is preferred, and the id stands in when the name is missing or empty. A link
    // to "h7" without a name shows as "h7 (not found)".
    const QString shown = lab.hospitalName && !lab.hospitalName->isEmpty() ? *lab.hospitalName : lab.hospitalId.value_or(QString());
    return shown + QStringLiteral(" (not found)");
}

LabFormDialog::LabFormDialog(LabsController* controller, std::optional<LabModel> lab, QWidget* parent)
    : DirectoryFormDialog(lab ? QStringLiteral("Edit ") + lab->name : QStringLiteral("Add lab"), QStringLiteral("lab"),
                          lab ? ReservedIdBadge::Reserve{}
                              : ReservedIdBadge::Reserve{[controller] { return controller->generateNextCustomUID(); }},
                          parent),
      controller_(controller), lab_(std::move(lab))
{
    // An empty stored id counts as no link. Together with the combo box handler this keeps
    // hospitalId_ either absent or non-empty, which the code below relies on.
    if (lab_ && lab_->hospitalId && !lab_->hospitalId->isEmpty()) hospitalId_ = lab_->hospitalId;
    addRecordFields(QStringLiteral("Lab name"), Texts::of(lab_));

    homeCollection_ = new QCheckBox(QStringLiteral("Offers home sample collection"));
    homeCollection_->setObjectName(QStringLiteral("labHomeCollection"));
    homeCollection_->setChecked(lab_ && lab_->hasHomeCollection);
    column()->addWidget(homeCollection_, 0, Qt::AlignLeft);
    column()->addSpacing(16);

    column()->addWidget(sectionTitle(QStringLiteral("Linked hospital (optional)")));
    column()->addSpacing(8);
    // The order of the pages matters: rebuildHospitalPicker() selects them by index, 0 for the
    // loading ring and 1 for the combo box.
    picker_ = new QStackedWidget;
    auto* ring = new ProgressRing(18, 2, QColor(AppTheme::kSeed));
    ring->setObjectName(QStringLiteral("labHospitalLoading"));
    auto* ringBox = new QWidget;
    auto* ringRow = new QHBoxLayout(ringBox);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(ring);
    ringRow->addStretch(1);
    picker_->addWidget(ringBox);
    hospital_ = new QComboBox;
    hospital_->setObjectName(QStringLiteral("labHospital"));
    // The width follows a minimum of 20 characters and not the longest entry, so a long hospital
    // name does not widen the dialog.
    hospital_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    hospital_->setMinimumContentsLength(20);
    // activated is sent for a choice by the user and not for changes made in code. Clearing and
    // refilling the box therefore leaves hospitalId_ as it was.
    connect(hospital_, &QComboBox::activated, this, [this](int index) {
        const QString id = hospital_->itemData(index).toString();
        hospitalId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    picker_->addWidget(hospital_);
    // Both pages get the height of the combo box, so the form below does not jump when loading
    // ends.
    picker_->setFixedHeight(hospital_->sizeHint().height());
    column()->addWidget(picker_);
    column()->addSpacing(16);

    column()->addWidget(sectionTitle(QStringLiteral("Test catalog")));
    column()->addSpacing(8);
    testsBox_ = new QVBoxLayout;
    testsBox_->setSpacing(6);
    column()->addLayout(testsBox_);
    // There is always at least one row, since catalogueRowsOf() returns an empty one for a new lab
    // or a lab without tests.
    for (const CatalogueRow& row : catalogueRowsOf(lab_ ? &*lab_ : nullptr)) addTestRow(row);
    auto* addTest = dialogTextButton(QStringLiteral("Add test"), QStringLiteral("labAddTest"));
    addTest->setIcon(Icons::icon(QStringLiteral("add"), QColor(AppTheme::kSeed), 16));
    connect(addTest, &QPushButton::clicked, this, [this] { addTestRow({}); });
    column()->addSpacing(4);
    column()->addWidget(addTest, 0, Qt::AlignLeft);

    controller_->hospitalOptions.listen(this, [this](const QList<ValueMap>&) { rebuildHospitalPicker(); });
    controller_->isLoadingHospitals.listen(this, [this](bool) { rebuildHospitalPicker(); });
    // The options may be there before the dialog opens, so the picker is also built once directly.
    rebuildHospitalPicker();
    finish(lab_ ? QStringLiteral("Save") : QStringLiteral("Add lab"));
}

void LabFormDialog::rebuildHospitalPicker()
{
    const QList<ValueMap>& options = controller_->hospitalOptions();
    // The ring shows only while there is nothing to choose from. During a later reload the old
    // options stay usable.
    if (controller_->isLoadingHospitals() && options.isEmpty()) {
        picker_->setCurrentIndex(0);
        return;
    }
    hospital_->clear();
    // The entry carries an empty id, which the activated handler turns into no link.
    hospital_->addItem(QStringLiteral("— Not linked —"), QString());
    bool found = false;
    for (const ValueMap& o : options) {
        const QString id = optionText(o, "id");
        hospital_->addItem(shownText(optionText(o, "name") + QStringLiteral(" (") + optionText(o, "customUID") + u')'), id);
        // Records whether the current link is among the options. If it is not, the code below adds
        // an entry for it.
        found = found || (hospitalId_ && id == *hospitalId_);
    }
    if (hospitalId_ && !found) {
        // A link to a hospital the directory no longer has: shown, kept, saved unchanged.
        LabModel shown = lab_ ? *lab_ : LabModel{};
        shown.hospitalId = hospitalId_;
        hospital_->insertItem(1, shownText(notFoundLabel(shown)), *hospitalId_);
    }
    // findData() gives -1 for an id it does not find, and max() turns that into entry 0 so that an
    // entry is always selected.
    hospital_->setCurrentIndex(hospitalId_ ? std::max(0, hospital_->findData(*hospitalId_)) : 0);
    picker_->setCurrentIndex(1);
}

// Appends one row to the form and its widgets to tests_. The layout and tests_ are kept in the
// same order, which lets errors be matched to rows by index.
void LabFormDialog::addTestRow(const CatalogueRow& row)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* name = wholeLineEdit(row.name);
    name->setPlaceholderText(QStringLiteral("Test name"));
    auto* price = wholeLineEdit(row.price);
    price->setPlaceholderText(QStringLiteral("Price ₹"));
    price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* remove = new QToolButton;
    remove->setIcon(Icons::icon(QStringLiteral("remove_circle_outline"), QColor(AppTheme::Badge::danger.text), 20));
    remove->setToolTip(QStringLiteral("Remove test"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    // The callback holds the row's box and not its index, because indexes shift when an earlier
    // row is removed.
    connect(remove, &QToolButton::clicked, this, [this, box] { removeTestRow(box); });
    line->addWidget(name, 3);
    line->addWidget(price, 1);
    line->addWidget(remove);
    col->addLayout(line);
    auto* error = plainLabel();
    error->setFont(AppTheme::pixelFont(error->font(), 11));
    AppTheme::setTextColour(error, AppTheme::Badge::danger.text);
    // A hidden label takes no room in the layout, so rows stay compact until submit() has an error
    // to show.
    error->hide();
    col->addWidget(error);
    testsBox_->addWidget(box);
    tests_.push_back({box, name, price, remove, error});
    renumberRows();
}

void LabFormDialog::removeTestRow(QWidget* box)
{
    // The last row stays, so the form keeps a place to type a test.
    if (tests_.size() <= 1) return;
    for (auto it = tests_.begin(); it != tests_.end(); ++it)
        if (it->box == box) {
            // Erasing invalidates the iterator, so the loop has to end here.
            tests_.erase(it);
            break;
        }
    // The row disappears at once, but its deletion waits for the event loop: this runs inside the
    // click of a button that belongs to the box, and deleting that button during its own signal
    // would be unsafe.
    box->hide();
    box->deleteLater();
    renumberRows();
}

void LabFormDialog::renumberRows()
{
    // Object names follow the current position. After the second of three rows is removed,
    // "testName_2" becomes "testName_1". The remove buttons are updated here too, since adding or
    // removing a row can change whether only one is left.
    for (std::size_t i = 0; i < tests_.size(); ++i) {
        const QString n = QString::number(i);
        tests_[i].name->setObjectName(QStringLiteral("testName_") + n);
        tests_[i].price->setObjectName(QStringLiteral("testPrice_") + n);
        tests_[i].remove->setObjectName(QStringLiteral("testRemove_") + n);
        tests_[i].error->setObjectName(QStringLiteral("testError_") + n);
        tests_[i].remove->setEnabled(tests_.size() > 1);
    }
}

std::optional<QString> LabFormDialog::chosenHospitalName() const
{
    if (!hospitalId_) return std::nullopt;
    // The name in the current options wins over the stored one, so saving a lab also picks up a
    // hospital's new name.
    if (auto name = controller_->hospitalNameOf(*hospitalId_)) return name;
    // Not among the options: the stored name of the same link stays.
    if (lab_ && lab_->hospitalId == hospitalId_) return lab_->hospitalName;
    return std::nullopt;
}

void LabFormDialog::submit()
{
    const Texts t = texts();
    if (t.name.isEmpty()) {
        setError(QStringLiteral("Lab name is required."));
        return;
    }
    std::vector<CatalogueRow> rows;
    rows.reserve(tests_.size());
    // Each row is passed on, blank ones included, so rowErrors[i] belongs to tests_[i].
    for (const TestRow& r : tests_) rows.push_back({r.name->text(), r.price->text()});
    const Catalogue catalogue = collectCatalogue(rows);
    for (std::size_t i = 0; i < tests_.size(); ++i) {
        // Set for the rows without an error as well, so a row corrected since the last attempt
        // loses its message.
        tests_[i].error->setText(catalogue.rowErrors[i]);
        tests_[i].error->setVisible(!catalogue.rowErrors[i].isEmpty());
    }
    // The messages are already on the rows by now, and nothing is written until all of them are
    // gone.
    if (!catalogue.ok()) {
        setError(QStringLiteral("Correct the marked tests."));
        return;
    }
    const std::optional<QString> hospitalName = chosenHospitalName();
    // Editing needs no reserved identifier: the constructor passes an empty Reserve for an
    // existing lab, and the write goes to the stored id.
    if (lab_) {
        saveThenClose(*controller_,
                      controller_->updateLab(lab_->id, labUpdate(t, homeCollection_->isChecked(), catalogue, hospitalId_,
                                                                 hospitalName)),
                      QStringLiteral("Updated"), QStringLiteral("Lab updated."));
        return;
    }
    const std::optional<QString> uid = reservedId();
    if (!uid) return; // the button waits for it
    // A new lab is built as a whole model, because there is no stored record to update. From here
    // the checked catalogue and the link go in exactly as an edit would send them.
    LabModel l;
    l.customUID = *uid;
    t.copyTo(l);
    l.testPackages = catalogue.tests;
    l.testPrices = catalogue.prices;
    l.hasHomeCollection = homeCollection_->isChecked();
    l.isActive = true;
    l.hospitalId = hospitalId_;
    l.hospitalName = hospitalName;
    saveThenClose(*controller_, controller_->createLab(std::move(l)), QStringLiteral("Added"), QStringLiteral("Lab added."));
}
