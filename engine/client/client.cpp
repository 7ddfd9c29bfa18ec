/*
 * Turns the engine's C handles into C++ objects with scoped lifetimes. An EngineProject joins
 * three paths under a base directory, an Engine lends them to PelomarEngineCreate as C strings,
 * and a ViewController builds such an Engine and passes its handle to the native view controller,
 * which destroys it from then on. The Engine object stays as a non-owning front for calls. When
 * the engine could not be loaded, its calls do nothing or return null.
 */
#include <pelomar/client.h>

#include <iostream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pelomar {

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';

// Asks for the size first, then converts. The length is passed explicitly, so the size counts no
// terminating zero; a failed conversion gives an empty string.
std::string toUtf8(const std::wstring& text)
{
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}
#else
constexpr char kSeparator = '/';
#endif

}  // namespace

EngineProject::EngineProject(const std::string& base)
    : assetDirectory_(base + kSeparator + PELOMAR_ENGINE_ASSET_DIRECTORY_NAME),
      icuDataPath_(base + kSeparator + "icudtl.dat"),
      appLibraryPath_(base + kSeparator + "app.so")
{
}

#if defined(_WIN32)
EngineProject::EngineProject(const std::wstring& base) : EngineProject(toUtf8(base)) {}
#endif

Engine::Engine(const EngineProject& project)
{
    // These pointers borrow from `project`. The engine copies what it keeps, so they need to last
    // only for the create call.
    std::vector<const char*> arguments;
    arguments.reserve(project.entryArguments().size());
    for (const std::string& argument : project.entryArguments()) arguments.push_back(argument.c_str());

    PelomarEngineProject properties{};
    properties.struct_size = sizeof(properties);
    properties.asset_directory = project.assetDirectory().c_str();
    properties.icu_data_path = project.icuDataPath().c_str();
    properties.app_library_path = project.appLibraryPath().c_str();
    properties.entry_point = project.entryPoint().empty() ? nullptr : project.entryPoint().c_str();
    properties.entry_argument_count = static_cast<int>(arguments.size());
    properties.entry_arguments = arguments.empty() ? nullptr : arguments.data();
    engine_ = PelomarEngineCreate(&properties);
}

Engine::~Engine()
{
    if (engine_ && owned_) PelomarEngineDestroy(engine_);
}

PelomarEngineRef Engine::relinquish()
{
    // Only ownership changes: engine_ stays set, so later calls through this object still reach
    // the engine.
    owned_ = false;
    return engine_;
}

void Engine::reloadSystemFonts()
{
    if (engine_) PelomarEngineReloadSystemFonts(engine_);
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    if (!engine_) return;
    // One callback is held at a time, so a second call before the next frame replaces the first.
    // The engine stores `this` as a raw pointer until that frame.
    nextFrame_ = std::move(callback);
    PelomarEngineSetNextFrameCallback(engine_, &Engine::onNextFrame, this);
}

void Engine::onNextFrame(void* user)
{
    auto* self = static_cast<Engine*>(user);
    // Emptied before the call, so that the callback can install its successor without having it
    // cleared afterwards.
    std::function<void()> callback = std::move(self->nextFrame_);
    self->nextFrame_ = nullptr;
    if (callback) callback();
}

PelomarPluginRegistrarRef Engine::registrarForPlugin(const std::string& pluginName)
{
    return engine_ ? PelomarEngineGetPluginRegistrar(engine_, pluginName.c_str()) : nullptr;
}

PelomarMessenger* Engine::messenger()
{
    return engine_ ? PelomarEngineGetMessenger(engine_) : nullptr;
}

ViewController::ViewController(int width, int height, const EngineProject& project)
{
    engine_ = std::make_unique<Engine>(project);
    // A project that failed to load gives a null handle here, which makes the creation fail too.
    controller_ = PelomarViewControllerCreate(width, height, engine_->relinquish());
    if (!controller_) {
        // The controller creation took the engine (and destroyed it).
        engine_.reset();
        std::cerr << "Failed to create view controller." << std::endl;
        return;
    }
    if (PelomarViewRef view = PelomarViewControllerGetView(controller_)) view_ = std::make_unique<View>(view);
}

ViewController::~ViewController()
{
    // The view borrows a handle that lives inside the controller, so it goes first. The Engine
    // object goes last because the native engine may hold its address for a frame callback.
    view_.reset();
    if (controller_) PelomarViewControllerDestroy(controller_);
    engine_.reset();
}

void ViewController::forceRedraw()
{
    if (controller_) PelomarViewControllerForceRedraw(controller_);
}

std::optional<intptr_t> ViewController::handleTopLevelWindowProc(void* window, unsigned int message,
                                                                 uintptr_t wparam, intptr_t lparam)
{
    // The optional keeps "consumed with result 0" apart from "not consumed".
    if (!controller_) return std::nullopt;
    intptr_t result = 0;
    if (PelomarViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam, &result))
        return result;
    return std::nullopt;
}

}  // namespace pelomar
