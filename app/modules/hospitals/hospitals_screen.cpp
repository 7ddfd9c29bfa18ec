/*
 * Shows the hospitals directory as a searchable list and opens the add and edit dialogs. User
 * input goes to the controller: typing sets its searchQuery, while refresh, retry and the row
 * switches start coroutines on it. The controller's observables then call showList(), which
 * redraws the panel from the current state. The page keeps no list of its own, so the loading,
 * error, empty and filled views follow from the controller alone.
 */
#include "modules/hospitals/hospitals_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/hospitals/hospital_dialogs.h"
#include "modules/hospitals/hospitals_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/directory_form.h"
#include "widgets/directory_row.h"
#include "widgets/form_pieces.h"
#include "widgets/row_list.h"

#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Counts as the pages write them: digits alone ("1234 labs").
QString countText(qsizetype n) { return QString::number(n); }

// The id is taken by value because it must live in the coroutine's own frame: the row that started
// the write can be replaced while the write is pending. The failure of the write ends here as a
// notice.
Task<void> turn(HospitalsController* c, QString id, bool on)
{
    try {
        co_await c->setActive(id, on);
    } catch (...) {
        // The switch keeps showing the stored value.
        showNotice(QStringLiteral("Error"), errorText(std::current_exception()), NoticeKind::Failure);
    }
}

QWidget* hospitalRow(HospitalsController* c, const HospitalModel& h)
{
    QList<QLabel*> badges{badgeLabel(h.customUID, AppTheme::Badge::identifier.text, AppTheme::Badge::identifier.fill)};
    if (h.hasEmergency)
        badges.append(badgeLabel(QStringLiteral("Emergency"), AppTheme::Badge::danger.text, AppTheme::Badge::danger.fill));
    if (h.hasAmbulance)
        badges.append(badgeLabel(QStringLiteral("Ambulance"), AppTheme::Badge::info.text, AppTheme::Badge::info.fill));
    DirectoryRow::Content content{QStringLiteral("hospital"), h.id, QStringLiteral("local_hospital"), h.name, badges,
                                  {h.district + QStringLiteral(", ") + h.state + QStringLiteral(" • ") + h.phone,
                                   h.facilities.join(QStringLiteral(", "))},
                                  h.isActive};
    // The edit callback holds a copy of the whole record, so the dialog opens with the values this
    // row shows. The switch callback needs the id alone.
    return new DirectoryRow(
        std::move(content), [c, h] { Router::instance().showDialog(new HospitalFormDialog(c, h)); },
        [c, id = h.id](bool on) { c->run(turn(c, id, on)); });
}

} // namespace

HospitalsScreen::HospitalsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hospitalsScreen"));
    controller_ = &Registry::instance().put<HospitalsController>([] { return new HospitalsController; });

    panel_ = new ListPanel(QStringLiteral("hospital"), QStringLiteral("Search name, ID, district..."),
                           QStringLiteral("local_hospital"), DirectoryRow::kHeight);
    // The box is filled before searchEdited is connected, so putting the stored search in does not
    // come back as an edit.
    panel_->search()->setText(controller_->searchQuery());
    connect(panel_, &ListPanel::searchEdited, this, [this](const QString& t) { setSearchText(controller_->searchQuery, t); });
    connect(panel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadHospitals()); });
    connect(panel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadHospitals()); });

    auto* add =
        new QPushButton(Icons::icon(QStringLiteral("add"), AppTheme::kWhite, 18), QStringLiteral("Add hospital"));
    add->setObjectName(QStringLiteral("addHospitalButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this,
            [this] { Router::instance().showDialog(new HospitalFormDialog(controller_, std::nullopt)); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("hospitals"), QStringLiteral("Hospitals"), panel_, add));

    // Any of these four values can change which view is due, so they share one redraw. The direct
    // call after them draws the state the controller already has.
    controller_->hospitals.listen(this, [this](const QList<HospitalModel>&) { showList(); });
    controller_->searchQuery.listen(this, [this](const QString&) { showList(); });
    controller_->isLoading.listen(this, [this](bool) { showList(); });
    controller_->errorText.listen(this, [this](const QString&) { showList(); });
    showList();
}

void HospitalsScreen::showList()
{
    const QList<HospitalModel> shown = controller_->filteredHospitals();
    // The count is that of the filtered list and is set before the view is chosen, so it is
    // updated in the loading and error views too. With 12 hospitals loaded and 3 matching, it
    // reads "3 hospitals".
    panel_->setCountText(countText(shown.size()) + QStringLiteral(" hospitals"));
    // The order of the checks is the priority of the views: loading hides an error, and an error
    // hides the rows even when an earlier list is still held.
    if (controller_->isLoading()) return panel_->showLoading();
    if (!controller_->errorText().isEmpty()) return panel_->showError(controller_->errorText());
    if (shown.isEmpty())
        return panel_->showEmpty(controller_->searchQuery().isEmpty() ? QStringLiteral("No hospitals yet.")
                                                                      : QStringLiteral("No hospitals match your search"));
    // The callback owns a copy of the filtered list, so index i keeps meaning the same hospital
    // for as long as the panel uses the callback, whatever the controller loads in the meantime.
    panel_->showRows(int(shown.size()), [this, shown](int i) { return hospitalRow(controller_, shown[i]); });
}
