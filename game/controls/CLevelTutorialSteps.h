// The nine tutorial steps a level script runs one at a time, each teaching one action: move,
// look around, shoot, reload, change weapon, shield, jump, grenade, paralyze. Each opens the part
// of the interface it teaches, points at it with a looping arrow from "tutorial.bsprite" (or a
// HUD animation), watches the on-foot interface's action flags or the player, and finishes with
// the base's end sequence. They are small and share their helpers, so they live together here.
// A step holds at most one arrow: a new one replaces (and frees) the one before. Under control
// scheme 8 (drag anywhere to look) no arrow is shown and other pages are typed.
#pragma once

#include "game/controls/ILevelTutorial.h"

#include "engine/core/vector3d.h"

class CLevelTutorialStep : public ILevelTutorial
{
public:
    explicit CLevelTutorialStep(ILevelTutorialHost* level) : ILevelTutorial(level) {}
    ~CLevelTutorialStep() override;

    void Draw() override;
    const CSpriteInstance* GetArrow() const { return m_arrow.get(); }

protected:
    // A new arrow (animation anim at (x, y)), replacing any previous one.
    void ShowArrow(int anim, int x, int y, bool loop);
    void ShowArrowAt(int anim, class CButton* control, bool loop);
    void DeleteArrow() { m_arrow.reset(); }
    bool Scheme8() const { return m_schemeIndex == 8; }
    static int LiveSchemeIndex();
    class CLevelInterfaceNormal* OnFoot() const;
    class CBaseControlScheme* OnFootScheme() const;
    int Field(int field) const;
    // The common end of a Skip: the gates and controls named by the step are opened first.
    void SkipAndFinish();

    std::unique_ptr<CSpriteInstance> m_arrow;
};

class CLevelTutorialMove : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialMove(ILevelTutorialHost* level);
    void Init() override;
    void Update(float ms) override;
    void Draw() override;
    void OnDialogOKPressed() override;
    void Skip() override;

private:
    int m_pages[1];
    vantry::core::vector3df m_start{0, 0, 0};
    bool m_active = false;
};

class CLevelTutorialRotate : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialRotate(ILevelTutorialHost* level);
    void Init() override { m_dialogStarted = false; }
    void Update(float ms) override;
    void Draw() override;
    void OnDialogOKPressed() override;
    void Skip() override;

private:
    int m_pages[2];
    bool m_active = false;
    bool m_firstAngle = false;
    bool m_secondAngle = false;
    bool m_hasTarget = false;
    vantry::core::vector3df m_target{0, 0, 0};
    bool m_dialogStarted = false;
    vantry::core::vector3df m_savedFacing{1, 0, 0};
};

class CLevelTutorialShoot : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialShoot(ILevelTutorialHost* level);
    void Init() override;
    void Update(float ms) override;
    void OnDialogOKPressed() override;
    void Skip() override;

private:
    int m_pages[1];
};

class CLevelTutorialReload : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialReload(ILevelTutorialHost* level);
    void Init() override;
    void Update(float ms) override;
    void OnDialogOKPressed() override { m_endTimer = 2000; }
    void Skip() override;

protected:
    // Counts the end timer down; true once it has run out.
    bool EndTimerExpired(float ms);

    int m_pages[1];
    bool m_active = false;
    int m_endTimer = -1;
};

class CLevelTutorialChangeWeapon : public CLevelTutorialReload
{
public:
    explicit CLevelTutorialChangeWeapon(ILevelTutorialHost* level);
    void Init() override;
    void Update(float ms) override;
};

class CLevelTutorialShield : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialShield(ILevelTutorialHost* level);
    void Init() override;
    void Update(float ms) override;
    void OnDialogOKPressed() override;
    void Skip() override;
    bool IsDraining() const { return m_draining; }
    bool IsRefilling() const { return m_refilling; }

private:
    int m_pages[1] = {8};
    bool m_draining = false;
    bool m_refilling = false;
};

class CLevelTutorialJump : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialJump(ILevelTutorialHost* level) : CLevelTutorialStep(level) {}
    void Init() override;
    void Update(float ms) override;
};

class CLevelTutorialGrenade : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialGrenade(ILevelTutorialHost* level) : CLevelTutorialStep(level) {}
    void Init() override;
    void Update(float ms) override;
};

class CLevelTutorialParalyze : public CLevelTutorialStep
{
public:
    explicit CLevelTutorialParalyze(ILevelTutorialHost* level) : CLevelTutorialStep(level) {}
    void Init() override;
    void Update(float ms) override;
};
