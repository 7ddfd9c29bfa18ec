#pragma once

#include <QWidget>

class HospitalsController;
class ListPanel;

// The hospitals page (route "/hospitals"): "Add hospital", the search toolbar and the list.
// Children: "addHospitalButton", the list panel's "hospital..." pieces, rows "hospitalRow_<id>".
class HospitalsScreen : public QWidget {
    Q_OBJECT
public:
    explicit HospitalsScreen(QWidget* parent = nullptr);
    HospitalsController* controller() const { return controller_; }

private:
    void showList();

    HospitalsController* controller_;
    ListPanel* panel_;
};
