// CHud: the in-game head-up display, a small 3D model (library object 1041) whose named nodes
// show the shield gauges, the weapon carousel, the counters and the pictures of the HUD
// buttons. It sways with the player's turns and steps, tilts while the camera shakes, and
// places the HUD buttons (CButtonHud, CButtonHudSweep), whose state it mirrors into the model.
// The level owns the one HUD, builds it when play starts, feeds it every frame and draws it.
// Main thread only.
//
// Every HUD button index starts at -1 and stays -1 for a kind the model did not register (a
// HUD built without its model registers none): InitButton then gives an empty rectangle, and
// SetButtonState and HideButton ignore any index that is not registered.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/vector3d.h"

#include <functional>
#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
class ICameraSceneNode;
} // namespace scene
namespace video {
class CMaterial;
} // namespace video
} // namespace vantry

class CButtonHud;
class CGameObject;
class CQuadsBufferSceneNode;
class CSprite;
class CHudShieldNode;
class CHudSweepControlNode;

class CHud
{
public:
    // HUD button kinds.
    enum EButtonKind
    {
        BTN_PAUSE = 0, BTN_PLAYLIST, BTN_GRENADE, BTN_MINES, BTN_FLASH_GRENADE, BTN_HEALTH_PACK,
        BTN_ARROW_LEFT, BTN_ARROW_RIGHT, BTN_KIND8, BTN_KIND_COUNT
    };

    struct TButtonStateNodes
    {
        vantry::scene::ISceneNode* rest = nullptr;
        vantry::scene::ISceneNode* pressed = nullptr;
        vantry::core::rect<short> rect{0, 0, 0, 0};
    };

    // Projects a world point through the HUD camera to screen pixels; false when it cannot.
    // By default the running level's screen-coordinates function with the HUD's own camera;
    // without a level or a camera, HUD nodes have no screen position and node-placed buttons
    // get an empty rectangle.
    using Projector = std::function<bool(const vantry::core::vector3df&, int&, int&)>;

    CHud();
    ~CHud();
    CHud(const CHud&) = delete;
    CHud& operator=(const CHud&) = delete;

    // Takes ownership of both objects (either may be null) and builds the gauges, the carousel
    // and the buttons from the HUD model's nodes.
    void Init(CGameObject* hud, CGameObject* tutorial);
    // Same, from a model root that the caller keeps (tests, tools).
    void InitFromRoot(vantry::scene::ISceneNode* root, vantry::scene::ISceneNode* tutorialRoot);
    // The material the three digit batches share (the HUD effect with "hud.tga"). Init makes it
    // from the model file when the scene has a video driver; null until then. The gauges and
    // the carousel each make their own (the carousel's takes each weapon's picture).
    const vantry::intrusive_ptr<vantry::video::CMaterial>& GetMaterial() const
    {
        return m_material;
    }
    void Update(int ms);
    // Places the HUD dummy for this frame's sway or tilt, while shown.
    void Render();

    void SetHudRotation(const vantry::core::vector3df& cameraPosition,
                        const vantry::core::vector3df& viewDirection);
    void SetExplosionParams(const vantry::core::vector3df& offset,
                            const vantry::core::quaternion& rotation);
    void ResetExplosion();
    void StartShake(int ms, float amplitude);
    void SetShieldPercent(float p);
    void SetMegaShieldPercent(float p);
    void EnabledWeapons(bool on);
    void EnabledGrenades(bool on);
    void SetTutorialAnimation(int kind);
    int GetTutorialAnimation() const { return m_tutorialAnimation; }

    // Appends a button; returns its index. A rest node and frame -1 place it by projecting the
    // node's box; else frame `frame` of "hud3d.bsprite" scaled from the 480 x 320 screen
    // (an empty rectangle when that sprite is not loaded).
    int RegisterButton(const char* restNode, const char* pressedNode, int frame);
    int GetButtonIndex(int kind) const;
    void SetButtonState(int index, bool pressed);
    void HideButton(int index);
    // Initialises the button with the registered rectangle of the kind (scaled away from the
    // screen origin by (sx, sy) when scale); an empty rectangle for an unregistered kind.
    void InitButton(CButtonHud* button, int kind, bool scale, float sx, float sy);
    const std::vector<TButtonStateNodes>& GetButtons() const { return m_buttons; }

