// The shared list page with 10,000 staff-like rows: model reset to first paint, and the filter of
// one keystroke; against a page that builds one widget per row, as the staff screen once did.
#include "core/text.h"
#include "core/theme.h"
#include "models/admin_model.h"
#include "modules/admin_users/admin_row.h"
#include "modules/admin_users/admin_users_controller.h"
#include "widgets/color_pane.h"
#include "widgets/list_controls.h"
#include "widgets/list_page.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;

// Builds the accounts once, on the first call; later calls return an implicitly shared copy. The
// benchmarks call it before their timing loops, so the building is not measured. Account 100 is
// Arjun Nair 100, a manager, and active because 100 is not a multiple of 7.
QList<AdminModel> staff()
{
    static const QList<AdminModel> rows = [] {
        const char* first[] = {"Priya", "Arjun", "Deepak", "Sneha", "Rahul", "Kavitha", "Imran", "Meera", "Rohan"};
        const char* last[] = {"Menon", "Kulkarni", "Nair", "Pillai", "Verma", "Reddy", "Shaikh", "Iyer", "Gupta"};
        const char* roles[] = {"manager", "operator", "receptionist", "supervisor"};
        QList<AdminModel> out;
        for (int i = 0; i < kRows; ++i) {
            AdminModel a;
            a.id = QStringLiteral("adm_%1").arg(i);
            // The first arg call fills in both names and the second puts i in the remaining place.
            // The number keeps names, and the emails made from them, distinct once the 81 name
            // pairs start to repeat.
            a.name = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(first[i % 9]), QString::fromLatin1(last[(i / 9) % 9])).arg(i);
            a.email = a.name.toLower().replace(u' ', u'.') + QStringLiteral("@miravonte.in");
            a.role = QString::fromLatin1(roles[i % 4]);
            a.isActive = i % 7 != 0;
            // Every fourth account from i = 2 is a receptionist, so 2,500 accounts have a linked
            // doctor and the others leave it unset.
            if (a.role == QLatin1String("receptionist")) a.linkedDoctorName = QStringLiteral("Dr. Rajesh Iyer");
            out.append(a);
        }
        return out;
    }();
    return rows;
}

// A list page already on screen with no accounts set, for benchmarks that then change its rows.
// The model and the delegate are created with the page as parent, so the destructor deletes the
// page alone.
struct Shown {
    Shown()
    {
        page = new ListPage({.prefix = QStringLiteral("bench"), .searchHint = QString(), .emptyIcon = QString()});
        model = new AdminListModel(page);
        page->setRows(model, new CardDelegate(adminRowCard(), page));
        page->resize(1050, 600);
        page->showRows();
        page->show();
        QApplication::processEvents();
    }
    ~Shown() { delete page; }
    void paint()
    {
        QApplication::processEvents(); // the delayed layout
        // repaint() draws before it returns, where update() would only schedule a paint that could
        // fall outside the measured time.
        page->view()->viewport()->repaint();
    }
    ListPage* page;
    AdminListModel* model;
};

void BM_ListPage_ResetToFirstPaint(benchmark::State& state)
{
    Shown shown;
    const QList<AdminModel> rows = staff();
    for (auto _ : state) {
        // Emptying the list and painting it empty is not timed, so each measured reset goes from
        // no rows to 10,000.
        state.PauseTiming();
        shown.model->setAdmins({});
        shown.paint();
        state.ResumeTiming();
        shown.model->setAdmins(rows);
        shown.paint();
    }
}

// One keystroke: the controller's filter over 10,000 accounts, then the rows it leaves.
void BM_ListPage_FilterKeystroke(benchmark::State& state)
{
    Shown shown;
    AdminUsersController controller;
    controller.adminUsers.set(staff());
    // Typing kul letter by letter, then clearing the box. The 1,116 accounts with the surname
    // Kulkarni contain kul, so the reported time averages narrow results with the round whose
    // query is empty.
    const QString queries[] = {QStringLiteral("k"), QStringLiteral("ku"), QStringLiteral("kul"), QString()};
    int i = 0;
    for (auto _ : state) {
        controller.searchQuery.set(queries[i++ % 4]);
        shown.model->setAdmins(controller.filteredAdmins());
        shown.paint();
    }
}

void BM_ListPage_FilterOnly(benchmark::State& state)
{
    AdminUsersController controller;
    controller.adminUsers.set(staff());
    // One fixed query, so this time is not exactly the filter's share of the keystroke benchmark,
    // which cycles through four.
    controller.searchQuery.set(QStringLiteral("kul"));
    for (auto _ : state) benchmark::DoNotOptimize(controller.filteredAdmins());
}

// The page as it was: one card of widgets per account in a scrolling column.
QWidget* widgetRow(const AdminModel& a)
{
    auto* row = new ColorPane(Qt::white, 10);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(16, 12, 12, 12);
    box->setSpacing(12);
    box->addWidget(new InitialsCircle(initialsOf(a.name), 40, QColor(AppTheme::kInfoFill), QColor(AppTheme::kInfo), 12));
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(a.name));
    texts->addWidget(new QLabel(a.email));
    // The widgets in a row depend on the role: receptionists get this third line, managers get the
    // Permissions button below.
    if (a.linkedDoctorName) texts->addWidget(new QLabel(QStringLiteral("Linked to: ") + *a.linkedDoctorName));
    box->addLayout(texts, 1);
    box->addWidget(new Pill(roleBadgeLabel(a.role), adminRoleColor(a.role), roleBadgeFill(a.role)));
    if (a.role == QLatin1String("manager")) box->addWidget(new QPushButton(QStringLiteral("Permissions")));
    box->addWidget(new QToolButton);
    box->addWidget(new ToggleSwitch(a.isActive));
    return row;
}

void BM_WidgetPerRow_BuildToFirstPaint(benchmark::State& state)
{
    const QList<AdminModel> rows = staff();
    for (auto _ : state) {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        // Every account gets its widgets here, whether or not it fits in the 600-pixel-high view,
        // so the cost grows with the whole list.
        for (const AdminModel& a : rows) col->addWidget(widgetRow(a));
        scroll.setWidget(body);
        scroll.resize(1050, 600);
        scroll.show();
        QApplication::processEvents();
        scroll.viewport()->repaint();
        // Destroying the rows is kept out of the time. takeWidget() hands the body back to the
        // caller, so it can be deleted while the timer is paused; left in place, it would be
        // destroyed with the scroll area after timing resumes.
        state.PauseTiming();
        scroll.hide();
        delete scroll.takeWidget();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ListPage_ResetToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPage_FilterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPage_FilterOnly)->Unit(benchmark::kMillisecond);
// The fixed count replaces the library's own choice of iterations and limits how often the 10,000
// widget rows are built.
BENCHMARK(BM_WidgetPerRow_BuildToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2);
