// CBaseControlScheme: one on-screen layout of touch and sensor controls for play, as the level,
// the level interfaces, the tutorials and the player modes see it. The eight layouts
// (ControlSchemes.h) build their controls in their constructors and own them.
//
// Five switches shared by all layouts say whether the move, rotate (look), shoot, second-shoot
// and jump controls may be live; flipping one through Enable...Control re-applies the current
// layout at once. They persist across layouts and levels for the program's life.
//
// Customisation record (a part of "interface.dat", written and read by the level): the
// left-handed byte (0 or 1; only layouts 2, 4, 7 and 8) and each movable control's position as
// x then y, 16-bit little-endian each, in the layout's order. Loading stores the byte as it is
// (saved positions are already mirrored) and shows that handedness on what the record does not
// hold (the jump sprite, the halves of layout 7), and clamps positions to the screen; a record cut short
// leaves the rest as it was and makes LoadCustomization return false, so the caller treats the
// file as one of another version. Main thread only.
#pragma once

#include <vector>

class CButton;

namespace vantry {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace vantry

class CBaseControlScheme
{
public:
    CBaseControlScheme() = default;
    virtual ~CBaseControlScheme() = default;
    CBaseControlScheme(const CBaseControlScheme&) = delete;
    CBaseControlScheme& operator=(const CBaseControlScheme&) = delete;

    virtual void Draw(int alpha) { (void)alpha; }
    virtual void SetEnabled(bool on) { (void)on; }
    // The movable controls' customize mode (touches drag them).
    virtual void EnableCustomizeMode(bool on);
    // The movable controls back to their defaults, mirrored when left-handed where the layout
    // mirrors.
    virtual void ResetCustomization();
    // False when the file took or gave fewer bytes than the record has.
    virtual bool SaveCustomization(vantry::io::IWriteFile* file);
    virtual bool LoadCustomization(vantry::io::IReadFile* file);
    virtual CButton* GetMoveControl() { return nullptr; }
    virtual CButton* GetRotateControl() { return nullptr; }
    virtual CButton* GetShootControl() { return nullptr; }
    virtual CButton* GetSecondShootControl() { return nullptr; }
    virtual CButton* GetJumpControl() { return nullptr; }
    virtual void SetLeftHanded(bool on) { m_leftHanded = on; }
    virtual void SetFullScreen(int width, int height) { (void)width, (void)height; }

    // Bytes of the customisation record.
    int GetCustomizationSize() const;
    bool IsLeftHanded() const { return m_leftHanded; }

    void EnableMoveControl(bool on);
    void EnableRotateControl(bool on);
    void EnableShootControl(bool on);
    void EnableShootSecondControl(bool on);
    void EnableJumpControl(bool on);
    // The switches' initial values (program start, tests).
    static void ResetSwitches();

    static bool m_bMoveControlEnabled;
    static bool m_bRotateControlEnabled;
    static bool m_bShootControlEnabled;
    static bool m_bJumpControlEnabled;
    static bool m_bShootSecondControlEnabled;

protected:
    // A control of the record, with its right-handed default position; `resettable` false
    // keeps ResetCustomization off it.
    struct SMovable
    {
        CButton* control;
        int x;
        int y;
        bool resettable;
    };
    void AddMovable(CButton* control, int x, int y, bool resettable = true);
    // Left-handed layouts mirror their movable controls when the flag changes.
    void MirrorMovables();
    // What a mirroring layout shows for a handedness besides the recorded positions (a flipped
    // jump sprite, swapped screen halves): set when the flag changes and again when a record
    // is loaded, whose flag is stored without mirroring the positions it holds.
    virtual void ShowHandedness(bool on) { (void)on; }

    bool m_leftHanded = false;
    // The record starts with the left-handed byte; the layout mirrors for left-handed play.
    bool m_mirrors = false;
    std::vector<SMovable> m_movables;

private:
    void Switch(bool& flag, bool on);
};
