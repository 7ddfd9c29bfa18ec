#pragma once

#include "core/lat_lng.h"
#include "core/state/observable.h"

#include <QWidget>

#include <optional>

class CallCentreController;
class MapView;
class QLineEdit;

// Middle panel of the workspace: the two pins of the open booking on the street map, the
// place search, the pins' summary cards and the manual pickup address. The map state lives in
// the controller; the panel keeps its own camera in step with `pickupPin` and `mapCenter`.
class MapPanel : public QWidget {
    Q_OBJECT
public:
    explicit MapPanel(CallCentreController* controller, QWidget* parent = nullptr);

    static constexpr int kCopiedNoticeMs = 2000;

    MapView* mapView() const { return map_; }
    static QString _placingHint(const QString& mode, bool pinSet);
    static QString _minutesLeft(const QDateTime& expiresAt, const QDateTime& now);

private:
    QWidget* _buildHeader();
    QWidget* _buildSearchBar();
    QWidget* _buildMap();
    QWidget* _buildPinSummary(bool pickup);
    QWidget* _buildShareControl();
    void _buildMarkers();
    void _copyCoords(const std::optional<LatLng>& point);
    void moveCameraIfLaidOut(const LatLng& center, double zoom);

    CallCentreController* controller_;
    MapView* map_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLineEdit* manualAddress_ = nullptr;
    Observable<bool> showResults_{false};
};
