// A stand-in application library: records what the engine gave its entry and mounts a label.

#include "app_entry.h"

#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace {

// Two of the entry points pass the engine's context to mount under their own label name, one
// returns 1 and one throws, so a test picks an outcome by entry name. mount leaves its evidence in
// two places: dynamic properties on the view, for tests in the same process, and a text file, for
// tests that start the program as a process of its own. The label is a child of the view, which
// owns and deletes it.
QLabel* mount(const PelomarAppContext* context, const QString& name)
{
    auto* view = static_cast<QWidget*>(context->view);
    QStringList arguments;
    for (int i = 0; i < context->argc; ++i) arguments << QString::fromUtf8(context->argv[i]);
    view->setProperty("testAppArguments", arguments);
    // Reads the slot after the last argument, so argv must have argc + 1 entries; with argc 0 that
    // is its first slot.
    view->setProperty("testAppArgvEndsWithNull", context->argv && context->argv[context->argc] == nullptr);
    view->setProperty("testAppAssetDirectory", QString::fromUtf8(context->assetDirectory));
    view->setProperty("testAppStructSize", context->structSize);
    // The pointers are stored as integers; sendFromApp casts them back to call the engine.
    view->setProperty("testAppMessenger", QVariant::fromValue(reinterpret_cast<quintptr>(context->messenger)));
    view->setProperty("testAppSend", QVariant::fromValue(reinterpret_cast<quintptr>(context->send)));

    const QString reportPath = qEnvironmentVariable("PELOMAR_TEST_APP_REPORT");
    QFile report(reportPath);
    // With the variable unset or empty no report is written.
    if (!reportPath.isEmpty() && report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        report.write("assets " + QByteArray(context->assetDirectory) + "\n");
        report.write("argc " + QByteArray::number(context->argc) + "\n");
        for (int i = 0; i < context->argc; ++i) report.write("arg " + QByteArray(context->argv[i]) + "\n");
    }

    auto* label = new QLabel(QStringLiteral("test application"), view);
    label->setObjectName(name);
    return label;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int pelomar_app_main(const PelomarAppContext* context)
{
    mount(context, QStringLiteral("testAppLabel"));
    return 0;
}

__attribute__((visibility("default"))) int custom_entry(const PelomarAppContext* context)
{
    mount(context, QStringLiteral("customEntryLabel"));
    return 0;
}

// A start that stops: nothing mounted.
__attribute__((visibility("default"))) int stopping_entry(const PelomarAppContext*)
{
    return 1;
}

__attribute__((visibility("default"))) int throwing_entry(const PelomarAppContext*)
{
    throw std::runtime_error("broken start");
}
}