    vantry::scene::ISceneNode* GetWeaponsPivot() const { return m_weapons; }
    CHudSweepControlNode* GetWeaponsSweepControlNode() const { return m_carousel; }
    CHudShieldNode* GetShieldGauge() const { return m_shieldGauge; }
    CHudShieldNode* GetMegaShieldGauge() const { return m_megaGauge; }
    // The counters' digit batches: 0 the loaded ammunition, 1 the reserve (4 quads each, under
    // "weapons", or under "ammo" on the smallest screens), and the grenade count (2 quads under
    // "grenade_button"); null when the model lacks their parent. The HUD holds a reference on
    // each, as on the gauges and the carousel.
    CQuadsBufferSceneNode* GetAmmoDigits(int i) const
    {
        return i == 0 || i == 1 ? m_ammoDigits[i] : nullptr;
    }
    CQuadsBufferSceneNode* GetGrenadeDigits() const { return m_grenadeDigits; }
    // Writes value's decimal digits, left to right from the node's origin, into the batch: one
    // quad per digit from frames 0-9 of the sprite, a digit's module in model units. Negative
    // values show 0; digits past the batch's room are dropped from the left (the batch shows
    // the lowest ones). Nothing without a batch or sprite.
    static void WriteNumber(CQuadsBufferSceneNode* node, CSprite* sprite, int value);
    bool GetNode2DPosition(vantry::scene::ISceneNode* node, int& x, int& y) const;
    // The power buttons' pictures and their count where the model puts them, or mirrored across
    // the screen's middle (the count then left of the pictures) for a left-handed player.
    void SetPowerButtonsLeftHanded(bool left);
    // The model's camera ("MM_camera"); null before Init or when the model has none.
    vantry::scene::ICameraSceneNode* GetCamera() const;
    static void GetPitchYaw(const vantry::core::vector3df& v, float& pitch, float& yaw);
    static void SetAutomaticCullingOff(vantry::scene::ISceneNode* node);
    void SetInMotion(bool moving);

    Projector m_project;
    bool m_shown = true;

    // Sway state, read by tests and the HUD's drawing.
    vantry::core::quaternion m_hudRotation;
    vantry::core::vector3df m_swayOffset{0, 0, 0};
    float m_yawSway = 0.0f;
    float m_pitchSway = 0.0f;
    vantry::core::vector3df m_scale{1, 1, 1};
    bool m_tiltActive = false;
    int m_shakeRemaining = 0;

private:
    vantry::scene::ISceneNode* Find(const char* name) const;
    void Release();
    void SetDigitsMaterial(const vantry::intrusive_ptr<vantry::video::CMaterial>& material);

    CGameObject* m_hudObject = nullptr;
    CGameObject* m_tutorialObject = nullptr;
    vantry::scene::ISceneNode* m_root = nullptr;
    vantry::scene::ISceneNode* m_camera = nullptr;
    vantry::scene::ISceneNode* m_dummy = nullptr;
    vantry::scene::ISceneNode* m_weapons = nullptr;
    vantry::scene::ISceneNode* m_ammo = nullptr;
    vantry::scene::ISceneNode* m_grenadeButton = nullptr;
    vantry::scene::ISceneNode* m_tutorialRoot = nullptr;
    vantry::scene::ISceneNode* m_tutorialDummy = nullptr;
    vantry::scene::ISceneNode* m_shield = nullptr;
    vantry::scene::ISceneNode* m_shieldRed = nullptr;
    vantry::scene::ISceneNode* m_shieldBlue = nullptr;
    vantry::scene::ISceneNode* m_megaHealth = nullptr;
    CHudShieldNode* m_shieldGauge = nullptr;
    CHudShieldNode* m_megaGauge = nullptr;
    CHudSweepControlNode* m_carousel = nullptr;
    CQuadsBufferSceneNode* m_ammoDigits[2] = {nullptr, nullptr};
    CQuadsBufferSceneNode* m_grenadeDigits = nullptr;
    // The power buttons' node's x in the model (right-handed).
    float m_grenadeButtonX = 0.0f;
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::core::vector3df m_tiltOffset{0, 0, 0};
    vantry::core::quaternion m_tiltRotation;
    vantry::core::vector3df m_lastDirection{0, 0, 0};
    vantry::core::vector3df m_lastPosition{0, 0, 0};
    float m_motionValue = 0.0f;
    vantry::core::vector3df m_basePosition{0, 0, 0};
    std::vector<TButtonStateNodes> m_buttons;
    int m_indices[BTN_KIND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_shakeDuration = 0;
    float m_shakeAmplitude = 0.0f;
    bool m_inMotion = false;
    float m_motionSign = 0.0f;
    int m_tutorialAnimation = 0;
};
