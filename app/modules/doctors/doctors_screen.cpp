#include "modules/doctors/doctors_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/doctors/doctor_detail_page.h"
#include "modules/doctors/doctor_form.h"
#include "modules/doctors/doctors_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/photo_avatar.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum ListPage { Loading = 0, Rows = 1, Empty = 2, Error = 3 };

// The switch's write; a refusal is shown and the switch keeps the stored value.
Task<void> turnActive(DoctorsController* controller, QString id, bool value)
{
    try {
        co_await controller->setActive(id, value);
    } catch (...) {
        showNotice(QStringLiteral("Error"), errorText(std::current_exception()), NoticeKind::Failure);
    }
}

Task<void> backfill(DoctorsController* controller)
{
    DoctorsController::BackfillResult result;
    try {
        result = co_await controller->backfillLoginIndex();
    } catch (...) {
        showNotice(QStringLiteral("Backfill failed"), errorText(std::current_exception()), NoticeKind::Failure);
        co_return;
    }
    QString message = QStringLiteral("Indexed %1 of %2 doctors.").arg(result.indexed).arg(result.total);
    if (result.failed() > 0) message += QStringLiteral(" %1 failed.").arg(result.failed());
    for (const QString& refused : result.refused) message += u'\n' + refused;
    showNotice(QStringLiteral("Backfill complete"), message,
               result.failed() > 0 ? NoticeKind::Failure : NoticeKind::Success);
}

// "Backfill login index?": Cancel or Run backfill.
class BackfillDialog : public FormDialog {
public:
    explicit BackfillDialog(std::function<void()> run) : FormDialog(QStringLiteral("Backfill login index?"), 14)
    {
        setObjectName(QStringLiteral("backfillDialog"));
        setProperty("closeOnClickOutside", true); // no answer
        auto* text = new QLabel(QStringLiteral("This will (re)write doctors_login_index entries for every existing doctor,"
                                               " so they can be found by Custom UID or phone in the patient app.\n\n"
                                               "Safe to run multiple times."));
        text->setWordWrap(true);
        text->setFixedWidth(400);
        AppTheme::setTextColour(text, AppTheme::kGreyText);
        content()->addWidget(text);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("backfillCancel"));
        cancel->setFlat(true);
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        auto* go = new QPushButton(QStringLiteral("Run backfill"));
        go->setObjectName(QStringLiteral("backfillRun"));
        go->setAutoDefault(false);
        connect(go, &QPushButton::clicked, this, [this, run = std::move(run)] {
            accept();
            run();
        });
        actions()->addWidget(cancel);
        actions()->addWidget(go);
    }
};

} // namespace

DoctorsScreen::DoctorsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("doctorsScreen"));
    controller_ = &Registry::instance().put<DoctorsController>([] { return new DoctorsController; });

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new ColorPane(QColor(AppTheme::kWhite));
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 12, 24, 12);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("doctorsSearch"));
    search_->setFixedWidth(320);
    search_->setPlaceholderText(QStringLiteral("Search by name, ID, or specialty..."));
    search_->addAction(Icons::icon(QStringLiteral("search"), AppTheme::kGreyText, AppTheme::kInputIconPx),
                       QLineEdit::LeadingPosition);
    search_->setText(controller_->searchText());
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearchText(controller_->searchText, text); });
    barRow->addWidget(search_);
    barRow->addStretch(1);
    col->addWidget(bar);

    list_ = new QStackedWidget;
    list_->setObjectName(QStringLiteral("doctorsList"));
    list_->addWidget(loadingPane(QStringLiteral("doctorsLoading")));

    list_->addWidget(rowColumn(rows_, 16));

    auto* empty = textLabel(QStringLiteral("No doctors found."), 14, AppTheme::kGreyText);
    empty->setObjectName(QStringLiteral("doctorsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    list_->addWidget(empty);

    auto* failed = new QWidget;
    auto* failedBox = new QVBoxLayout(failed);
    failedBox->addStretch(1);
    error_ = textLabel(QString(), 14, AppTheme::kGreyText);
    error_->setObjectName(QStringLiteral("doctorsError"));
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    failedBox->addWidget(error_);
    failedBox->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("doctorsRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { controller_->run(controller_->loadDoctors()); });
    failedBox->addWidget(retry, 0, Qt::AlignHCenter);
    failedBox->addStretch(1);
    list_->addWidget(failed);
    col->addWidget(list_, 1);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("doctors"), QStringLiteral("Doctors"), body, buildActions()));

    controller_->doctors.listen(this, [this](const QList<DoctorModel>&) { rebuildRows(); });
    controller_->searchText.listen(this, [this](const QString&) { rebuildRows(); });
    controller_->isLoading.listen(this, [this](bool) { showListState(); });
    controller_->errorText.listen(this, [this](const QString&) { showListState(); });
    rebuildRows();
}

