// Process entry of pelomar: the main window with the engine's view, the event loop until it closes.

#include "engine_window.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Test hook: PELOMAR_EXIT_AFTER_FIRST_FRAME_MS closes the window that long after the first
// frame; PELOMAR_WIDGET_REPORT then names a file that receives the window's title, geometry
// and the object names of its visible widgets.
void installExitAfterFirstFrame(EngineWindow& window)
{
    bool valid = false;
    const int delay = qEnvironmentVariableIntValue("PELOMAR_EXIT_AFTER_FIRST_FRAME_MS", &valid);
    if (!valid || delay < 0) return;
    window.setFirstFrameListener([&window, delay] {
        QTimer::singleShot(delay, &window, [&window] {
            const QString reportPath = qEnvironmentVariable("PELOMAR_WIDGET_REPORT");
            QFile report(reportPath);
            if (!reportPath.isEmpty() && report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QRect frame = window.frameGeometry();
                report.write(QStringLiteral("title %1\n").arg(window.windowTitle()).toUtf8());
                report.write(QStringLiteral("frame %1 %2 %3 %4\n")
                                 .arg(frame.x()).arg(frame.y()).arg(window.width()).arg(window.height())
                                 .toUtf8());
                for (QWidget* widget : window.findChildren<QWidget*>())
                    if (widget->isVisible() && !widget->objectName().isEmpty())
                        report.write(QStringLiteral("widget %1\n").arg(widget->objectName()).toUtf8());
            }
            window.close();
        });
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // Every argument after the program goes to the application's entry; Qt sees none of them.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    int qtArgc = argc > 0 ? 1 : 0;

    QApplication application(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    pelomar::EngineProject project("data");
    project.setEntryArguments(arguments);

    EngineWindow window(project);
    if (!window.create(QStringLiteral("pelomar"), QPoint(10, 10), QSize(1280, 720))) return EXIT_FAILURE;
    window.setQuitOnClose(true);
    installExitAfterFirstFrame(window);

    QApplication::exec();
    return EXIT_SUCCESS;
}
