// The menu object tree. IMenuObject is the base of everything the menu record file "menus.lvc"
// describes; CMenuContainer holds children (owned, in stream order) and forwards updates,
// drawing, touches and string events to them; CMenuScreen is a container the menu manager's
// screen stack shows, with a layout sprite, enter, idle and exit animations, Lua handlers and
// a place in the carousel of screens; CMenuScreen2d is a container drawn over the top screen.
// CMenuSprite places a widget from a layout frame and plays its animation. The record blocks
// that widget records share are read by the Read* helpers. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

#include <cstdint>
#include <string>
#include <vector>

class CGlyphSceneNode;
class CMemoryStream;
class CMenuContainer;
class CMenuSprite;
class CRTTObject;
class CSprite;

namespace vantry {
namespace scene {
class ICameraSceneNode;
class ISceneNode;
} // namespace scene
namespace video {
class IVideoDriver;
}
} // namespace vantry

// Template ids of the menu records.
enum E_MENU_TEMPLATE
{
    MENU_TEMPLATE_SCREEN = 3003,
    MENU_TEMPLATE_BUTTON = 3004,
    MENU_TEMPLATE_BACKGROUND3D = 3005,
    MENU_TEMPLATE_CAMERA = 3006,
    MENU_TEMPLATE_SLIDER = 4109,
    MENU_TEMPLATE_TABLE = 4110,
    MENU_TEMPLATE_SWEEP = 4111,
    MENU_TEMPLATE_SCREEN_DUMMY = 31005,
    MENU_TEMPLATE_SWITCH = 31007,
    MENU_TEMPLATE_OBJECT3D = 31008,
    MENU_TEMPLATE_TEXT_BOX = 31009,
    MENU_TEMPLATE_LIST = 31010,
    MENU_TEMPLATE_SCREEN2D = 31011,
    MENU_TEMPLATE_ABOUT_TEXT_BOX = 31012,
    MENU_TEMPLATE_TEXT = 31013,
    MENU_TEMPLATE_TEXTURE_PREVIEW = 31014,
    MENU_TEMPLATE_RECTANGLE = 31015
};

class IMenuObject
{
public:
    explicit IMenuObject(int templateId) : m_templateId(templateId) {}
    virtual ~IMenuObject();
    IMenuObject(const IMenuObject&) = delete;
    IMenuObject& operator=(const IMenuObject&) = delete;

    virtual void Load(CMemoryStream*) {}
    virtual void Init() {}
    virtual void Update(int) {}
    virtual void Render() {}
    virtual void OnTouchBegan(float, float) {}
    virtual void OnTouchEnded(float, float) {}
    virtual void OnTouchMoved(float, float) {}
    virtual void OnTouchCancelled() {}
    virtual void OnEvent(const std::string&, float) {}
    virtual void SetParent(CMenuContainer* parent) { m_parent = parent; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual void SetVisible(bool visible) { m_visible = visible; }
    virtual IMenuObject* FindObject(int id) { return id == m_id ? this : nullptr; }
    virtual CMenuContainer* FindContainer(int) { return nullptr; }
    virtual bool IsSelectable() { return false; }
    virtual bool IsActive() { return false; }
    virtual void SetActive(bool) {}
    virtual void OnKeyPressed(int) {}
    virtual void OnKeyReleased(int) {}

    CMenuContainer* GetScreenParent() const { return FindParentByTemplateId(MENU_TEMPLATE_SCREEN); }
    CMenuContainer* FindParentByTemplateId(int templateId) const;
    IMenuObject* FindObjectLocal(int id) const;
    static CMenuContainer* FindContainerGlobal(int id);
    // Sets the id and joins the container with parentId when the manager knows it.
    void JoinParent(int parentId);

    int m_templateId = 0;
    int m_id = -1;
    CMenuContainer* m_parent = nullptr;
    bool m_enabled = false;
    bool m_visible = true;
    CMenuSprite* m_sprite = nullptr;
};

// Record blocks that widget records share (the widget records read them in place; the
// game-objects library has record classes of its own for these types).
struct SMenuFontsBlock
{
    std::vector<int32_t> fonts;
    void Load(CMemoryStream* s);
};
struct SMenuSpritesBlock
{
    int32_t layoutSprite = 0;
    int32_t animationSprite = 0;
    void Load(CMemoryStream* s);
};
struct SMenuOptionTextsBlock
{
    std::vector<std::string> texts;
    void Load(CMemoryStream* s);
};
struct SMenuAlignBlock
{
    int32_t vertical = 0;
    int32_t horizontal = 0;
    void Load(CMemoryStream* s);
    // Anchor flags of CFont for this alignment.
    int AnchorFlags() const;
};

// The driver the menus draw with: the engine device's, else the scene manager's.
vantry::video::IVideoDriver* MenuVideoDriver();
// A touch point in the coordinates of the widget's screen: through the nearest enclosing
// screen's conversion, or scaled by the device scale factor outside screens. False when the
// screen's conversion fails.
bool MenuTouchPoint(const IMenuObject* widget, float& x, float& y);
// Draws a text with one of the menu manager's fonts in its colour (or grey), palette restored.
void DrawMenuText(int font, const char* text, int x, int y, int anchor, bool enabled);
// Whether (x, y), truncated, lies in the rectangle, edges included.
bool MenuRectContains(const vantry::core::rect<int16_t>& r, float x, float y);
// Loads a widget's Lua chunk and returns the reference of its handler "Obj<id>_<suffix>";
// -1 without a script manager, a script or such a function.
int LoadMenuHandler(const std::string& script, const char* chunk, int id, const char* suffix);
// The rectangle of a frame module of one of the menu manager's sprites; empty without the
// sprite.
vantry::core::rect<int16_t> MenuFModuleRect(int sprite, int frame, int frameModule);
// Reads a record that the widget keeps for its life: the widget takes it when the read
// succeeded; a record cut short is freed.
template <class TRecord, class TWidget, class TStream>
void LoadKeptRecord(TWidget& widget, TStream* s)
{
    TRecord* record = new TRecord();
    record->Load(s);
    if (s->HasError()) {
        delete record;
        return;
    }
    widget.Load(record);
}

// Lists in records are counted by a 32-bit field; more entries than this are refused (the
// stream is marked failed).
const int MENU_RECORD_LIST_LIMIT = 1024;

class CMenuContainer : public IMenuObject
{
public:
    explicit CMenuContainer(int templateId) : IMenuObject(templateId) {}
    ~CMenuContainer() override;

