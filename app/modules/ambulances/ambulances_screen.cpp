#include "modules/ambulances/ambulances_screen.h"

#include "core/icons.h"
#include "widgets/admin_scaffold.h"
#include "widgets/list_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

int indexOfTab(const QString& tab)
{
    if (tab == QLatin1String("requests")) return 1;
    if (tab == QLatin1String("drivers")) return 2;
    return 0;
}

} // namespace

AmbulancesScreen::AmbulancesScreen(const QString& startTab, QWidget* parent) : QWidget(parent), tab(startTab)
{
    setObjectName(QStringLiteral("ambulancesScreen"));

    auto* actions = new QWidget;
    header_ = new QHBoxLayout(actions);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(8);

    body_ = new QStackedWidget;
    body_->addWidget(new QWidget);
    body_->addWidget(new QWidget);
    body_->addWidget(new QWidget);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("ambulances"), QStringLiteral("Ambulances"), body_, actions));

    tab.listen(this, [this](const QString&) { rebuildHeader(); });
    rebuildHeader();
}

void AmbulancesScreen::rebuildHeader()
{
    clearLayout(header_);
    const int current = indexOfTab(tab());
    const struct {
        const char* key;
        const char* label;
    } tabs[] = {{"fleet", "Fleet"}, {"requests", "Requests"}, {"drivers", "Drivers"}};
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::fromLatin1(tabs[i].key);
        auto* chip = new TabChip(QString::fromLatin1(tabs[i].label), current == i, [this, key] { tab.set(key); });
        chip->setObjectName(key + QStringLiteral("Tab"));
        header_->addWidget(chip);
    }
    if (current != 1) {
        const bool fleet = current == 0;
        auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 18),
                                    fleet ? QStringLiteral("Add ambulance") : QStringLiteral("Add driver"));
        add->setObjectName(fleet ? QStringLiteral("addAmbulanceButton") : QStringLiteral("addDriverButton"));
        add->setCursor(Qt::PointingHandCursor);
        header_->addSpacing(8);
        header_->addWidget(add);
    }
    body_->setCurrentIndex(current);
}
