// CLevelInterfaceCommon: what the five level interfaces share on top of the level's
// ILevelInterface (whose countdown, m_iTimer in seconds, they all show): the level and the
// control scheme they borrow from it, chosen by the settings' scheme index, the per-frame
// countdown, and the operations the level forwards to its current interface. Each interface
// owns the extra controls of its player mode and saves their places in the level's
// "interface.dat" records. Main thread only.
#pragma once

#include "game/level/ILevelInterface.h"

namespace vantry {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace vantry

class CBaseControlScheme;
class CFont;
class CSprite;
class ILevelInterfaceHost;

class CLevelInterfaceCommon : public ILevelInterface
{
public:
    explicit CLevelInterfaceCommon(ILevelInterfaceHost* level);

    virtual void Update(int ms) = 0;
    virtual void Draw() = 0;
    virtual void EnableControls(bool on) = 0;
    virtual void ShowInteractButton(bool show) = 0;
    // Kind 1 the mounted gun, 2 the mech.
    virtual bool IsThisKindOf(int kind) const { (void)kind; return false; }
    virtual void EnableCustomizeMode(bool on) = 0;
    virtual void ResetCustomization() = 0;
    virtual bool SaveCustomization(vantry::io::IWriteFile* file) = 0;
    virtual bool LoadCustomization(vantry::io::IReadFile* file) = 0;
    // Ends the countdown.
    virtual void Reset();

    // Writes i into the settings and the index field and takes the level's scheme for it:
    // 0-4 ControlScheme to ControlScheme4, 5 ControlScheme7, 8 ControlScheme8; any other index
    // sets the settings back to 0 and takes ControlScheme (the field keeps i).
    void SetControlSchemeByIndex(int i);
    static int GetControlSchemeIndex();
    // The countdown loses ms / 1000 seconds while it runs (it may drop below 0, which ends it).
    static void UpdateTimer(int ms);
    // Frame 119 and the whole seconds left, while the countdown runs.
    static void DrawTimer(CSprite* sprite, CFont* font, int alpha);
    // "interface.bsprite" and the big menu font (the medium one when the big is not loaded).
    static CSprite* InterfaceSprite();
    static CFont* BigFont();

    CBaseControlScheme* GetControlScheme() const { return m_scheme; }
    int GetControlSchemeIndexField() const { return m_schemeIndex; }

protected:
    ILevelInterfaceHost* m_level = nullptr;
    CBaseControlScheme* m_scheme = nullptr;
    int m_schemeIndex = 0;
};
