// The level's share of the application's saves: the control layout file "interface.dat" read
// into and written from the live controls, the handedness of the schemes, and the player's
// equipment in a level save.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/LevelRecords.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <cstdio>

namespace {

// The interfaces in the file's order; mech and bike write nothing of their own.
std::vector<CLevelInterfaceCommon*> ProgressInterfacesInFileOrder(const CLevelInterfaces& ui)
{
    return {ui.Normal(), ui.MachineGun(), ui.Sniper(), ui.Mech(), ui.Bike()};
}

// A skip button that is not there keeps its slot: the layout's place is written for it, and
// its 4 bytes are passed over on load.
bool ProgressSaveButton(CButton* button, const SInterfaceLayout::SEntry& entry, vantry::io::IWriteFile* file)
{
    if (button != nullptr)
        return button->Save(file);
    const std::uint16_t x = std::uint16_t(entry.x);
    const std::uint16_t y = std::uint16_t(entry.y);
    const std::uint8_t bytes[4] = {std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y), std::uint8_t(y >> 8)};
    return file->write(bytes, 4) == 4;
}

bool ProgressLoadButton(CButton* button, vantry::io::IReadFile* file)
{
    if (button != nullptr)
        return button->Load(file);
    return file->seek(4, true);
}

} // namespace

bool CLevel::SaveInterface(std::vector<std::uint8_t>& image)
{
    if (!m_interfaces) {
        image = m_interfaceLayout.Write();
        return true;
    }
    vantry::io::CMemoryWriteFile file{std::uint32_t(SInterfaceLayout::BYTES)};
    const std::int32_t version = SInterfaceLayout::VERSION;
    const std::uint8_t head[4] = {std::uint8_t(version), std::uint8_t(version >> 8), std::uint8_t(version >> 16),
                                  std::uint8_t(version >> 24)};
    bool ok = file.write(head, 4) == 4;
    ok = ok && ProgressSaveButton(m_skipCinematicButton.get(),
                                  m_interfaceLayout.entries[SInterfaceLayout::SKIP_CINEMATIC], &file);
    ok = ok && ProgressSaveButton(m_skipTutorialButton.get(),
                                  m_interfaceLayout.entries[SInterfaceLayout::SKIP_TUTORIAL], &file);
    for (CLevelInterfaceCommon* i : ProgressInterfacesInFileOrder(*m_interfaces))
        ok = ok && i->SaveCustomization(&file);
    for (int order = 0; order < 8; ++order)
        ok = ok && m_interfaces->Scheme(order)->SaveCustomization(&file);
    const std::uint8_t* bytes = file.getBuffer();
    std::vector<std::uint8_t> written;
    if (bytes != nullptr)
        written.assign(bytes, bytes + file.getBufferSize());
    // A control that wrote more or less than its slot would shift every later one: such an
    // image is not saved at all.
    if (!ok || !m_interfaceLayout.Read(written.data(), written.size())) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "INTERFACE save: the controls wrote %u bytes, not %u",
                                  unsigned(written.size()), unsigned(SInterfaceLayout::BYTES));
        return false;
    }
    image = std::move(written);
    return true;
}

bool CLevel::LoadInterface(const std::uint8_t* data, std::size_t size)
{
    // The whole file is checked before any control moves: a file cut short or of another
    // version changes nothing.
    if (!m_interfaceLayout.Read(data, size)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "INTERFACE save version mismatch!!!");
        return false;
    }
    if (!m_interfaces)
        return true;
    vantry::io::CMemoryReadFile file(const_cast<std::uint8_t*>(data), long(size), "interface.dat", false);
    file.seek(4);
    ProgressLoadButton(m_skipCinematicButton.get(), &file);
    ProgressLoadButton(m_skipTutorialButton.get(), &file);
    for (CLevelInterfaceCommon* i : ProgressInterfacesInFileOrder(*m_interfaces))
        i->LoadCustomization(&file);
    for (int order = 0; order < 8; ++order)
        m_interfaces->Scheme(order)->LoadCustomization(&file);
    // The carousel's place was saved already mirrored, under the handedness its file's
    // scheme flags hold; the first scheme, which has no flag byte and against which
    // UpdateLeftHanded decides to mirror, takes that handedness, or the carousel would be
    // mirrored a second time at every level start. (Its base store moves nothing.)
    m_interfaces->Scheme(0)->CBaseControlScheme::SetLeftHanded(
        m_interfaceLayout.entries[SInterfaceLayout::SCHEME2_LEFT_HANDED].flag);
    return true;
}

void CLevel::UpdateLeftHanded()
{
    if (!m_interfaces)
        return;
    const bool flag = CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_leftHanded;
    const bool before = m_interfaces->Scheme(0)->IsLeftHanded();
    for (int order = 0; order < 8; ++order)
        m_interfaces->Scheme(order)->SetLeftHanded(flag);
    for (CLevelInterfaceCommon* i : {m_interfaces->MachineGun(), m_interfaces->Mech(), m_interfaces->Bike()}) {
        if (CBaseControlScheme* scheme = i->GetControlScheme())
            scheme->SetLeftHanded(flag);
    }
    CLevelInterfaceNormal* normal = m_interfaces->Normal();
    if (normal == nullptr)
        return;
    // The carousel is mirrored when the handedness changes (a loaded layout holds it mirrored
    // already) and drawn for the handedness it has; the power buttons go to the side the
    // handedness gives them, away from the walk stick.
    if (CButtonSweep* carousel = normal->GetSpecialPowerSelector()) {
        if (flag != before)
            carousel->SetPosX(short(g_ScreenW - carousel->m_pos.X));
        carousel->FlipX(flag);
    }
    normal->SetPowerButtonsLeftHanded(flag);
    RefreshTimedTextForLayout();
}

bool CLevel::CarriesEquipmentOver() const
{
    return m_properties && m_properties->m_noWeaponSave;
}

bool CLevel::SaveEquipment(CMemoryStream* stream)
{
    PlayerComponent* player = GetPlayerComponent();
    if (player == nullptr || stream == nullptr)
        return true;
    if (CWeaponManager* weapons = player->GetWeaponManager())
        weapons->SaveSave(stream);
    if (CPowerManager* powers = player->GetPowerManager())
        powers->SaveSave(stream);
    return !stream->HasError();
}

bool CLevel::LoadEquipment(CMemoryStream* stream)
{
    PlayerComponent* player = GetPlayerComponent();
    if (player == nullptr || stream == nullptr)
        return true;
    if (CWeaponManager* weapons = player->GetWeaponManager())
        weapons->SaveLoad(stream);
    if (CPowerManager* powers = player->GetPowerManager())
        powers->SaveLoad(stream);
    return !stream->HasError();
}