    void Load(CMemoryStream*) override {}
    void Init() override;
    void Update(int dt) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnTouchCancelled() override;
    void OnEvent(const std::string& name, float value) override;
    void SetEnabled(bool enabled) override;
    IMenuObject* FindObject(int id) override;
    CMenuContainer* FindContainer(int id) override;

    virtual void AddChild(IMenuObject* child);
    virtual void RemoveChild(IMenuObject* child);
    virtual void GetCenterPos(int id, int& x, int& y);
    // A new array of ChildLengthSlow() ids (the caller frees it), or null.
    virtual int* GetSelectableItemIDs();
    virtual int ChildLengthSlow();
    virtual int ChildLength();
    virtual int ChildVisbleLength();
    virtual void ChildPos(int index, int& x, int& y, int& id);
    void ChildPos5(int index, int& x, int& y, int& id);
    IMenuObject* FindChild(int id);
    void HandleKeysReleased(int key);

    virtual void raiseAsyncEvent(const std::string& name);
    void raiseSyncEvent(const std::string& name) { m_events.push_back(name); }
    virtual void SendSyncEvents();

    std::vector<IMenuObject*> m_children;
    std::vector<std::string> m_events;

protected:
    static void CenterOf(IMenuObject* child, int& x, int& y);
};

class CMenuSprite
{
public:
    using Rect16 = vantry::core::rect<int16_t>;
    // One animation tick in milliseconds (24 ticks a second).
    static const float k_menuSpriteAnimFrameTime;

    explicit CMenuSprite(IMenuObject* owner) : m_owner(owner) {}
    virtual ~CMenuSprite() = default;

