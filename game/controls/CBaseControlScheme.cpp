/*
 * Keeps the state that the control layouts share and carries out customisation for them. A layout
 * lists its controls through AddMovable, and customizing, resetting, mirroring, saving and loading
 * all walk that list. Its order is therefore the order of the saved record, and changing it
 * changes how existing records are read. The switches are static, so they outlive a layout object.
 */
#include "game/controls/CBaseControlScheme.h"

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "game/app/AppGlobals.h"
#include "game/controls/CButton.h"

#include <cstdint>

bool CBaseControlScheme::m_bMoveControlEnabled = true;
bool CBaseControlScheme::m_bRotateControlEnabled = true;
bool CBaseControlScheme::m_bShootControlEnabled = true;
bool CBaseControlScheme::m_bJumpControlEnabled = true;
bool CBaseControlScheme::m_bShootSecondControlEnabled = false;

// Writes the flags alone; no layout is re-applied.
void CBaseControlScheme::ResetSwitches()
{
    m_bMoveControlEnabled = true;
    m_bRotateControlEnabled = true;
    m_bShootControlEnabled = true;
    m_bJumpControlEnabled = true;
    m_bShootSecondControlEnabled = false;
}

void CBaseControlScheme::Switch(bool& flag, bool on)
{
    if (flag == on)
        return;
    // The flag is stored before SetEnabled so the layout is re-applied with the new value. The
    // argument is true even when a switch goes off, since it concerns the layout and not the one
    // control.
    flag = on;
    SetEnabled(true);
}

void CBaseControlScheme::EnableMoveControl(bool on)
{
    Switch(m_bMoveControlEnabled, on);
}

void CBaseControlScheme::EnableRotateControl(bool on)
{
    Switch(m_bRotateControlEnabled, on);
}

void CBaseControlScheme::EnableShootControl(bool on)
{
    Switch(m_bShootControlEnabled, on);
}

void CBaseControlScheme::EnableShootSecondControl(bool on)
{
    Switch(m_bShootSecondControlEnabled, on);
}

void CBaseControlScheme::EnableJumpControl(bool on)
{
    Switch(m_bJumpControlEnabled, on);
}

void CBaseControlScheme::AddMovable(CButton* control, int x, int y, bool resettable)
{
    // The list holds a plain pointer and never frees it, so the control must live as long as the
    // list is used.
    m_movables.push_back(SMovable{control, x, y, resettable});
}

void CBaseControlScheme::EnableCustomizeMode(bool on)
{
    for (const SMovable& m : m_movables)
        m.control->EnableCustomizeMode(on);
}

void CBaseControlScheme::ResetCustomization()
{
    const bool mirrored = m_mirrors && m_leftHanded;
    for (const SMovable& m : m_movables) {
        if (!m.resettable)
            continue;
        // Defaults are stored right-handed: on a screen 1024 wide, x 60 becomes 964 when mirrored.
        m.control->SetPosX(short(mirrored ? g_ScreenW - m.x : m.x));
        m.control->SetPosY(short(m.y));
    }
}

// Mirrors current positions, not defaults, so a player's own placement is kept; a second call
// undoes the first. Controls that are not resettable move too.
void CBaseControlScheme::MirrorMovables()
{
    for (const SMovable& m : m_movables)
        m.control->SetPosX(short(g_ScreenW - m.control->m_pos.X));
}

int CBaseControlScheme::GetCustomizationSize() const
{
    // A mirroring layout with five movable controls needs 1 + 4 * 5 = 21 bytes.
    return (m_mirrors ? 1 : 0) + 4 * int(m_movables.size());
}

bool CBaseControlScheme::SaveCustomization(vantry::io::IWriteFile* file)
{
    if (!file)
        return false;
    if (m_mirrors) {
        const std::uint8_t flag = m_leftHanded ? 1 : 0;
        if (file->write(&flag, 1) != 1)
            return false;
    }
    // Stops at the first control that fails, leaving what was already written in the file.
    for (const SMovable& m : m_movables)
        if (!m.control->Save(file))
            return false;
    return true;
}

bool CBaseControlScheme::LoadCustomization(vantry::io::IReadFile* file)
{
    if (!file)
        return false;
    if (m_mirrors) {
        std::uint8_t flag = 0;
        if (file->read(&flag, 1) != 1)
            return false;
        // Stored as it is: the saved positions are already mirrored. The sprite and the areas
        // the record does not hold follow the flag here, or a later SetLeftHanded with the same
        // value would leave them the other way round.
        m_leftHanded = flag != 0;
        ShowHandedness(m_leftHanded);
    }
    // Must walk the controls in the order SaveCustomization wrote them, because the loop matches
    // records to controls by order alone.
    for (const SMovable& m : m_movables)
        if (!m.control->Load(file))
            return false;
    return true;
}
