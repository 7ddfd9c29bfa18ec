#pragma once

#include <pelomar/client.h>

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

// The main window: hosts the engine's view as its content and shows itself at the first frame.
class EngineWindow : public QWidget {
public:
    explicit EngineWindow(const pelomar::EngineProject& project);
    ~EngineWindow() override;

    // Sets up the window at origin with size (logical pixels) and creates the engine view in it.
    // False when the view could not be created.
    bool create(const QString& title, const QPoint& origin, const QSize& size);
    // When set, closing the window ends the event loop.
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    // Runs once, after the window has been shown at the first frame.
    void setFirstFrameListener(std::function<void()> listener) { firstFrameListener_ = std::move(listener); }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool onCreate();
    void onDestroy();
    void setChildContent(QWidget* content);
    void onFirstFrame();

    pelomar::EngineProject project_;
    std::unique_ptr<pelomar::ViewController> controller_;
    QVBoxLayout* layout_ = nullptr;
    bool quitOnClose_ = false;
    std::function<void()> firstFrameListener_;
};
