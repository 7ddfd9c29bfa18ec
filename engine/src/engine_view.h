#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// The widget the application draws in. Without a layout of its own, its first child widget
// (the application's root) fills it.
class EngineView : public QWidget {
public:
    explicit EngineView(std::function<void()> frameDrawn);

    // Produces a frame: a repaint when visible, an offscreen render while hidden.
    void requestFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void fitRoot();
    void renderOffscreen();
    void notifyFrameDrawn();

    std::function<void()> frameDrawn_;
    QPointer<QWidget> root_;
    bool offscreenPending_ = false;
    bool notifyPending_ = false;
};