    void SetSprite(CSprite* layout, CSprite* animation, int frame, int frameModule);
    void SetDisplaySprite(CSprite* sprite) { m_animSprite = sprite; }
    void PlayAnim(int anim, bool loop);
    void Update(int ms);
    void Render();
    void SetPos(int x, int y);
    void SetScale(float scale) { m_scale = scale; }
    Rect16 GetCollisionRect() const;
    Rect16 GetLayoutRect() const;
    int GetLayoutRectX() const { return m_posX + m_scrollX; }
    int GetLayoutRectY() const { return m_posY + m_scrollY; }
    int GetLayoutRectW() const { return int16_t(m_layoutRect.LowerRightCorner.X - m_layoutRect.UpperLeftCorner.X); }
    int GetLayoutRectH() const { return int16_t(m_layoutRect.LowerRightCorner.Y - m_layoutRect.UpperLeftCorner.Y); }
    Rect16 GetTextRect() const { return m_textRect; }
    int GetTextRectX() const { return m_textRect.UpperLeftCorner.X; }
    int GetTextRectY() const { return m_textRect.UpperLeftCorner.Y; }
    int GetTextRectW() const { return m_textRect.LowerRightCorner.X - m_textRect.UpperLeftCorner.X; }
    int GetTextRectH() const { return m_textRect.LowerRightCorner.Y - m_textRect.UpperLeftCorner.Y; }
    int GetCurrentAFrameOffsetX() const;
    int GetCurrentAFrameOffsetY() const;
    int GetHyperFrameFromFModule(int frame, int frameModule) const;
    int GetFModuleIdx(int frame, int frameModule) const;
    bool IsFinished() const { return m_finished; }

    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    IMenuObject* m_owner = nullptr;
    CSprite* m_animSprite = nullptr;
    CSprite* m_layoutSprite = nullptr;
    Rect16 m_layoutRect = Rect16(0, 0, 0, 0);
    Rect16 m_collisionRect = Rect16(0, 0, 0, 0);
    Rect16 m_textRect = Rect16(0, 0, 0, 0);
    int16_t m_posX = 0;
    int16_t m_posY = 0;
    int32_t m_anim = 0;
    int32_t m_frame = 0;
    int32_t m_time = 0;
    int32_t m_duration = 0;
    double m_accumulator = 0.0;
    bool m_looping = false;
    bool m_finished = false;
    float m_scale = 1.0f;
    vantry::video::SColor m_color = vantry::video::SColor(255, 255, 255, 255);
};

class CMenuScreen : public CMenuContainer
{
public:
    explicit CMenuScreen(int templateId = MENU_TEMPLATE_SCREEN);
    ~CMenuScreen() override;

    void Load(CMemoryStream* s) override;
    void Init() override;
    void Update(int dt) override;
    void Render() override;
    void OnEvent(const std::string& name, float value) override;
    void raiseAsyncEvent(const std::string& name) override { OnEvent(name, 0.0f); }
    void SendSyncEvents() override;

    virtual void OnEnterBegin();
    virtual void OnEnterFinished();
    virtual void OnExitEnd();
    virtual void SendGoToMenuEvent(int id);
    virtual void SendCloseScreenEvent();
    virtual void UpdateNodeAnim(int dt);
    virtual bool ScreenCoordsToProjectedScreen(float x, float y, float& outX, float& outY);

    void SetState(int state);
    void PushScreenForward() { ++m_targetSlot; }
    void PushScreenBackward() { --m_targetSlot; }
    bool IsAnimatedWheelVisible() const { return m_showsWheel; }
    bool IsAnimatedLineVisible() const { return m_showsLine; }
    void SetDummySlotName(const std::string& name) { m_dummySlotName = name; }
    void RefreshScreenNodes();
    void CalculateNodeAlpha(int from, int to, float t, float k);
    // The slot's transform and move duration (identity and 0 without a dummy).
    void GetSlot(int slot, vantry::core::matrix4& transform, int& duration) const;

