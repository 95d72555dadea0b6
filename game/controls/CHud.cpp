/*
 * Binds a 3D model to the game as its HUD. Init hangs the model in the scene, and InitFromRoot
 * looks up its parts by name, creates the gauges, carousel and digit batches, and records each
 * button's screen rectangle. Later calls change the visibility, position or contents of those
 * nodes, and Render shows the otherwise hidden model for one draw through the model's own camera.
 * SetHudRotation computes a sway from the viewer's movement, which Render applies unless an
 * explosion tilt is active. InitFromRoot can run again, because it first releases the nodes it
 * made before.
 */
#include "game/controls/CHud.h"

#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CHudMaterial.h"
#include "game/controls/CHudShieldNode.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/level/CLevel.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/app/CCustomResFactory.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <functional>

using vantry::core::vector3df;
using vantry::scene::ISceneNode;

namespace {

const float HudRadToDeg = 57.295776f;
const float HudDegToRad = 0.017453292f;

// Brings the difference of two angles back to the short way round: 170 - (-170) = 340 becomes -20.
// One turn is enough because both angles lie within -180 to 180.
float HudWrapDegrees(float d)
{
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

// Limits the movement taken from one call to 4 units per axis, so a sudden jump in position cannot
// throw the HUD far off.
float HudClampStep(float d)
{
    return std::max(-4.0f, std::min(4.0f, d));
}

} // namespace

CHud::CHud()
{
    // The level and camera are looked up at each call, so this can be set before either exists;
    // until then the projection reports failure. RegisterButton and GetNode2DPosition both go
    // through it.
    m_project = [this](const vector3df& p, int& x, int& y) {
        CLevel* level = CLevel::GetLevel();
        vantry::scene::ICameraSceneNode* camera = GetCamera();
        return level && camera && level->GetScreenCoordinatesFrom3DPosition(p, x, y, camera, false);
    };
    if (Is1024x768Res())
        m_scale = vector3df(0.88f, 1.0f, 1.0f);
    else if (Is1024x600Res())
        m_scale = vector3df(1.12f, 1.0f, 1.0f);
}

CHud::~CHud()
{
    // The HUD's own nodes come off the model before the objects that carry it are deleted. Both
    // objects given to Init belong to the HUD.
    Release();
    delete m_hudObject;
    delete m_tutorialObject;
}

// Detaches and drops the nodes the HUD created. The pointers are cleared as well, so a second call
// finds nothing to do, which both the destructor and a repeated InitFromRoot rely on.
void CHud::Release()
{
    for (ISceneNode* node : {static_cast<ISceneNode*>(m_shieldGauge),
                             static_cast<ISceneNode*>(m_megaGauge),
                             static_cast<ISceneNode*>(m_carousel)}) {
        if (!node)
            continue;
        // The parent's reference ends with removeChild and the one from creation with drop. A
        // gauge may have no parent when the model lacks its shield node.
        if (node->getParent())
            node->getParent()->removeChild(node);
        node->drop();
    }
    m_shieldGauge = m_megaGauge = nullptr;
    m_carousel = nullptr;
    // The HUD holds one reference on each digit batch too, so that a model torn down first
    // leaves nothing dangling here.
    for (CQuadsBufferSceneNode*& digits : {std::ref(m_ammoDigits[0]), std::ref(m_ammoDigits[1]),
                                           std::ref(m_grenadeDigits)}) {
        if (!digits)
            continue;
        if (digits->getParent())
            digits->getParent()->removeChild(digits);
        digits->drop();
        digits = nullptr;
    }
}

namespace {

// Creates a digit batch with room for the given number of quads, placed in the parent's space.
// Without a parent there is no batch, and the code that uses the batches skips a null one.
CQuadsBufferSceneNode* HudDigits(ISceneNode* parent, vantry::u32 quads, const vector3df& at,
                                 float yawDegrees, float scale)
{
    if (!parent)
        return nullptr;
    auto* node = new CQuadsBufferSceneNode(parent, quads, false);
    node->grab(); // the parent holds one reference, the HUD the other
    node->setPosition(at);
    vantry::core::quaternion turn;
    turn.set(0.0f, yawDegrees * HudDegToRad, 0.0f);
    node->setRotation(turn);
    node->setScale(vector3df(scale, scale, scale));
    node->setAutomaticCulling(vantry::scene::EAC_OFF);
    return node;
}

} // namespace

// Rebuilds the batch with one quad per decimal digit; a negative value is written as 0. Digits are
// split off lowest first and laid out in reverse, so 305 is stored as 5, 0, 3 and reads 3, 0, 5
// from left to right.
void CHud::WriteNumber(CQuadsBufferSceneNode* node, CSprite* sprite, int value)
{
    if (!node || !sprite)
        return;
    node->removeAllQuads();
    // A quad takes four vertices, so a capacity of 16 holds 4 digits.
    const int room = int(node->getVertexCapacity() / 4);
    char digits[16];
    int count = 0;
    unsigned v = value > 0 ? unsigned(value) : 0u;
    do {
        digits[count++] = char(v % 10);
        v /= 10;
    } while (v != 0 && count < int(sizeof digits));
    // A number too long for the batch keeps its low digits: 12345 with room for 4 shows as 2345.
    if (count > room)
        count = room;
    float x = 0.0f;
    for (int i = count - 1; i >= 0; --i) {
        // The digit's value from 0 to 9, not its character code, selects the picture. Each picture
        // advances x by its own width, so digits of different widths still touch.
        const int module = sprite->GetFirstModule(digits[i]);
        if (module < 0)
            continue;
        const CSprite::TexturePtr texture = sprite->GetTextureOfModule(module);
        CSprite::RectF uv;
        sprite->GetModuleUV(module, uv, sprite->GetFModuleFlags(sprite->GetFirstFModule(digits[i])),
                            texture);
        const float w = float(sprite->GetModuleWidth(module));
        const float h = float(sprite->GetModuleHeight(module));
        node->addQuad(vantry::core::rect<float>(x, 0.0f, x + w, h), uv, vector3df(0, 0, 0));
        x += w;
    }
}

void CHud::Init(CGameObject* hud, CGameObject* tutorial)
{
    m_hudObject = hud;
    m_tutorialObject = tutorial;
    vantry::scene::ISceneNode* root = hud ? hud->GetSceneNode() : nullptr;
    // The model hangs under the scene's root, hidden: only Render shows and draws it.
    if (root && g_sceneManager && !root->getParent())
        g_sceneManager->getRootSceneNode()->addChild(root);
    InitFromRoot(root, tutorial ? tutorial->GetSceneNode() : nullptr);
    // The tutorial model's components (its animations) start with the HUD; the model itself
    // stays hidden until a tutorial step shows it.
    if (root && tutorial) {
        tutorial->OnObjActivate();
        SetTutorialAnimation(0);
    }
}

ISceneNode* CHud::Find(const char* name) const
{
    return m_root ? m_root->getSceneNodeFromName(name) : nullptr;
}

// Binds the HUD to a model. With a null root only the release and the resets take place, and every
// button kind then maps to index -1.
void CHud::InitFromRoot(ISceneNode* root, ISceneNode* tutorialRoot)
{
    // Comes first because the old nodes may still hang under the previous model.
    Release();
    m_buttons.clear();
    std::fill(std::begin(m_indices), std::end(m_indices), -1);
    m_root = root;
    m_tutorialRoot = tutorialRoot;
    m_ammo = nullptr;
    if (root) {
        SetAutomaticCullingOff(root);
        m_camera = GetColladaCameraFromVisualScene(Find("MM_camera"), nullptr);
        // Absolute transforms must be current before the arrow buttons are registered, since their
        // rectangles are projected from them.
        root->updateAbsolutePosition(true);
        // The camera's matrices, so that nodes project through it before the first draw.
        if (m_camera)
            m_camera->onRegisterSceneNode();
        // These strings have to match the model's node names letter for letter, odd spellings
        // included.
        m_dummy = Find("Dummy_hud");
        m_shield = Find("sheald");
        m_shieldRed = Find("sheald_red");
        m_shieldBlue = Find("sheald_blue");
        m_megaHealth = Find("mega_health");
        // Each gauge is built from a model node that is hidden further down; the gauge itself is
        // hung under the shield node.
        m_shieldGauge = new CHudShieldNode(m_shieldBlue);
        m_megaGauge = new CHudShieldNode(m_megaHealth);
        m_shieldGauge->Init();
        m_megaGauge->Init();
        for (ISceneNode* n : {m_shieldRed, m_shieldBlue, m_megaHealth})
            if (n)
                n->setVisible(false);
        if (m_shield) {
            m_shield->addChild(m_shieldGauge);
            m_shield->addChild(m_megaGauge);
        }
        // Starts with a full shield, which also keeps the red node hidden, and an empty mega
        // gauge.
        SetShieldPercent(1.0f);
        m_megaGauge->UpdatePercent(0.0f);
        m_weapons = Find("weapons");
        m_grenadeButton = Find("grenade_button");
        // The original X is kept so that SetPowerButtonsLeftHanded can mirror from it.
        if (m_grenadeButton)
            m_grenadeButtonX = m_grenadeButton->getPosition().X;
        m_carousel = new CHudSweepControlNode();
        m_carousel->Init();
        if (m_weapons) {
            m_weapons->addChild(m_carousel);
            m_carousel->updateAbsolutePosition(true);
        }
        // The ammunition counters sit beside the carousel, except on the smallest screens where
        // the model's "ammo" node holds them unturned: only there is "ammo" the HUD's to show
        // and hide with the weapons.
        if (g_ScreenW == 480 && g_ScreenH == 320 && GetDeviceScaleFactor() <= 1.0f) {
            m_ammo = Find("ammo");
            m_ammoDigits[0] = HudDigits(m_ammo, 4, vector3df(12.0f, 0.0f, 6.8f), 0.0f, 1.0f);
            m_ammoDigits[1] = HudDigits(m_ammo, 4, vector3df(12.0f, 0.0f, -1.7f), 0.0f, 1.0f);
        } else {
            m_ammoDigits[0] = HudDigits(m_weapons, 4, vector3df(-47.0f, 0.0f, 8.5f), -1.0f, 0.88f);
            m_ammoDigits[1] = HudDigits(m_weapons, 4, vector3df(-47.0f, 0.0f, 0.5f), -5.0f, 0.88f);
        }
        // Registration order: the vector holds kinds 0-5, kind 8, then the two arrows.
        m_indices[BTN_PAUSE] = RegisterButton("pause_active", "pause_idle", 10);
        m_indices[BTN_PLAYLIST] = RegisterButton("playlist_idle", "playlist_active", 11);
        // The grenade, mines, flash grenade, health pack and kind 8 buttons all use frame 12 and
        // so share one screen rectangle.
        m_indices[BTN_GRENADE] = RegisterButton("grenade_idle", "grenade_active", 12);
        // There is no pressed picture here, so pressing simply hides the resting one.
        m_indices[BTN_MINES] = RegisterButton("mines", nullptr, 12);
        m_indices[BTN_FLASH_GRENADE] =
            RegisterButton("flash_grenade_idle", "flash_grenade_active", 12);
        m_indices[BTN_HEALTH_PACK] = RegisterButton("healt_pack_idle", "healt_pack_active", 12);
        m_indices[BTN_KIND8] = RegisterButton(nullptr, nullptr, 12);
        // A frame of -1 asks for a rectangle projected from the node's bounding box instead of one
        // read from the sprite.
        m_indices[BTN_ARROW_LEFT] = RegisterButton("arrow_left_idle", "arrow_left_active", -1);
        m_indices[BTN_ARROW_RIGHT] = RegisterButton("arrow_right_idle", "arrow_right_activ", -1);
        m_grenadeDigits = HudDigits(m_grenadeButton, 2, vector3df(22.0f, 0.0f, -1.0f), 0.0f, 1.0f);
        if (ISceneNode* numbers = Find("numbers"))
            numbers->setVisible(false);
        root->setVisible(false);
        vantry::video::IVideoDriver* driver =
            g_sceneManager ? g_sceneManager->getVideoDriver() : nullptr;
        // The material reaches only batches that already exist, so this follows the creation of
        // all three.
        if (driver)
            SetDigitsMaterial(CreateHudMaterial(
                driver, CCustomResFactory::getTexture(driver->getTextureManager(), HudTextureName)));
        if (tutorialRoot) {
            m_tutorialDummy = tutorialRoot->getSceneNodeFromName("Dummy_tutorial_hud");
            // Under the dummy node the tutorial model shares the sway and tilt that Render gives
            // the HUD.
            if (m_dummy && tutorialRoot->getParent() != m_dummy)
                m_dummy->addChild(tutorialRoot);
            SetTutorialAnimation(0);
        }
    }
    m_tiltActive = false;
    m_shakeRemaining = -1;
}

void CHud::SetDigitsMaterial(const vantry::intrusive_ptr<vantry::video::CMaterial>& material)
{
    for (CQuadsBufferSceneNode* digits : {m_ammoDigits[0], m_ammoDigits[1], m_grenadeDigits})
        if (digits)
            digits->setMaterial(material);
    m_material = material;
}

void CHud::Update(int ms)
{
    // The counter is not stopped at 0 and goes on falling until StartShake sets it again.
    m_shakeRemaining -= ms;
    if (m_tutorialObject)
        m_tutorialObject->Update(ms);
}

// Poses the dummy node, then draws the model once. The model is visible only between the two
// setVisible calls, which keeps it out of the scene's ordinary drawing.
void CHud::Render()
{
    if (!m_shown || !m_root)
        return;
    if (m_dummy) {
        // Sway and tilt exclude each other: while a tilt is active the sway values are kept but
        // not applied. The tilt branch leaves the scale as it was.
        if (!m_tiltActive) {
            m_dummy->setRotation(m_hudRotation);
            m_dummy->setPosition(m_basePosition - m_swayOffset);
            if (Is1024x768Res() || Is1024x600Res())
                m_dummy->setScale(m_scale);
        } else {
            vantry::core::quaternion q;
            // Halfway between no rotation and the stored one, so a tilt of 20 degrees is drawn as
            // 10.
            q.slerp(vantry::core::quaternion(), m_tiltRotation, 0.5f);
            m_dummy->setRotation(q);
            m_dummy->setPosition(m_tiltOffset);
        }
    }
    if (m_tutorialRoot && m_tutorialDummy && m_tutorialAnimation != 2)
        m_tutorialDummy->setPosition(m_tutorialDummy->getPosition());
    m_root->setVisible(true);
    m_root->updateAbsolutePosition(true);
    auto* scene = dynamic_cast<CVeskSceneManager*>(g_sceneManager);
    vantry::scene::ICameraSceneNode* camera = GetCamera();
    if (scene && camera) {
        // The scene's camera is put back after the draw, so whatever is drawn next still uses it.
        vantry::scene::ICameraSceneNode* previous = scene->getActiveCamera();
        scene->setActiveCamera(camera);
        scene->drawNode(m_root);
        scene->setActiveCamera(previous);
    }
    m_root->setVisible(false);
}

// Splits a direction into degrees, with Z as the vertical axis. Pitch runs from -90 to 90; yaw is
// measured from +X towards +Y and runs from -180 to 180. For (1, -1, 0) the pitch is 0 and the yaw
// is -45. The vector need not be normalized.
void CHud::GetPitchYaw(const vector3df& v, float& pitch, float& yaw)
{
    const float h = std::sqrt(v.X * v.X + v.Y * v.Y);
    // A vertical or zero vector has no heading; a fixed yaw of 90 avoids dividing by zero.
    if (h == 0.0f) {
        yaw = 90.0f;
        pitch = v.Z > 0.0f ? 90.0f : (v.Z < 0.0f ? -90.0f : 0.0f);
        return;
    }
    pitch = std::atan2(std::fabs(v.Z), h) * HudRadToDeg;
    if (v.Z < 0.0f)
        pitch = -pitch;
    // Rounding can push the ratio slightly past 1, where acos would return no number.
    const float c = std::max(-1.0f, std::min(1.0f, v.X / h));
    yaw = std::acos(c) * HudRadToDeg;
    if (v.Y < 0.0f)
        yaw = -yaw;
}

// Turns the change in view since the last call into a small rotation and offset. No elapsed time
// enters the sums, so the strength of the sway depends on how often this is called.
void CHud::SetHudRotation(const vector3df& position, const vector3df& direction)
{
    float pitch = 0, yaw = 0, lastPitch = 0, lastYaw = 0;
    GetPitchYaw(direction, pitch, yaw);
    GetPitchYaw(m_lastDirection, lastPitch, lastYaw);
    // A turn from 170 to -170 degrees is 20 the short way; halved to 10 and limited to 1.5, it
    // moves a resting sway to 0.75. Once the view stops turning, the sway halves with each call.
    float dYaw = HudWrapDegrees(yaw - lastYaw) * 0.5f;
    dYaw = std::max(-1.5f, std::min(1.5f, dYaw));
    m_yawSway = (dYaw + m_yawSway) * 0.5f;
    float dPitch = HudWrapDegrees(pitch - lastPitch) * 0.5f;
    dPitch = std::max(-0.9f, std::min(0.9f, dPitch));
    m_pitchSway = (dPitch + m_pitchSway) * 0.5f;
    m_hudRotation.set(m_pitchSway * HudDegToRad, 0.0f, m_yawSway * HudDegToRad);

    vector3df d(HudClampStep(position.X - m_lastPosition.X),
                HudClampStep(position.Y - m_lastPosition.Y),
                HudClampStep(position.Z - m_lastPosition.Z));
    // Clear horizontal movement cancels the vertical step, so the HUD does not bob with height
    // changes while the viewer moves along.
    if (std::fabs(d.X) >= 0.5f || std::fabs(d.Y) >= 0.5f)
        d.Z = 0.0f;
    // Turns the step from world axes to the view's own, with Y forwards and X to the right.
    // Looking along +Y, the yaw is 90, the angle 0, and the step stays as it is; looking along +X,
    // a step in X becomes one in Y.
    const float a = (90.0f - yaw) * HudDegToRad;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Each axis blends the new step with the old offset. A forward step of 4 from rest gives 1.2,
    // and steady movement approaches 4; height follows more slowly, with a weight of 0.1. Render
    // subtracts the result, so the HUD trails the movement.
    m_swayOffset.Z = 0.1f * d.Z + 0.9f * m_swayOffset.Z;
    m_swayOffset.Y = 0.3f * (c * d.Y + s * d.X) + 0.7f * m_swayOffset.Y;
    m_swayOffset.X = 0.3f * (c * d.X - s * d.Y) + 0.7f * m_swayOffset.X;
    // Stored last, because the differences above need the previous call's values.
    m_lastDirection = direction;
    m_lastPosition = position;
}

void CHud::SetExplosionParams(const vector3df& offset, const vantry::core::quaternion& rotation)
{
    m_tiltOffset = offset;
    // Negating X, Y and Z inverts a unit quaternion, so Render turns the HUD against the given
    // rotation. The tilt stays until ResetExplosion or InitFromRoot ends it.
    m_tiltRotation = vantry::core::quaternion(-rotation.X, -rotation.Y, -rotation.Z, rotation.W);
    m_tiltActive = true;
}

void CHud::ResetExplosion()
{
    // Only the turning sway is cleared; the position offset keeps its value and goes on blending
    // in SetHudRotation.
    m_yawSway = m_pitchSway = 0.0f;
    m_motionValue = 0.0f;
    m_tiltActive = false;
}

void CHud::StartShake(int ms, float amplitude)
{
    m_shakeRemaining = ms;
    m_shakeDuration = ms;
    m_shakeAmplitude = amplitude;
}

// Takes a fraction, not a percentage: InitFromRoot passes 1.0 for a full shield. At 0 or below the
// red node is shown.
void CHud::SetShieldPercent(float p)
{
    if (m_shieldGauge)
        m_shieldGauge->UpdatePercent(p);
    if (m_shieldRed)
        m_shieldRed->setVisible(p <= 0.0f);
}

void CHud::SetMegaShieldPercent(float p)
{
    if (m_megaGauge)
        m_megaGauge->UpdatePercent(p);
}

void CHud::EnabledWeapons(bool on)
{
    if (m_weapons)
        m_weapons->setVisible(on);
    // Set only in the smallest screen layout; elsewhere the counters are children of the weapons
    // node and are hidden with it.
    if (m_ammo)
        m_ammo->setVisible(on);
}

void CHud::EnabledGrenades(bool on)
{
    if (m_grenadeButton)
        m_grenadeButton->setVisible(on);
}

// Kind 1 plays the arrows, kind 2 the grenade, and 0 hides the model. Another value is stored but
// leaves the model as it is. The kind is remembered even without a model.
void CHud::SetTutorialAnimation(int kind)
{
    m_tutorialAnimation = kind;
    if (!m_tutorialRoot)
        return;
    // The arrows and grenade animations loop on the tutorial model while it is shown.
    if (kind == 1 || kind == 2) {
        m_tutorialRoot->setVisible(true);
        CAnimationComponent* animation =
            m_tutorialObject ? dynamic_cast<CAnimationComponent*>(
                                   m_tutorialObject->GetComponent(CAnimationComponent::TYPE))
                             : nullptr;
        if (animation) {
            animation->PlayAnimation(kind == 1 ? "tutorial_arrows" : "tutorial_grenade");
            animation->SetCurrentAnimationLoop(true);
        }
    } else if (kind == 0) {
        m_tutorialRoot->setVisible(false);
    }
}

// Adds a button and returns its index in m_buttons. The rectangle is either projected from the
// resting node, when the frame is -1, or taken from a frame of the HUD sprite. The button starts
// unpressed.
int CHud::RegisterButton(const char* restName, const char* pressedName, int frame)
{
    TButtonStateNodes b;
    b.rest = restName ? Find(restName) : nullptr;
    b.pressed = pressedName ? Find(pressedName) : nullptr;
    if (b.rest && frame == -1) {
        const vantry::core::aabbox3df& box = b.rest->getBoundingBox();
        const vector3df t = b.rest->getAbsoluteTransformation().getTranslation();
        bool any = false;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        for (int i = 0; i < 8 && m_project; ++i) {
            // The three low bits of i choose the edge on each axis, so the loop visits all eight
            // corners: i = 5 takes the maximum X, minimum Y and maximum Z.
            const vector3df p((i & 1 ? box.MaxEdge.X : box.MinEdge.X) + t.X,
                              (i & 2 ? box.MaxEdge.Y : box.MinEdge.Y) + t.Y,
                              (i & 4 ? box.MaxEdge.Z : box.MinEdge.Z) + t.Z);
            int x = 0, y = 0;
            // Corners that cannot be projected are left out; if none can, the rectangle stays at
            // zero.
            if (!m_project(p, x, y))
                continue;
            // The first projected corner sets all four limits, since starting from 0 would stretch
            // the rectangle to the screen's corner.
            x1 = any ? std::min(x1, x) : x, y1 = any ? std::min(y1, y) : y;
            x2 = any ? std::max(x2, x) : x, y2 = any ? std::max(y2, y) : y;
            any = true;
        }
        b.rect = vantry::core::rect<short>(short(x1), short(y1), short(x2), short(y2));
    } else {
        CSprite* sprite = CSpriteManager::Singleton
                              ? CSpriteManager::Singleton->GetSprite("hud3d.bsprite")
                              : nullptr;
        if (sprite) {
            CSprite::Rect16 r;
            sprite->GetFrameRect(r, frame, 0, 0, 0, 0, 0, true);
            // The sprite is laid out for 480 by 320. On a screen 960 wide, x 100 becomes 100 * 960
            // / 480 = 200; multiplying before dividing keeps the integer result exact enough.
            b.rect = vantry::core::rect<short>(
                short(r.UpperLeftCorner.X * g_ScreenW / 480), short(r.UpperLeftCorner.Y * g_ScreenH / 320),
                short(r.LowerRightCorner.X * g_ScreenW / 480), short(r.LowerRightCorner.Y * g_ScreenH / 320));
        }
    }
    // Has to precede SetButtonState, which ignores an index beyond the list.
    m_buttons.push_back(b);
    const int index = int(m_buttons.size()) - 1;
    SetButtonState(index, false);
    return index;
}

// An unknown kind gives -1, which SetButtonState and HideButton ignore.
int CHud::GetButtonIndex(int kind) const
{
    return kind >= 0 && kind < BTN_KIND_COUNT ? m_indices[kind] : -1;
}

void CHud::SetButtonState(int index, bool pressed)
{
    if (index < 0 || std::size_t(index) >= m_buttons.size())
        return;
    const TButtonStateNodes& b = m_buttons[std::size_t(index)];
    if (b.rest)
        b.rest->setVisible(!pressed);
    if (b.pressed)
        b.pressed->setVisible(pressed);
}

// Hides both pictures; the next SetButtonState brings one of them back.
void CHud::HideButton(int index)
{
    if (index < 0 || std::size_t(index) >= m_buttons.size())
        return;
    const TButtonStateNodes& b = m_buttons[std::size_t(index)];
    if (b.rest)
        b.rest->setVisible(false);
    if (b.pressed)
        b.pressed->setVisible(false);
}

// Hands the button its index and rectangle. A kind without an entry still initializes the button,
// with index -1 and an empty rectangle.
void CHud::InitButton(CButtonHud* button, int kind, bool scale, float sx, float sy)
{
    if (!button)
        return;
    const int index = GetButtonIndex(kind);
    vantry::core::rect<short> r(0, 0, 0, 0);
    if (index >= 0 && std::size_t(index) < m_buttons.size())
        r = m_buttons[std::size_t(index)].rect;
    if (scale) {
        // The factor is an addition, not a multiplier: 0.1 turns 100 into 110, and 0 changes
        // nothing. Coordinates scale from the screen's origin, so the rectangle moves as well as
        // grows.
        auto sc = [](short v, float f) { return short(float(v) + float(v) * f); };
        r = vantry::core::rect<short>(sc(r.UpperLeftCorner.X, sx), sc(r.UpperLeftCorner.Y, sy),
                                      sc(r.LowerRightCorner.X, sx), sc(r.LowerRightCorner.Y, sy));
    }
    button->Init(this, index, r);
}

vantry::scene::ICameraSceneNode* CHud::GetCamera() const
{
    // The type is checked before the static cast, so a node of another kind yields null instead of
    // a wrong pointer.
    return m_camera && m_camera->getType() == vantry::collada::ESNT_DAE_CAMERA
               ? static_cast<vantry::collada::CCameraSceneNode*>(m_camera)
               : nullptr;
}

bool CHud::GetNode2DPosition(ISceneNode* node, int& x, int& y) const
{
    if (!node || !m_project)
        return false;
    // Uses the transform from the node's last absolute update, and x and y are to be used only
    // when this returns true.
    return m_project(node->getAbsoluteTransformation().getTranslation(), x, y);
}

void CHud::SetPowerButtonsLeftHanded(bool left)
{
    if (m_grenadeButton) {
        vector3df at = m_grenadeButton->getPosition();
        // Mirrors from the stored X rather than the current one, so repeated calls with the same
        // value change nothing.
        at.X = left ? -m_grenadeButtonX : m_grenadeButtonX;
        m_grenadeButton->setPosition(at);
        m_grenadeButton->updateAbsolutePosition(true);
    }
    // The count's digits run rightwards from their origin: right of the pictures, or ending
    // left of them. The ammunition counts, left of the weapon carousel, go right of it, where
    // the mirrored pictures would otherwise cover them.
    if (m_grenadeDigits)
        m_grenadeDigits->setPosition(vector3df(left ? -30.0f : 22.0f, 0.0f, -1.0f));
    // The parent test leaves out the smallest screen layout, whose counters sit under the ammo
    // node. Both counters are created under the same parent, so testing the first covers the
    // second.
    if (m_ammoDigits[0] && m_ammoDigits[0]->getParent() == m_weapons) {
        m_ammoDigits[0]->setPosition(vector3df(left ? 34.0f : -47.0f, 0.0f, 8.5f));
        m_ammoDigits[1]->setPosition(vector3df(left ? 34.0f : -47.0f, 0.0f, 0.5f));
    }
}

void CHud::SetAutomaticCullingOff(ISceneNode* node)
{
    SetColladaNodeCulling(vantry::scene::EAC_OFF, node);
}

// Nothing calls this: the motion value it reads never changes, and the flag and sign it sets
// feed nothing the HUD draws.
void CHud::SetInMotion(bool moving)
{
    if (moving && !m_inMotion)
        m_motionSign = 1.0f;
    else if (!moving)
        m_motionSign = m_motionValue > 0.0f ? -1.0f : (m_motionValue < 0.0f ? 1.0f : 0.0f);
    m_inMotion = moving;
}
