// CButtonAnim: a button drawn by a sprite animation that follows the touch: the normal
// animation at rest, the held one while a finger is down, the pressed one after a click, which
// plays once and holds its last frame until the owner calls Reset. A click registers only from
// the resting animation. An icon frame (another while held) and a caption may sit on top. The
// confirmation and death screens keep two in a CMenuButtons list. Raises no event: owners poll
// Pressed and PressedAnimFinished. Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <memory>
#include <string>

class CSprite;
class CSpriteInstance;

class CButtonAnim : public CButton
{
public:
    // iconFrame, pressedIconFrame: -1 for none.
    CButtonAnim(int x, int y, CSprite* sprite, int normalAnim, int heldAnim, int pressedAnim,
                int captionId, int soundKind, int iconFrame, int pressedIconFrame, int tag);
    CButtonAnim(int x, int y, CSprite* sprite, int normalAnim, int heldAnim, int pressedAnim,
                const char* caption, int soundKind, int iconFrame, int pressedIconFrame, int tag);
    ~CButtonAnim() override;

    bool PressedAnimFinished() const override;
    void Update() override;
    void Draw(int alpha) override;
    // Back to the reset position and the normal animation, enabled.
    void Reset() override;
    void SaveResetState() override;

    void SetText(int stringId);
    // Only while the normal animation plays and the new normal one differs.
    void SetButtonAnim(int normalAnim, int heldAnim, int pressedAnim);
    int GetCurrentAnim() const;

    std::unique_ptr<CSpriteInstance> m_instance;
    int m_normalAnim = 0;
    int m_heldAnim = 0;
    int m_pressedAnim = 0;
    int m_resetX = 0;
    int m_resetY = 0;
    std::string m_caption;
    bool m_hasCaption = false;
    int m_iconFrame = -1;
    int m_pressedIconFrame = -1;
    int m_captionOffsetX = 0;
    int m_captionOffsetY = 0;

private:
    void Init(CSprite* sprite, int normalAnim, int heldAnim, int pressedAnim);
    void StartAnim(int anim);
    void UpdateRect();
};
