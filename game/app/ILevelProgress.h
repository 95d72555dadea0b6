// ILevelProgress: what the application's saves need of the running level and its player: the
// level's checkpoint data, the player's weapons and powers, the level's equipment carry-over
// switch and its custom control layout. The level installs itself with
// Application::SetLevelProgress while it exists; without one the saves hold only their
// headers and the achievements' share. Each call returns false on failure; loads read from the
// given stream, which the caller checks for a read past its end afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMemoryStream;

class ILevelProgress
{
public:
    virtual bool SaveCheckpoint(CMemoryStream* stream) = 0;
    virtual bool LoadCheckpoint(CMemoryStream* stream) = 0;
    // The level properties' equipment carry-over switch.
    virtual bool CarriesEquipmentOver() const = 0;
    // The player's weapons, then powers.
    virtual bool SaveEquipment(CMemoryStream* stream) = 0;
    virtual bool LoadEquipment(CMemoryStream* stream) = 0;
    // The whole "interface.dat" image, version included.
    virtual bool SaveInterface(std::vector<std::uint8_t>& image) = 0;
    virtual bool LoadInterface(const std::uint8_t* data, std::size_t size) = 0;
    // The settings' left-handed flag applied to the level's controls (none: nothing to do).
    virtual void UpdateLeftHanded() {}

protected:
    ~ILevelProgress() = default;
};