    CRTTObject* m_rttScreen = nullptr;
    CGlyphSceneNode* m_rttNode = nullptr;
    int32_t m_currentSlot = 0;
    int32_t m_targetSlot = 0;
    int32_t m_slotTimer = 0;
    bool m_closePending = false;
    bool m_startScreen = false;
    bool m_showsWheel = false;
    bool m_showsLine = false;
    int32_t m_layoutSprite = 0;
    int32_t m_animationSprite = 0;
    int32_t m_layoutFrame = 0;
    int32_t m_layoutFrameModule = 0;
    int32_t m_idleAnim = 0;
    int32_t m_enterAnim = 0;
    int32_t m_exitAnim = 0;
    int32_t m_screen2dId = -1;
    int32_t m_state = 0;
    int32_t m_nextState = 0;
    int32_t m_onEnter = -1;
    int32_t m_onEnterFinished = -1;
    int32_t m_onExit = -1;
    std::string m_dummySlotName;

private:
    void StartHandler(int handler);
    void TakeRTTNode(int slot);
};

// A container drawn over the top screen (template 31011); its record is its id.
class CMenuScreen2d : public CMenuContainer
{
public:
    CMenuScreen2d() : CMenuContainer(MENU_TEMPLATE_SCREEN2D) {}
    void Load(CMemoryStream* s) override;
    // Its children inside a 2D pass of its own, unclipped.
    void Render() override;
};

// The 3D menu objects. Their records share a base part (id, position, rotation in degrees,
// scale, visible flag) and most a mesh part (a model file name and six unused flags). The
// background, 3D objects and dummies build their model file's scene at load (a model that
// cannot be built leaves the object without a node: it then shows nothing, and a dummy gives
// its record's transform instead); the camera builds its model's camera or a camera of its
// own. Nodes are held by the object and leave the scene with it.
struct SMenuObjectBase
{
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    bool visible = false;
    std::string model;
    void LoadBase(CMemoryStream* s, int& id);
    void LoadMesh(CMemoryStream* s);
    // The transform of the record's position, rotation and scale.
    vantry::core::matrix4 GetTransform() const;
    // The record's rotation as a quaternion (x, then y, then z).
    vantry::core::quaternion GetRotation() const;
};

// The records of the 3D menu objects, read field by field in this order: base part (object id
// into `id`, position, rotation, scale, visible flag), then as listed. Each object keeps its
// record's fields and reads it at load; the read stops at the first field the stream lacks
// (the stream's error flag says so).
struct CTemplateMenuBackground3d : SMenuObjectBase
{
    // base part, mesh part
    void Load(CMemoryStream* s, int& id);
};

struct CTemplateMenuCamera : SMenuObjectBase
{
    // base part, camera model file name
    void Load(CMemoryStream* s, int& id);
    std::string m_cameraModel;
};

struct CTemplateMenuScreenDummy : SMenuObjectBase
{
    // base part, mesh part, an integer, slot name
    void Load(CMemoryStream* s, int& id);
    int32_t m_duration = 0;
    std::string m_slotName;
};

struct CTemplateMenuObject3d : SMenuObjectBase
{
    // base part, mesh part, menu animation part (a first name, not used; the clip name; a flag,
    // not used), uses-menu-camera flag
    void Load(CMemoryStream* s, int& id);
    std::string m_clip;
    bool m_usesMenuCamera = false;
};

// The model file's scene with initLods run and the record's id, position, rotation and scale
// set; null when the name leaves the data folder or the model cannot be built. The caller
// holds the returned node.
vantry::scene::ISceneNode* BuildMenuModel(const SMenuObjectBase& record, int id);
// Adds (or removes) a held node to (from) the scene's root node.
void AttachMenuNode(vantry::scene::ISceneNode* node, bool attach);
// Removes a held node from its parent and drops it.
void ReleaseMenuNode(vantry::scene::ISceneNode*& node);

class CMenuScreenDummy : public IMenuObject, public CTemplateMenuScreenDummy
{
public:
    CMenuScreenDummy() : IMenuObject(MENU_TEMPLATE_SCREEN_DUMMY) {}
    ~CMenuScreenDummy() override;
    void Load(CMemoryStream* s) override;
    // The slot's transform: its node's relative transform, or the record's without a node.
    vantry::core::matrix4 GetTransform() const;
    vantry::scene::ISceneNode* GetSceneNode() const { return m_node; }
    void SetSlotName(const std::string& name) { m_slotName = name; }
    vantry::scene::ISceneNode* m_node = nullptr;
};

class CMenuCamera : public IMenuObject, public CTemplateMenuCamera
{
public:
    CMenuCamera() : IMenuObject(MENU_TEMPLATE_CAMERA) {}
    ~CMenuCamera() override;
    void Load(CMemoryStream* s) override;
    void SetEnabled(bool enabled) override;
    // The camera node (null without a scene manager).
    vantry::scene::ICameraSceneNode* GetSceneNode() const { return m_camera; }
    // Turns the camera into the orthographic view of smaller devices: W x H units across.
    void MakeOrthographic(int width, int height);
    vantry::scene::ICameraSceneNode* m_camera = nullptr;
    vantry::scene::ISceneNode* m_root = nullptr;
};

class CMenuBackground3d : public IMenuObject, public CTemplateMenuBackground3d
{
public:
    CMenuBackground3d() : IMenuObject(MENU_TEMPLATE_BACKGROUND3D) {}
    ~CMenuBackground3d() override;
    void Load(CMemoryStream* s) override;
    void SetEnabled(bool enabled) override;
    vantry::scene::ISceneNode* GetSceneNode() const { return m_node; }
    // The first camera of the model (not held), or null.
    vantry::scene::ICameraSceneNode* GetCameraNode() const { return m_camera; }
    vantry::scene::ISceneNode* m_node = nullptr;
    vantry::scene::ICameraSceneNode* m_camera = nullptr;
};

class CMenuObject3d : public IMenuObject, public CTemplateMenuObject3d
{
public:
    CMenuObject3d() : IMenuObject(MENU_TEMPLATE_OBJECT3D) {}
    ~CMenuObject3d() override;
    void Load(CMemoryStream* s) override;
    void SetEnabled(bool enabled) override;
    vantry::scene::ISceneNode* GetSceneNode() const { return m_node; }
    bool IsUsingMenuCamera() const { return m_usesMenuCamera; }
    // The smaller devices' placement: no rotation, moved by (-5, 0, -6), scaled flat.
    void FitToSmallScreen();
    vantry::scene::ISceneNode* m_node = nullptr;
};
