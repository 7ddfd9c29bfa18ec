/*
 * Swaps the shared deployment settings for ones that lead to a freshly started emulator.
 * Construction copies the old settings first and redirects them last; destruction puts the copy
 * back.
 */
#include "test_support.h"

#include <stdexcept>

QString demoSeedPath() { return QStringLiteral(MIRAVONTE_SOURCE_DIR "/emulator/seed/demo.json"); }

EmulatorFixture::EmulatorFixture(bool demoSeed)
    : emulator_(std::make_unique<emu::Emulator>()), saved_(DeploymentSettings::instance())
{
    if (demoSeed && !emulator_->loadSeed(demoSeedPath())) throw std::runtime_error("demo seed did not load");
    if (emulator_->listen(0) == 0) throw std::runtime_error("emulator did not start");
    // Both throws above come before this point, so a failed construction, which runs no
    // destructor, leaves the shared settings untouched.
    auto& s = DeploymentSettings::instance();
    s.pointAllAt(emulator_->baseUrl());
    s.projectId = emulator_->options().projectId;
    s.apiKey = emulator_->options().apiKey;
    s.storageBucket = emulator_->options().bucket;
}

EmulatorFixture::~EmulatorFixture() { DeploymentSettings::instance() = saved_; }

QUrl EmulatorFixture::baseUrl() const { return emulator_->baseUrl(); }
