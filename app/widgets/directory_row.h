#pragma once

#include "widgets/color_pane.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class ToggleSwitch;

// One record of a directory list (a hospital, a laboratory): an icon tile, the name with its
// badges, up to three lines of details (the last one cut with an ellipsis), an "Edit" button
// and the active switch. The switch shows the stored value: a click asks `onTurn` for the new
// one and the list's reload brings it. Children are named `prefix` + "Name_", "Edit_",
// "Active_" + the record id.
class DirectoryRow : public ColorPane {
    Q_OBJECT
public:
    struct Content {
        QString prefix, id, icon, name;
        QList<QLabel*> badges; // taken over by the row
        QStringList lines;     // empty lines are left out
        bool isActive = true;
    };
    DirectoryRow(Content content, std::function<void()> onEdit, std::function<void(bool)> onTurn,
                 QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    // Shows the stored value of the switch.
    void setActive(bool on);

    static constexpr int kHeight = 84;

private:
    QString id_;
    ToggleSwitch* active_;
};
