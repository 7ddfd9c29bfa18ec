#pragma once

#include <QWidget>

// The application root: title, locale, route table, the session controller and the page of the
// current route, filling its parent.
class PelomarApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "MIRAVONTE Admin";
    static constexpr const char* kInitialRoute = "/";

    explicit PelomarApp(QWidget* parent = nullptr);
};
