// Settings of a test's own that stand in for the application's (when one exists) and give the
// singleton back when the test ends, so the application's settings object is never lost.
#pragma once

#include "game/app/CGameSettings.h"

#include <memory>

struct SScopedSettings
{
    SScopedSettings() : previous(CGameSettings::Singleton), settings(new CGameSettings()) {}
    ~SScopedSettings()
    {
        settings.reset();
        CGameSettings::Singleton = previous;
    }
    SScopedSettings(const SScopedSettings&) = delete;
    SScopedSettings& operator=(const SScopedSettings&) = delete;

    CGameSettings* previous;
    std::unique_ptr<CGameSettings> settings;
};