QWidget* DoctorsScreen::buildActions()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("doctorsMoreActions"));
    more->setIcon(Icons::icon(QStringLiteral("more_vert"), QColor(AppTheme::kGreyText), 20));
    more->setToolTip(QStringLiteral("More actions"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    QAction* backfillItem = menu->addAction(QStringLiteral("Backfill login index"));
    backfillItem->setObjectName(QStringLiteral("doctorsBackfill"));
    backfillItem->setData(QStringLiteral("backfill"));
    connect(backfillItem, &QAction::triggered, this, [this] {
        QPointer<DoctorsScreen> self(this);
        Router::instance().showDialog(new BackfillDialog([self] {
            if (self) self->runBackfill();
        }));
    });
    more->setMenu(menu);
    row->addWidget(more);

    auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), AppTheme::kWhite, 18), QStringLiteral("Add doctor"));
    add->setObjectName(QStringLiteral("addDoctorButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, [this] { Router::instance().push(new CreateDoctorScreen(controller_)); });
    row->addWidget(add);
    return box;
}

void DoctorsScreen::runBackfill() { controller_->run(backfill(controller_)); }

void DoctorsScreen::rebuildRows()
{
    QList<QWidget*> rows;
    for (const DoctorModel& d : controller_->filteredDoctors()) rows.append(new DoctorCard(controller_, d));
    replaceRows(rows_, rows);
    showListState();
}

void DoctorsScreen::showListState()
{
    if (controller_->isLoading()) {
        list_->setCurrentIndex(Loading);
    } else if (!controller_->errorText().isEmpty()) {
        error_->setText(controller_->errorText());
        list_->setCurrentIndex(Error);
    } else {
        list_->setCurrentIndex(controller_->filteredDoctors().isEmpty() ? Empty : Rows);
    }
}

// ---- DoctorCard

DoctorCard::DoctorCard(DoctorsController* controller, DoctorModel doctor, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 10, parent), controller_(controller), doctor_(std::move(doctor))
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    setCursor(Qt::PointingHandCursor);
    const QString id = doctor_.id;
    setObjectName(QStringLiteral("doctorRow_") + id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    QColor fill(AppTheme::kSeed);
    fill.setAlphaF(0.12);
    auto* avatar = new PhotoAvatar(doctor_.photoUrl.value_or(QString()), avatarLetter(doctor_), 42, fill, QColor(AppTheme::kSeed), 16);
    avatar->setObjectName(QStringLiteral("doctorAvatar_") + id);
    row->addWidget(avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = textLabel(doctor_.name, 14, AppTheme::kDarkText, QFont::DemiBold);
    name->setObjectName(QStringLiteral("doctorName_") + id);
    top->addWidget(name);
    QColor chipFill(AppTheme::kSeed);
    chipFill.setAlphaF(0.1);
    auto* uid = new Pill(doctor_.customUID, QColor(AppTheme::kSeed), chipFill);
    uid->setObjectName(QStringLiteral("doctorUid_") + id);
    top->addWidget(uid);
    top->addStretch(1);
    texts->addLayout(top);
    texts->addWidget(textLabel(doctor_.specialty + QStringLiteral(" • ") + doctor_.hospitalName, 12, AppTheme::kGreyText));
    if (doctor_.linkedReceptionistName) {
        auto* r = textLabel(QStringLiteral("Receptionist: ") + *doctor_.linkedReceptionistName, 12, AppTheme::kInfo);
        r->setObjectName(QStringLiteral("doctorReceptionist_") + id);
        texts->addWidget(r);
    }
    row->addLayout(texts, 1);

    auto* status = doctor_.isActive ? new Pill(QStringLiteral("Active"), AppTheme::kSuccess, AppTheme::kSuccessFill)
                                    : new Pill(QStringLiteral("Inactive"), AppTheme::kDanger, AppTheme::kDangerFill);
    status->setObjectName(QStringLiteral("doctorStatus_") + id);
    row->addWidget(status);
    active_ = new ToggleSwitch(doctor_.isActive, QColor(AppTheme::kSuccess));
    active_->setObjectName(QStringLiteral("doctorActive_") + id);
    connect(active_, &ToggleSwitch::turned, this, [this](bool requested) {
        controller_->run(turnActive(controller_, doctor_.id, requested));
    });
    row->addWidget(active_);
}

QString DoctorCard::avatarLetter(const DoctorModel& doctor)
{
    return doctor.name.isEmpty() ? QStringLiteral("D") : doctor.name.left(1).toUpper();
}

void DoctorCard::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Router::instance().push(new DoctorDetailScreen(controller_, doctor_));
    ColorPane::mouseReleaseEvent(e);
}
