#pragma once

#include "core/deployment_settings.h"
#include "core/task.h"

#include <emulator/emulator.h>

#include <memory>

// An emulator on a free loopback port, seeded with the demo data, with the console's
// deployment settings pointed at it for the lifetime of the fixture.
class EmulatorFixture {
public:
    explicit EmulatorFixture(bool demoSeed = true);
    ~EmulatorFixture();
    emu::Emulator& emulator() { return *emulator_; }
    QUrl baseUrl() const;

private:
    std::unique_ptr<emu::Emulator> emulator_;
    DeploymentSettings saved_;
};

// Path of the demo seed in the source tree.
QString demoSeedPath();

// The text() of the failure of type E that the task ends with; "<no failure>" when it succeeds.
template <class E, class T>
QString failureOf(Task<T> task)
{
    try {
        waitFor(std::move(task));
    } catch (const E& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}
