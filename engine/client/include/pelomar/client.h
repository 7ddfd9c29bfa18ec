#pragma once

// C++ client layer over the engine's C interface, used by the host programs.

#include <pelomar/engine.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelomar {

// The engine project: paths under a base directory (kept relative), entry point and arguments.
class EngineProject {
public:
    // base: UTF-8 directory name, e.g. "data".
    explicit EngineProject(const std::string& base);
#if defined(_WIN32)
    explicit EngineProject(const std::wstring& base);
#endif

    const std::string& assetDirectory() const { return assetDirectory_; }
    const std::string& icuDataPath() const { return icuDataPath_; }
    const std::string& appLibraryPath() const { return appLibraryPath_; }
    const std::string& entryPoint() const { return entryPoint_; }
    const std::vector<std::string>& entryArguments() const { return entryArguments_; }

    void setEntryPoint(std::string name) { entryPoint_ = std::move(name); }
    void setEntryArguments(std::vector<std::string> arguments) { entryArguments_ = std::move(arguments); }

private:
    std::string assetDirectory_, icuDataPath_, appLibraryPath_;
    std::string entryPoint_;  // empty: the engine's default entry
    std::vector<std::string> entryArguments_;
};

class Engine {
public:
    explicit Engine(const EngineProject& project);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool valid() const { return engine_ != nullptr; }
    void reloadSystemFonts();
    // Runs once after the next frame has been drawn.
    void setNextFrameCallback(std::function<void()> callback);
    PelomarPluginRegistrarRef registrarForPlugin(const std::string& pluginName);
    PelomarMessenger* messenger();

private:
    friend class ViewController;
    // Hands the engine to a view controller; this object keeps using it without owning it.
    PelomarEngineRef relinquish();
    static void onNextFrame(void* user);

    PelomarEngineRef engine_ = nullptr;
    bool owned_ = true;
    std::function<void()> nextFrame_;
};

class View {
public:
    explicit View(PelomarViewRef view) : view_(view) {}
    // HWND on Windows, QWidget* on Qt.
    void* nativeWindow() const { return PelomarViewGetWindow(view_); }

private:
    PelomarViewRef view_;
};

// Creates the engine from the project and the view controller that owns it. On failure
// engine() and view() are null and the failure is reported on standard error.
class ViewController {
public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const { return engine_.get(); }
    View* view() const { return view_.get(); }
    void forceRedraw();
    // The result when the engine consumed the message.
    std::optional<intptr_t> handleTopLevelWindowProc(void* window, unsigned int message, uintptr_t wparam,
                                                     intptr_t lparam);

private:
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<View> view_;
    PelomarViewControllerRef controller_ = nullptr;
};

}  // namespace pelomar
