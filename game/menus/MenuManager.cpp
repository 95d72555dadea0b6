/*
 * Loads the menus step by step, keeps the stack of open screens, and updates, draws and feeds
 * touches to them. LoadStep builds the object lists from the record stream; OnEnter then attaches
 * the manager to the input events and opens the start screen if the stack is empty. Screen changes
 * asked for by events are queued and carried out at the start of Update. With a menu camera on
 * OpenGL ES 2 the screens are shown on a small ring of quads with render targets, and the ring
 * positions must move together with the stack; otherwise the top screen is drawn directly.
 */
#include "game/menus/MenuManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/Font.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuList.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTable.h"
#include "game/menus/MenuTexts.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CRTTObject.h"
#include "game/render/CVeskSceneManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

CMenuManager* CMenuManager::Singleton = nullptr;

const char* const CMenuManager::m_sprites[2][2] = {
    {"menu_elements2.bsprite", "menu_elements2.tga"},
    {"2D_menu_elements.bsprite", "2D_menu_elements.tga"}};
const char* const CMenuManager::m_fontsEn[6] = {
    "menu_font_big.bsprite",    "menu_font_big.bsprite", "menu_font_medium.bsprite",
    "menu_font_medium.bsprite", "menu_font_sm.bsprite",  "menu_font_sm.bsprite"};

namespace {

const char* const kBackgroundSprite = "menu_background.bsprite";

// Holds the sprite position scaling off while the menus update or draw.
class CNoPositionScale
{
public:
    // The old value is saved and put back, not simply set to true, so a nested Update leaves
    // scaling off for the outer one.
    CNoPositionScale() : m_saved(CSprite::m_bPositionScale) { CSprite::m_bPositionScale = false; }
    ~CNoPositionScale() { CSprite::m_bPositionScale = m_saved; }

private:
    bool m_saved;
};

vantry::video::IVideoDriver* Driver()
{
    return MenuVideoDriver();
}

// Objects removed from the tree while the menus update are deleted once the update is over.
std::vector<IMenuObject*> s_pendingDeletes;
// Menu walks in progress (updates and touch dispatch): a screen push from a handler updates
// the menus from inside a walk of the children, which may still reach the removed objects.
// They are deleted when the outermost walk ends.
int s_walkDepth = 0;

// The list is swapped out first, so an object queued by a destructor goes into a fresh list and
// does not disturb the loop.
void DeletePending()
{
    std::vector<IMenuObject*> pending;
    pending.swap(s_pendingDeletes);
    for (IMenuObject* o : pending)
        delete o;
}

class CMenuWalk
{
public:
    // Place one at the top of each function that walks the children and may run handlers. Copying
    // is barred because a copy would lower the count twice for one increase.
    CMenuWalk() { ++s_walkDepth; }
    ~CMenuWalk()
    {
        if (--s_walkDepth == 0)
            DeletePending();
    }
    CMenuWalk(const CMenuWalk&) = delete;
    CMenuWalk& operator=(const CMenuWalk&) = delete;
};

// The on-screen keyboard's characters by key (10 to 58).
char KeyCharacter(int key, bool shift)
{
    static const char plain[] = "qwertyuiopasdfghjklzxcvbnm";
    static const char shifted[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static const char second[] = "1234567890-/:;()@\".,?!'";
    if (key >= 10 && key <= 35)
        return (shift ? shifted : plain)[key - 10];
    if (key >= 36 && key <= 58)
        return second[key - 36];
    return 0;
}

// Gives the six-bit value of a character, or -1 for one outside the alphabet. The padding sign '='
// is outside it too, so callers deal with padding themselves.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

CMenuManager::CMenuManager()
{
    // Set first, and cleared last in the destructor, because menu objects reach the manager
    // through it.
    Singleton = this;
    // Picks the render target size from the screen width times the scale, with the known widths
    // tested before the general small-screen case. A width of 400 at scale 2 matches 800 / 2 and
    // gets 800 x 480; a width of 480 gets 480 x 320 at scale 1, but 960 x 640 at scale 2.
    const float s = GetDeviceScaleFactor();
    const float w = float(g_ScreenW);
    if (w == 854.0f / s) {
        m_rttWidth = 854;
        m_rttHeight = 480;
    } else if (w == 800.0f / s) {
        m_rttWidth = 800;
        m_rttHeight = 480;
    } else if (g_ScreenW < 513 && s <= 1.0f) {
        m_rttWidth = 480;
        m_rttHeight = 320;
    } else if (w == 1024.0f / s) {
        m_rttWidth = 1024;
        m_rttHeight = 600;
    } else {
        m_rttWidth = 960;
        m_rttHeight = 640;
    }
}

CMenuManager::~CMenuManager()
{
    Unload();
    // Withdraws from the event manager, which would otherwise keep a pointer to a deleted
    // listener.
    if (m_attached)
        OnExit();
    if (Singleton == this)
        Singleton = nullptr;
}

bool CMenuManager::IsPlatformOpenGLES2() const
{
    return Platform::s_isOpenGLES2;
}

bool CMenuManager::HasMenuCamera() const
{
    return !m_cameras.empty() && m_cameras[0]->GetSceneNode();
}

bool CMenuManager::UsesCarousel() const
{
    // The quads are seen through the menu camera: menu data without one draws its screens
    // straight to the screen.
    return Platform::s_isOpenGLES2 && !m_rttNodes.empty() &&
           m_rttScreens.size() == m_rttNodes.size() && HasMenuCamera();
}

// Loading ------------------------------------------------------------------------------------

void CMenuManager::LoadInit()
{
    m_loadStep = 0;
    m_loaded = false;
    m_streamFailed = false;
}

// Does one step for each call and returns 1 once the step that sets m_loaded has run, so the
// caller keeps calling it, one call per frame. Numbers without a case just pass. The order
// matters: scripts are ready before the records, and sprites and quads before the objects' Init.
int CMenuManager::LoadStep(CMemoryStream* stream)
{
    if (m_loaded)
        return 1;
    switch (m_loadStep) {
    case 2:
        // Models the menus instantiate switch their detail levels by the menus' own table.
        CCustomColladaFactory::SetCurrentLodTable(m_lodTable);
        break;
    case 3:
        if (!CLuaScriptManager::Singleton) {
            new CLuaScriptManager();
            // Remembered so that Unload deletes just a script manager that was made here, not one
            // that another owner brought.
            m_ownsLua = true;
        }
        break;
    case 5:
        if (CLuaScriptManager::Singleton)
            CLuaScriptManager::Singleton->Init();
        break;
    case 7:
        ResetChoices();
        break;
    case 9:
        m_recordCount = stream ? stream->ReadInt() : 0;
        break;
    case 10: {
        if (!stream) {
            // Loading goes on after a failed stream; the flag is what tells the caller.
            m_streamFailed = true;
            break;
        }
        // Reads at most RECORDS_PER_FRAME records, then returns without raising m_loadStep, so the
        // next call comes back to this step. The end marker or a failed read leaves the loop and
        // lets the step count move on.
        for (int n = 0; n < RECORDS_PER_FRAME; ++n) {
            if (LoadNextObject(stream) == 0)
                goto recordsDone;
            // The count is the file's word and is no bound: it may go below zero, but it stops
            // at the lowest value instead of overflowing.
            if (m_recordCount > INT32_MIN)
                --m_recordCount;
        }
        return 0; // more records next frame
    recordsDone:
        break;
    }
    case 11:
        if (CGameSettings::Singleton)
            m_useGyro = CGameSettings::Singleton->m_useGyroscope;
        LoadSprites();
        break;
    case 16:
    case 17:
        // The targets and their quads are made together, once, for menus with a camera.
        if (HasMenuCamera())
            CreateRTTPools(RTT_POOL_SIZE);
        break;
    case 18:
        // Runs after all records are in and the sprites are loaded, because a button's Init, for
        // one, looks up its sprites.
        for (CMenuCamera* c : m_cameras)
            c->Init();
        for (CMenuScreen* s : m_screens)
            s->Init();
        for (CMenuBackground3d* b : m_backgrounds)
            b->Init();
        for (CMenuScreen2d* s : m_screens2d)
            s->Init();
        break;
    case 20:
        m_loaded = true;
        break;
    default:
        break;
    }
    ++m_loadStep;
    return 0;
}

void CMenuManager::LoadSprites()
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites)
        return;
    sprites->LoadSprite(m_sprites[0][0],
                        std::vector<const char*>{"menu_elements2.tga", "flags.tga",
                                                 "loadout_icons.tga"},
                        false);
    sprites->LoadSprite(m_sprites[1][0], m_sprites[1][1], false);
    LoadLevelSprites(sprites, true);
    // The flat background is drawn only when the screens go straight to the screen. The
    // carousel's quads are made at a later step: here its camera (loaded with the records)
    // tells whether it will be used.
    const bool carousel = Platform::s_isOpenGLES2 && HasMenuCamera();
    // A negative result means the sprite did not load; the menus go on without the background, and
    // Render checks for that.
    if (!carousel &&
        sprites->LoadSprite(kBackgroundSprite, "menu_background.tga", false) < 0)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Can't load menu background sprite!");
    m_spritesLoaded = true;
}

void CMenuManager::UnloadSprites()
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    // The flag keeps unloads paired with loads: a second Unload, or one before the sprites step,
    // does nothing here.
    if (!sprites || !m_spritesLoaded)
        return;
    sprites->UnloadSprite(m_sprites[0][0]);
    sprites->UnloadSprite(m_sprites[1][0]);
    LoadLevelSprites(sprites, false);
    sprites->UnloadSprite(kBackgroundSprite);
    m_spritesLoaded = false;
}

void CMenuManager::LoadLevelSprites(CSpriteManager* sprites, bool load)
{
    // The sprite and image of every campaign level, then of every multiplayer map: the level
    // pages and the match set-up show them.
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (levels == nullptr)
        return;
    // One loop serves loading and unloading, so both cover the same levels. Levels without a
    // sprite name are skipped.
    for (const auto* list : {&levels->m_levels, &levels->m_mpLevels}) {
        for (const CLevelsManager::SLevelInfo& level : *list) {
            if (level.sprite.empty())
                continue;
            if (load)
                sprites->LoadSprite(level.sprite.c_str(), level.spriteImage.c_str(), false);
            else
                sprites->UnloadSprite(level.sprite.c_str());
        }
    }
}

// Reads one record and puts the object where it belongs. Returns 0 to end the records, at the
// marker or on a failed read, and 1 to go on. The stream holds the template id first, then the
// record that the object's own Load reads.
int CMenuManager::LoadNextObject(CMemoryStream* stream)
{
    const int templateId = stream->ReadInt();
    if (stream->HasError()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "menus: the menu data ends without its end marker");
        m_streamFailed = true;
        return 0;
    }
    // Any negative id is the end marker.
    if (templateId < 0)
        return 0;
    IMenuObject* object = nullptr;
    switch (templateId) {
    case MENU_TEMPLATE_SCREEN:
        object = new CMenuScreen();
        break;
    case MENU_TEMPLATE_BUTTON:
        object = new CMenuAnimatedButton();
        break;
    case MENU_TEMPLATE_BACKGROUND3D:
        object = new CMenuBackground3d();
        break;
    case MENU_TEMPLATE_CAMERA:
        object = new CMenuCamera();
        break;
    case MENU_TEMPLATE_SCREEN_DUMMY:
        object = new CMenuScreenDummy();
        break;
    case MENU_TEMPLATE_OBJECT3D:
        object = new CMenuObject3d();
        break;
    case MENU_TEMPLATE_SCREEN2D:
        object = new CMenuScreen2d();
        break;
    case MENU_TEMPLATE_SLIDER:
        object = new CMenuSlider();
        break;
    case MENU_TEMPLATE_SWITCH:
        object = new CMenuSwitch();
        break;
    case MENU_TEMPLATE_TEXT:
        object = new CMenuText();
        break;
    case MENU_TEMPLATE_TEXT_BOX:
        object = new CMenuTextBox();
        break;
    case MENU_TEMPLATE_ABOUT_TEXT_BOX:
        object = new CMenuAboutTextBox();
        break;
    case MENU_TEMPLATE_TEXTURE_PREVIEW:
        object = new CMenuTexturePreview();
        break;
    case MENU_TEMPLATE_RECTANGLE:
        object = new CMenuRectangle();
        break;
    case MENU_TEMPLATE_LIST:
        object = new CMenuList();
        break;
    case MENU_TEMPLATE_TABLE:
        object = new CMenuTable();
        break;
    case MENU_TEMPLATE_SWEEP:
        object = new CMenuSweep();
        break;
    default:
        return 1; // an unlisted id: nothing more is read
    }
    object->Load(stream);
    // An object may have joined its parent before the failure showed, so it is taken out there
    // before it is deleted; the parent would keep a dead pointer otherwise.
    auto discard = [&](IMenuObject* o) {
        if (o->m_parent)
            o->m_parent->RemoveChild(o);
        delete o;
    };
    if (stream->HasError()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "menus: the menu data ends inside a record of template %d",
                                  templateId);
        discard(object);
        m_streamFailed = true;
        return 0;
    }
    // True on a screen that is none of the three named sizes and has a scale of at most 1; such
    // screens get adjusted slots, camera and 3D objects below.
    const bool unlisted = !Is854x480Res() && !Is800x480Res() && !Is1024x600Res() &&
                          GetDeviceScaleFactor() <= 1.0f;
    switch (templateId) {
    case MENU_TEMPLATE_SCREEN:
        if (unlisted)
            static_cast<CMenuScreen*>(object)->SetDummySlotName("slot3gs");
        m_screens.push_back(static_cast<CMenuScreen*>(object));
        break;
    case MENU_TEMPLATE_BACKGROUND3D:
        if (!Platform::s_isOpenGLES2)
            delete object;
        else
            m_backgrounds.push_back(static_cast<CMenuBackground3d*>(object));
        break;
    case MENU_TEMPLATE_CAMERA:
        if (unlisted)
            static_cast<CMenuCamera*>(object)->MakeOrthographic(m_rttWidth, m_rttHeight);
        m_cameras.push_back(static_cast<CMenuCamera*>(object));
        break;
    case MENU_TEMPLATE_SCREEN_DUMMY:
        m_dummies.push_back(static_cast<CMenuScreenDummy*>(object));
        break;
    case MENU_TEMPLATE_OBJECT3D:
        if (!Platform::s_isOpenGLES2 && object->m_id == 31060) {
            delete object;
        } else {
            if (unlisted)
                static_cast<CMenuObject3d*>(object)->FitToSmallScreen();
            m_objects3d.push_back(static_cast<CMenuObject3d*>(object));
        }
        break;
    case MENU_TEMPLATE_SCREEN2D:
        m_screens2d.push_back(static_cast<CMenuScreen2d*>(object));
        break;
    default:
        // Objects of the remaining templates are reached through their parent alone. Without one
        // no list here would hold them, so they are deleted at once.
        if (!object->m_parent) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "menus: object %d joins no container and is dropped",
                                      object->m_id);
            delete object;
        }
        break;
    }
    return 1;
}

vqGameState* CMenuManager::CreateMainMenu()
{
    return CreateMainMenuState();
}

void CMenuManager::OpenEndScreens()
{
    // A long step first lets running animations move on, then the textures are redrawn. The two
    // screens are stacked in this order, so 31095 ends on top with 1045 below it.
    Update(3000);
    RefreshVisibleScreensTextures();
    PushMenuScreen(1045);
    PushMenuScreen(31095);
}

// The driver the menus draw with: the scene manager's.
static vantry::video::IVideoDriver* SceneDriver()
{
    return g_sceneManager ? g_sceneManager->getVideoDriver() : nullptr;
}

void CMenuManager::ResetChoices()
{
    // Every choice the menus and their scripts make starts again from 0 with each load, so a
    // choice of the last visit never reaches the next match or mission unasked.
    m_difficulty = m_level = m_levelSection = m_mpLevel = 0;
    m_mpTimeLimit = m_mpScoreLimit = m_mpMaxPlayers = m_mpGameMode = 0;
    m_mpAimAssist = m_mpFriendlyFire = m_mpWeaponsStay = m_mpRageMode = false;
    m_startLevel = false;
    // The match-kind marks (Bluetooth, local, online, server, client) stay: they say which road
    // led to the match, and the screens the front end rebuilds after it (the room search and its
    // filters) read them again when the menus are loaded back.
}

void CMenuManager::ClearGlobalFog()
{
    vantry::video::IVideoDriver* driver = SceneDriver();
    vantry::video::CGlobalMaterialParameterManager* parameters =
        driver ? driver->getGlobalMaterialParameterManager() : nullptr;
    // 0xFFFF stands for no such parameter, and a missing driver is given the same value, so one
    // test covers both.
    const unsigned short colour = driver ? driver->getFogColorID(0) : 0xFFFF;
    if (!parameters || colour == 0xFFFF)
        return;
    // No fog: a transparent black that starts far beyond anything the menus draw. The fog's
    // start-end pair follows its colour and density.
    parameters->setParameter(colour, 0, vantry::video::SColor(0, 0, 0, 0));
    parameters->setParameter(static_cast<unsigned short>(colour + 2), 0,
                             vantry::core::vector2d<float>(100000.0f, 1000000.0f));
}

void CMenuManager::OnEnter()
{
    m_lastFrameTime = Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
    // A level may have left its fog in the global parameters.
    ClearGlobalFog();
    // The flag keeps a second OnEnter from attaching the manager twice, which would deliver each
    // touch twice.
    if (GlobalEventManager::Singleton && !m_attached) {
        GlobalEventManager::Singleton->attach(1, this);
        GlobalEventManager::Singleton->attach(5, this);
        GlobalEventManager::Singleton->attach(6, this);
        m_attached = true;
    }
    // A touch held when the menus were last left must not block the first touch now: onEvent takes
    // a new one only while this is negative.
    m_capturedTouch = -1;
    if (!m_cameras.empty())
        m_cameras[0]->SetEnabled(true);
    if (!m_backgrounds.empty()) {
        m_backgrounds[0]->SetEnabled(true);
        vantry::scene::ICameraSceneNode* camera = m_backgrounds[0]->GetCameraNode();
        if (camera && g_sceneManager) {
            g_sceneManager->setActiveCamera(camera);
            camera->setFarValue(10000.0f);
        }
    }
    for (CMenuObject3d* o : m_objects3d)
        o->SetEnabled(true);
    // A stack that is still filled is kept, so entering again shows the screen that was open.
    if (m_stack.empty())
        StartOfStack();
}

void CMenuManager::StartOfStack()
{
    // The first screen marked as start screen wins. Without one the stack stays as it was.
    for (CMenuScreen* s : m_screens) {
        if (s->m_startScreen) {
            GoToMenuScreen(s);
            return;
        }
    }
}

void CMenuManager::OnExit()
{
    if (GlobalEventManager::Singleton && m_attached) {
        GlobalEventManager::Singleton->withdraw(1, this);
        GlobalEventManager::Singleton->withdraw(5, this);
        GlobalEventManager::Singleton->withdraw(6, this);
    }
    m_attached = false;
}

void CMenuManager::Update(int dt)
{
    CNoPositionScale noScale;
    CMenuWalk walk;
    // Queued screen changes come first, so the rest of this update already works on the new top
    // screen.
    SendSyncEvents();
    // A negative step asks for the application's own frame step, or 0 without an application.
    if (dt < 0)
        dt = Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
    m_lastFrameTime = dt;
    if (CMenuScreen* top = GetTopScreen())
        top->Update(dt);
    for (CMenuBackground3d* b : m_backgrounds)
        b->Update(dt);
    for (CMenuObject3d* o : m_objects3d)
        o->Update(dt);
    if (UsesCarousel()) {
        // UpdateNodeAnim can finish a screen's move and take a screen off the stack, which shifts
        // the indices. The loop then stops, and the new top screen gets its step directly.
        const size_t size = m_stack.size();
        for (int i = GetBottomScreenIdx(); i < int(m_stack.size()); ++i) {
            m_stack[size_t(i)]->UpdateNodeAnim(dt);
            if (m_stack.size() != size) {
                if (CMenuScreen* top = GetTopScreen())
                    top->UpdateNodeAnim(dt);
                break;
            }
        }
    } else if (CMenuScreen* top = GetTopScreen()) {
        top->UpdateNodeAnim(dt);
    }
    if (m_current2dScreen >= 0 && m_current2dScreen < int(m_screens2d.size()))
        m_screens2d[size_t(m_current2dScreen)]->Update(dt);
    // Comes after the screens' updates, so a click that ended in this frame has already released
    // itself.
    ReleaseStaleClick();
    if (CLuaScriptManager::Singleton)
        CLuaScriptManager::Singleton->Update(dt);
}

void CMenuManager::ReleaseStaleClick()
{
    if (m_clickedButton < 0)
        return;
    // Only the top screen and the current 2D screen are updated: a button elsewhere never ends
    // its click, and the touches it holds back would wait for ever (a state changed the screen
    // under the player's tap). Its click is dropped with its screen.
    CMenuScreen* top = GetTopScreen();
    CMenuScreen2d* screen2d = m_current2dScreen >= 0 && m_current2dScreen < int(m_screens2d.size())
                                  ? m_screens2d[size_t(m_current2dScreen)]
                                  : nullptr;
    if ((top && top->FindObject(m_clickedButton)) ||
        (screen2d && screen2d->FindObject(m_clickedButton)))
        return;
    if (CMenuAnimatedButton* button = dynamic_cast<CMenuAnimatedButton*>(FindObject(m_clickedButton)))
        if (button->m_state == 4)
            button->SetState(2);
    m_clickedButton = -1;
}

void CMenuManager::Render()
{
    CNoPositionScale noScale;
    vantry::video::IVideoDriver* driver = Driver();
    vantry::scene::CSceneManager* scene = g_sceneManager;
    if (scene && !m_backgrounds.empty() && m_backgrounds[0]->GetCameraNode())
        scene->setActiveCamera(m_backgrounds[0]->GetCameraNode());
    // Uses the step stored by the last Update, so scene and menus advance by the same time.
    if (scene)
        scene->update(float(m_lastFrameTime), false);
    if (UsesCarousel()) {
        // The top screen is drawn before the 3D background and the quads, so the quads drawn later
        // in this frame show its current picture.
        if (CMenuScreen* top = GetTopScreen())
            top->Render();
        RenderBackground3d();
    } else {
        CSprite* background =
            CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(kBackgroundSprite)
                                      : nullptr;
        if (background) {
            if (driver)
                driver->beginScene2D();
            background->PaintFrame(0, 0, 0, 0, 0, 0, 255);
            if (driver)
                driver->endScene2D();
        }
        if (m_menusActive)
            if (CMenuScreen* top = GetTopScreen())
                top->Render();
    }
    // With the menus inactive the background is still drawn, but no quads, menu-camera objects or
    // 2D screen.
    if (!m_menusActive)
        return;
    if (UsesCarousel())
        DrawCarousel();
    DrawMenuCameraObjects();
    if (m_current2dScreen >= 0 && m_current2dScreen < int(m_screens2d.size()))
        m_screens2d[size_t(m_current2dScreen)]->Render();
}

void CMenuManager::DrawCarousel()
{
    vantry::scene::CSceneManager* scene = g_sceneManager;
    if (!scene)
        return;
    // UsesCarousel has been checked by Render, so the first camera and its node exist here.
    scene->setActiveCamera(m_cameras[0]->GetSceneNode());
    SortRTTNodes();
    for (CGlyphSceneNode* node : m_rttDrawList) {
        // A nearly transparent quad is skipped. Unused quads start with alpha 0 and so are not
        // drawn.
        if (node->getColor().a <= 10)
            continue;
        // Quads stay hidden outside this loop, so the drawing of the whole scene in
        // RenderBackground3d leaves them out and they appear here, in sorted order.
        node->setVisible(true);
        node->updateAbsolutePosition(false);
        DrawSceneNode(node);
        node->setVisible(false);
    }
}

void CMenuManager::DrawMenuCameraObjects()
{
    vantry::scene::CSceneManager* scene = g_sceneManager;
    if (!scene)
        return;
    for (CMenuObject3d* o : m_objects3d) {
        vantry::scene::ISceneNode* node = o->GetSceneNode();
        if (!o->m_enabled || !o->IsUsingMenuCamera() || !node)
            continue;
        // Shown just for its own draw, like the quads, so it is not drawn a second time with the
        // background scene.
        node->setVisible(true);
        node->onAnimate(vantry::u32(scene->getTime()));
        DrawSceneNode(node);
        node->setVisible(false);
    }
}

void CMenuManager::DrawSceneNode(vantry::scene::ISceneNode* node)
{
    // The game's own scene manager can draw a single node; any other one is asked to draw from
    // that node.
    if (CVeskSceneManager* vesk = dynamic_cast<CVeskSceneManager*>(g_sceneManager))
        vesk->drawNode(node);
    else if (g_sceneManager)
        g_sceneManager->drawAll(node);
}

void CMenuManager::RenderBackground3d()
{
    vantry::scene::CSceneManager* scene = g_sceneManager;
    if (!scene || m_backgrounds.empty())
        return;
    if (m_backgrounds[0]->GetCameraNode())
        scene->setActiveCamera(m_backgrounds[0]->GetCameraNode());
    scene->drawAll(static_cast<vantry::scene::ISceneNode*>(nullptr));
}

// Goes back to the start screen at once. The stack is emptied without exit calls, so the ring
// positions return to 0 and the quads to alpha 0 here, and StartOfStack must come last since it
// opens a screen on the empty stack.
void CMenuManager::Reset()
{
    m_menusActive = true;
    m_stateRequestPending = false;
    m_capturedTouch = -1;
    m_nextRTTScreen = m_nextRTTNode = 0;
    m_topMarkedForClose = false;
    m_current2dScreen = -1;
    m_clickedButton = -1;
    m_stack.clear();
    for (CGlyphSceneNode* n : m_rttNodes)
        n->setColor(vantry::video::SColor(255, 255, 255, 0));
    StartOfStack();
}

void CMenuManager::ClearLists()
{
    m_stack.clear();
    auto clear = [](auto& list) {
        for (auto* o : list)
            delete o;
        list.clear();
    };
    clear(m_screens);
    clear(m_backgrounds);
    clear(m_objects3d);
    clear(m_cameras);
    clear(m_screens2d);
    clear(m_dummies);
    // The quads go first: their materials hold the targets' textures, which the texture
    // manager lets go only when nothing else holds them.
    for (CGlyphSceneNode* n : m_rttNodes) {
        // remove takes the quad out of the scene and drop gives back the reference that
        // CreateRTTPools took with grab. The draw list holds the same pointers and is emptied
        // without dropping them again.
        n->remove();
        n->drop();
    }
    m_rttNodes.clear();
    m_rttDrawList.clear();
    clear(m_rttScreens);
    m_focused = nullptr;
}

void CMenuManager::Unload()
{
    // The menus' scene (3D backgrounds, props, the carousel's quads) goes with them.
    if (g_sceneManager)
        g_sceneManager->clear();
    // Objects taken out of the tree belong to no container any more, so ClearLists would not reach
    // them.
    DeletePending();
    ClearLists();
    if (m_ownsLua) {
        delete CLuaScriptManager::Singleton;
        m_ownsLua = false;
    }
    UnloadSprites();
    // Textures and buffers only the menus used are let go before the level loads.
    if (vantry::video::IVideoDriver* driver = SceneDriver())
        driver->removeUnused();
    m_syncEvents.clear();
    m_loaded = false;
    m_loadStep = 0;
}

// Screen stack -------------------------------------------------------------------------------

void CMenuManager::GoToMenuScreen(CMenuScreen* screen)
{
    if (!screen) {
        // A change to a screen the menus do not have leaves the top screen as it is; the
        // touches that waited for the change are taken again (else they would wait for ever).
        m_screenChangePending = false;
        return;
    }
    if (screen != GetTopScreen()) {
        GoToMenuScreen2d(screen->m_screen2dId);
        CMenuScreen* previous = GetTopScreen();
        // When the top is marked for closing, the new screen takes its place and the stack ends no
        // deeper than before, so just these two move. With A and B open and B marked, opening C
        // moves B and C while A keeps its place; without the mark all three move.
        const bool closing = m_topMarkedForClose && previous;
        m_stack.push_back(screen);
        if (closing) {
            previous->PushScreenForward();
            screen->PushScreenForward();
            m_topMarkedForClose = false;
        } else {
            for (CMenuScreen* s : m_stack)
                s->PushScreenForward();
        }
        screen->OnEnterBegin();
        // Without the carousel the closed screen never reaches the slot where it is removed.
        if (closing && !UsesCarousel()) {
            // Cleared before the removal, so the screen is not taken for one that still waits to
            // be closed.
            previous->m_closePending = false;
            RemoveClosedScreen();
        }
    }
    m_focused = nullptr;
    m_screenChangePending = false;
}

// One number carries three requests: -1 goes back, a lower one asks for a game state, and the rest
// name a screen. So -7 requests state 7. INT32_MIN is left out because its negation overflows; it
// is looked up as a screen and not treated as a state.
void CMenuManager::GoToMenuScreen(int id)
{
    if (id == -1) {
        GoToPrevMenuScreen();
    } else if (id < -1 && id > INT32_MIN) {
        m_stateRequestPending = true;
        m_requestedState = -id;
    } else {
        GoToMenuScreen(FindScreen(id));
    }
}

// Starts the way back but takes nothing off the stack: the screens are told to move backward, and
// OnPrevMenuScreenEnd removes the top one later. No 2D screen is current in between.
void CMenuManager::GoToPrevMenuScreen()
{
    if (m_stack.empty())
        return;
    for (CMenuScreen* s : m_stack)
        s->PushScreenBackward();
    m_current2dScreen = -1;
    if (UsesCarousel())
        if (CMenuScreen* bottom = GetBottomScreen())
            bottom->Render();
    m_screenChangePending = false;
    if (m_stack.size() > 1) {
        // The two 3D objects take the settings of the screen that will be on top, while the old
        // one is still on the stack.
        CMenuScreen* below = m_stack[m_stack.size() - 2];
        Show3DObject(31061, below->m_showsWheel);
        Show3DObject(31060, below->m_showsLine);
    }
}

void CMenuManager::OnPrevMenuScreenEnd()
{
    CMenuScreen* top = GetTopScreen();
    if (!top)
        return;
    // Called while the screen is still on the stack; the pop and the return of its ring positions
    // follow. The two rings must step back together with the stack, or the next screen would take
    // the wrong quad.
    top->OnExitEnd();
    m_stack.pop_back();
    MakeCurrentRTTScreenAvailable();
    MakeCurrentRTTNodeAvailable();
    if (CMenuScreen* now = GetTopScreen()) {
        now->OnEnterFinished();
        GoToMenuScreen2d(now->m_screen2dId);
    } else {
        m_current2dScreen = -1;
    }
    m_focused = nullptr;
}

// Replaces the top screen in one go, without waiting for the way back to play. The target is
// looked up first, so an unknown id leaves the stack untouched.
void CMenuManager::ChangeMenuScreen(int id)
{
    CMenuScreen* screen = FindScreen(id);
    if (!screen) {
        m_screenChangePending = false;  // as for a missing screen in GoToMenuScreen
        return;
    }
    GoToPrevMenuScreen();
    OnPrevMenuScreenEnd();
    GoToMenuScreen(screen);
}

void CMenuManager::PushMenuScreen(CMenuScreen* screen)
{
    if (!screen)
        return;
    // The screen on top is not stacked again: it would stand twice, and one step back would
    // show it once more.
    if (screen != GetTopScreen()) {
        GoToMenuScreen2d(screen->m_screen2dId);
        m_stack.push_back(screen);
        for (CMenuScreen* s : m_stack)
            s->PushScreenForward();
        screen->OnEnterBegin();
    }
    // One large step lets the screen move in within this call instead of over many frames. It is a
    // full Update: it also sends queued events and runs scripts, so handlers may act before this
    // returns.
    Update(10000);
    m_screenChangePending = false;
}

void CMenuManager::PushMenuScreen(int id)
{
    PushMenuScreen(FindScreen(id));
}

void CMenuManager::PopMenuScreen()
{
    GoToPrevMenuScreen();
    Update(10000);
}

void CMenuManager::RemoveTopScreen()
{
    if (!m_stack.empty())
        m_stack.pop_back();
}

void CMenuManager::RemoveClosedScreen()
{
    // The closed screen lies directly under the new top, so two entries are needed. A, B, C
    // becomes A, C.
    if (m_stack.size() <= 1)
        return;
    CMenuScreen* closed = m_stack[m_stack.size() - 2];
    closed->OnExitEnd();
    m_stack.erase(m_stack.end() - 2);
    MakeClosedRTTScreenAvailable();
    MakeClosedRTTNodeAvailable();
}

int CMenuManager::GetBottomScreenIdx() const
{
    if (m_stack.empty())
        return 0;
    if (UsesCarousel())
        return std::max(0, int(m_stack.size()) - int(m_rttNodes.size()));
    return 0;
}

CMenuScreen* CMenuManager::GetBottomScreen() const
{
    return m_stack.empty() ? nullptr : m_stack[size_t(GetBottomScreenIdx())];
}

int CMenuManager::GetBottomScreenId() const
{
    const CMenuScreen* s = GetBottomScreen();
    return s ? s->m_id : 0;
}

void CMenuManager::RefreshVisibleScreensTextures()
{
    if (!UsesCarousel())
        return;
    for (int i = GetBottomScreenIdx(); i < int(m_stack.size()); ++i)
        m_stack[size_t(i)]->Render();
}

// String events ------------------------------------------------------------------------------

void CMenuManager::OnEvent(const std::string& name)
{
    int id = 0;
    // sscanf returns 1 when the text matches and a number follows, so each of these events needs
    // its id. "goto_screen:-1" goes back as "prev_screen" does, by way of GoToMenuScreen.
    if (std::sscanf(name.c_str(), "goto_screen:%d", &id) == 1)
        GoToMenuScreen(id);
    else if (name == "prev_screen")
        GoToPrevMenuScreen();
    else if (std::sscanf(name.c_str(), "change_screen:%d", &id) == 1)
        ChangeMenuScreen(id);
    else if (name == "reset_menus")
        Reset();
    else if (std::sscanf(name.c_str(), "destroy_object:%d", &id) == 1)
        DestroyObject(id);
}

void CMenuManager::raiseSyncEvent(const std::string& name)
{
    m_syncEvents.push_back(name);
    // From this moment until the change is carried out, CanSendTouchEvents refuses touches, so a
    // second tap cannot act on a screen that is about to go.
    if (name.compare(0, 11, "prev_screen") == 0 || name.compare(0, 12, "goto_screen:") == 0 ||
        name.compare(0, 14, "change_screen:") == 0)
        m_screenChangePending = true;
}

void CMenuManager::SendSyncEvents()
{
    std::vector<std::string> events;
    // The queue is swapped out before the events run, so one raised by a handler waits for the
    // next sending and does not alter the list being walked.
    events.swap(m_syncEvents);
    for (const std::string& e : events)
        OnEvent(e);
}

void CMenuManager::SendGoToMenuEvent(int id)
{
    // -1 becomes "prev_screen", while 1045 becomes "goto_screen:1045".
    raiseSyncEvent(id == -1 ? std::string("prev_screen") : "goto_screen:" + std::to_string(id));
}

void CMenuManager::SendChangeMenuEvent(int id)
{
    raiseSyncEvent("change_screen:" + std::to_string(id));
}

// Objects ------------------------------------------------------------------------------------

IMenuObject* CMenuManager::FindObject(int id)
{
    for (CMenuScreen* s : m_screens)
        if (IMenuObject* o = s->FindObject(id))
            return o;
    for (CMenuScreen2d* s : m_screens2d)
        if (IMenuObject* o = s->FindObject(id))
            return o;
    return nullptr;
}

CMenuContainer* CMenuManager::FindContainer(int id)
{
    for (CMenuScreen* s : m_screens)
        if (CMenuContainer* o = s->FindContainer(id))
            return o;
    for (CMenuScreen2d* s : m_screens2d)
        if (CMenuContainer* o = s->FindContainer(id))
            return o;
    return nullptr;
}

// Looks in the top screen, then in the first 2D screen if that is the current one, and in no
// others. A miss also clears the focus.
IMenuObject* CMenuManager::FindObjectFromAllScreen(int id)
{
    IMenuObject* o = GetTopScreen() ? GetTopScreen()->FindObject(id) : nullptr;
    if (!o && m_current2dScreen == 0 && !m_screens2d.empty())
        o = m_screens2d[0]->FindObject(id);
    if (!o)
        m_focused = nullptr;
    return o;
}

CMenuScreen* CMenuManager::FindScreen(int id)
{
    for (CMenuScreen* s : m_screens)
        if (s->m_id == id)
            return s;
    return nullptr;
}

CMenuScreen2d* CMenuManager::FindScreen2d(int id)
{
    const int i = FindScreen2dIdx(id);
    return i < 0 ? nullptr : m_screens2d[size_t(i)];
}

int CMenuManager::FindScreen2dIdx(int id)
{
    for (size_t i = 0; i < m_screens2d.size(); ++i)
        if (m_screens2d[i]->m_id == id)
            return int(i);
    return -1;
}

void CMenuManager::GoToMenuScreen2d(int id)
{
    // Stores an index into m_screens2d, not the id. An id below 1 or one that is not found gives
    // -1, which means no 2D screen.
    m_current2dScreen = id >= 1 ? FindScreen2dIdx(id) : -1;
}

CMenuCamera* CMenuManager::GetMenuCamera(unsigned i) const
{
    return i < m_cameras.size() ? m_cameras[i] : nullptr;
}

CMenuBackground3d* CMenuManager::GetMenuBackground3d(unsigned i) const
{
    return i < m_backgrounds.size() ? m_backgrounds[i] : nullptr;
}

CMenuScreenDummy* CMenuManager::GetMenuScreenDummy(unsigned i, const std::string& name) const
{
    // Counts just the dummies with this slot name. For names a, b, a, index 1 with "a" gives the
    // third. If too few match, the index is taken over all dummies, so index 1 with "c" gives the
    // second.
    unsigned k = 0;
    for (CMenuScreenDummy* d : m_dummies) {
        if (d->m_slotName != name)
            continue;
        if (k == i)
            return d;
        ++k;
    }
    return i < m_dummies.size() ? m_dummies[i] : nullptr;
}

void CMenuManager::EnableMenuObjectById(int id, bool enabled)
{
    if (IMenuObject* o = FindObject(id))
        o->SetEnabled(enabled);
}

void CMenuManager::ShowMenuObjectById(int id, bool visible)
{
    if (IMenuObject* o = FindObject(id))
        o->SetVisible(visible);
}

void CMenuManager::SendEventToObject(int id, const std::string& name, float value)
{
    if (IMenuObject* o = FindObject(id))
        o->OnEvent(name, value);
}

void CMenuManager::DestroyObject(int id)
{
    IMenuObject* o = FindObject(id);
    // Screens and other objects without a parent are not destroyed this way: the manager's own
    // lists hold them.
    if (!o || !o->m_parent)
        return;
    // Taken out of the tree at once, so later searches miss it, though its memory stays valid for
    // walks in progress.
    o->m_parent->RemoveChild(o);
    o->m_parent = nullptr;
    if (m_focused == o)
        m_focused = nullptr;
    // Handlers may destroy objects from inside a container's walk: delete after the update.
    s_pendingDeletes.push_back(o);
}

void CMenuManager::Show3DObject(int id, bool enabled)
{
    for (CMenuObject3d* o : m_objects3d)
        if (o->m_id == id)
            o->SetEnabled(enabled);
}

// Makes a button while the menus run. The record must name an existing parent, otherwise the
// button is deleted and -1 returned. Init is called here because the loading step that initialises
// objects is over.
int CMenuManager::CreateButton(CTemplateMenuAnimatedButton* record)
{
    CMenuAnimatedButton* button = new CMenuAnimatedButton();
    button->Load(record);
    if (!button->m_parent) {
        delete button;
        return -1;
    }
    button->Init();
    return button->m_id;
}

int CMenuManager::SelectedOptionStringId(int id)
{
    const CMenuSweep* sweep = dynamic_cast<CMenuSweep*>(FindObject(id));
    if (!sweep)
        return -1;
    // Each failure gives -1: no such sweep, nothing selected, or a selection without a text. The
    // callers turn that into their default.
    const int selected = sweep->GetSelected();
    if (selected < 0 || selected >= int(sweep->m_itemTextIds.size()))
        return -1;
    return sweep->m_itemTextIds[size_t(selected)];
}

void CMenuManager::UptateMPTimeLimitFromObject(int id)
{
    static const int values[] = {0, 5, 10, 15, 30};
    // The options' string ids follow each other from 303: id 305 gives option 2 and a limit of 10.
    // Anything outside the table, -1 included, gives 0.
    const int option = SelectedOptionStringId(id) - 303;
    m_mpTimeLimit = option >= 0 && option < 5 ? values[option] : 0;
}

void CMenuManager::UptateMPScoreLimitFromObject(int id)
{
    static const int values[] = {0, 3, 5, 10, 15, 30, 50, 100};
    // Same scheme from 293 with eight values: id 296 gives option 3, a limit of 10.
    const int option = SelectedOptionStringId(id) - 293;
    m_mpScoreLimit = option >= 0 && option < 8 ? values[option] : 0;
}

void CMenuManager::UptateMPMaxPlayersFromObject(int id)
{
    // Ids 284 to 292 stand for 2 to 10 players; anything else falls back to 2.
    const int option = SelectedOptionStringId(id) - 284;
    m_mpMaxPlayers = option >= 0 && option < 9 ? option + 2 : 2;
}

CSprite* CMenuManager::GetSprite(unsigned i)
{
    // Callers cast a signed index to unsigned, so a negative one becomes large and gives null like
    // any other beyond the table.
    return i < 2 && CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(m_sprites[i][0])
                                              : nullptr;
}

CFont* CMenuManager::GetFont(unsigned i)
{
    return i < 6 && CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont(m_fontsEn[i])
                                              : nullptr;
}

uint32_t CMenuManager::GetFontColor(unsigned i)
{
    // Built from the lowest byte up, giving 0xFFD8C30A; the other fonts are opaque white.
    if (i == 5)
        return 10u | (195u << 8) | (216u << 16) | (255u << 24);
    return 0xFFFFFFFFu;
}

// RTT pools ----------------------------------------------------------------------------------

void CMenuManager::CreateRTTPools(int count)
{
    vantry::scene::CSceneManager* scene = g_sceneManager;
    if (!Platform::s_isOpenGLES2 || !scene || !scene->getVideoDriver())
        return;
    if (m_rttScreens.empty())
        for (int i = 0; i < count; ++i)
            m_rttScreens.push_back(new CRTTObject(m_rttWidth, m_rttHeight));
    if (m_rttNodes.empty()) {
        for (int i = 0; i < count; ++i) {
            CGlyphSceneNode* node = new CGlyphSceneNode(scene->getRootSceneNode());
            node->grab(); // the manager holds its quads beside the scene
            node->SetDepthTestEnable(false);
            node->setVisible(false);
            node->setColor(vantry::video::SColor(255, 255, 255, 0));
            m_rttNodes.push_back(node);
            // The draw list holds the same quads as m_rttNodes but is reordered for each draw,
            // while m_rttNodes keeps the ring order.
            m_rttDrawList.push_back(node);
        }
    }
}

CRTTObject* CMenuManager::GetNextAvailableRTTScreen()
{
    if (!UsesCarousel())
        return nullptr;
    CRTTObject* taken = m_rttScreens[size_t(m_nextRTTScreen)];
    // Walks round the ring: with three targets the positions run 0, 1, 2, 0. The oldest target is
    // then used again, which is why GetBottomScreenIdx stops at the number of quads.
    m_nextRTTScreen = (m_nextRTTScreen + 1) % int(m_rttScreens.size());
    return taken;
}

CGlyphSceneNode* CMenuManager::GetNextAvailableRTTNode()
{
    if (!UsesCarousel())
        return nullptr;
    CGlyphSceneNode* taken = m_rttNodes[size_t(m_nextRTTNode)];
    m_nextRTTNode = (m_nextRTTNode + 1) % int(m_rttNodes.size());
    return taken;
}

void CMenuManager::MakeCurrentRTTScreenAvailable()
{
    if (!UsesCarousel())
        return;
    // UsesCarousel has checked that both rings have the same size, so the quads' count serves for
    // the targets too. Adding n first keeps the result from going negative: with three, 0 steps
    // back to 2.
    const int n = int(m_rttNodes.size());
    m_nextRTTScreen = (m_nextRTTScreen + n - 1) % n;
}

void CMenuManager::MakeCurrentRTTNodeAvailable()
{
    if (!UsesCarousel())
        return;
    const int n = int(m_rttNodes.size());
    m_nextRTTNode = (m_nextRTTNode + n - 1) % n;
}

void CMenuManager::MakeClosedRTTScreenAvailable()
{
    if (!UsesCarousel())
        return;
    const int n = int(m_rttScreens.size());
    // The newest screen holds the last position and the closed one the position before it. With
    // three targets and the next position 2, entries 1 and 0 are swapped: the new screen's target
    // now stands at 0, the closed one's at 1, and 1 is given out next.
    const int last = (m_nextRTTScreen + n - 1) % n;
    const int before = (m_nextRTTScreen + n - 2) % n;
    std::swap(m_rttScreens[size_t(last)], m_rttScreens[size_t(before)]);
    m_nextRTTScreen = last;
}

void CMenuManager::MakeClosedRTTNodeAvailable()
{
    if (!UsesCarousel())
        return;
    const int n = int(m_rttNodes.size());
    // The same exchange for the quads. It must go with the one for the targets, so that both rings
    // stay in step.
    const int last = (m_nextRTTNode + n - 1) % n;
    const int before = (m_nextRTTNode + n - 2) % n;
    std::swap(m_rttNodes[size_t(last)], m_rttNodes[size_t(before)]);
    m_nextRTTNode = last;
}

// Input --------------------------------------------------------------------------------------

bool CMenuManager::CanSendTouchEvents(bool force) const
{
    if (!m_menusActive)
        return false;
    // force skips the checks below, but not the one for active menus.
    if (force)
        return true;
    if (m_screenChangePending)
        return false;
    const CMenuScreen* top = GetTopScreen();
    // The top screen takes touches when it stands in slot 1 and is not on its way to another.
    if (!top || top->m_currentSlot != 1 || top->m_targetSlot != 1)
        return false;
    return m_clickedButton < 0;
}

void CMenuManager::onEvent(const IEvent* event, const EventManager*)
{
    CMenuWalk walk;
    CMenuScreen* top = GetTopScreen();
    // The menus attach as they are entered, while their loading screen is still up: a touch
    // made on that screen is not meant for a menu the player has not seen yet.
    const vqGameState* state = Application::HasInstance() ? Application::GetInstance()->CurrentState() : nullptr;
    const bool loading = state != nullptr && state->isKindOf(GSK_LOAD_MENU);
    if (!top || loading || !CanSendTouchEvents(false)) {
        // A touch under way when input is refused is forgotten, so its later moves and release do
        // not reach the menus.
        m_capturedTouch = -1;
        return;
    }
    CMenuScreen2d* screen2d = m_current2dScreen >= 0 && m_current2dScreen < int(m_screens2d.size())
                                  ? m_screens2d[size_t(m_current2dScreen)]
                                  : nullptr;
    const int band = g_ScreenH - KEYBOARD_BAND;
    if (event->m_type == EvTouchScreenPress::TYPE) {
        const EvTouchScreenPress* e = static_cast<const EvTouchScreenPress*>(event);
        const float x = float(e->m_x), y = float(e->m_y);
        if (m_keyboardShown) {
            // A release types the key; a press just marks the key under the finger.
            if (!e->m_pressed)
                processKeyboardTouch(e->m_x, e->m_y);
            else
                processKeyboardTouchMove(e->m_x, e->m_y);
            if (e->m_y >= band)
                return;
        }
        if (e->m_cancelled) {
            m_touchDown = false;
            if (e->m_id != m_capturedTouch)
                return;
            if (CanSendTouchEvents(true)) {
                if (screen2d)
                    screen2d->OnTouchCancelled();
                top->OnTouchCancelled();
            }
            m_capturedTouch = -1;
        } else if (e->m_pressed) {
            m_touchDown = true;
            // One finger at a time: while a touch is captured, further presses are ignored, and a
            // release counts only for the captured id.
            if (m_capturedTouch >= 0)
                return;
            if (screen2d)
                screen2d->OnTouchBegan(x, y);
            top->OnTouchBegan(x, y);
            m_capturedTouch = e->m_id;
        } else {
            m_touchDown = false;
            if (e->m_id != m_capturedTouch)
                return;
            if (screen2d)
                screen2d->OnTouchEnded(x, y);
            top->OnTouchEnded(x, y);
            m_capturedTouch = -1;
        }
    } else if (event->m_type == EvTouchScreenMove::TYPE) {
        const EvTouchScreenMove* e = static_cast<const EvTouchScreenMove*>(event);
        if (m_keyboardShown) {
            processKeyboardTouchMove(e->m_x, e->m_y);
            if (e->m_y >= band)
                return;
        }
        if (e->m_id == m_capturedTouch && CanSendTouchEvents(false)) {
            if (screen2d)
                screen2d->OnTouchMoved(float(e->m_x), float(e->m_y));
            top->OnTouchMoved(float(e->m_x), float(e->m_y));
        }
    }
    // Key events (type 1) do not act on the menus.
}

void CMenuManager::processKeyboardTouchMove(int x, int y)
{
    m_keyUnderTouch = -1;
    // The first page has keys 5 to 35 and the second 36 to 62. Rectangles are stored from key 5
    // on, so key 36 is at index 31. Edges count as inside, and where two rectangles meet the
    // higher key wins because the loop runs on.
    const int first = m_keyboardSecondPage ? 36 : 5;
    const int last = m_keyboardSecondPage ? 62 : 35;
    for (int key = first; key <= last; ++key) {
        const int16_t* r = m_keyRects[key - 5];
        if (r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3])
            m_keyUnderTouch = key;
    }
}

void CMenuManager::SetKeyboardTexts(char* userName, char* password)
{
    // Both buffers stay the caller's and must outlive their use here. Each needs
    // KEYBOARD_TEXT_LIMIT + 1 bytes, since a full text is followed by its closing zero.
    m_userNameText = userName;
    m_passwordText = password;
}

void CMenuManager::processKeyboardTouch(int x, int y)
{
    processKeyboardTouchMove(x, y);
    const int key = m_keyUnderTouch;
    if (key == 6 || key == 59) {
        // Closing the keyboard also clears both editing marks, so no text is chosen below and the
        // key changes nothing.
        m_keyboardShown = m_editingUserName = m_editingPassword = false;
        m_keyboardShift = m_keyboardSecondPage = false;
    } else if (key == 5 || key == 62) {
        m_keyboardSecondPage = !m_keyboardSecondPage;
    } else if (key == 8) {
        m_keyboardShift = !m_keyboardShift;
    }
    char* text = m_editingUserName ? m_userNameText : m_editingPassword ? m_passwordText : nullptr;
    if (text) {
        const int n = int(strnlen(text, KEYBOARD_TEXT_LIMIT));
        // Characters are added while the text is below the limit, which leaves room for the
        // closing zero. Keys 9 and 61 take off the last character, 7 and 60 add a space.
        if (key >= 10 && key <= 58 && n < KEYBOARD_TEXT_LIMIT) {
            text[n] = KeyCharacter(key, m_keyboardShift);
            text[n + 1] = 0;
        } else if ((key == 9 || key == 61) && n > 0) {
            text[n - 1] = 0;
        } else if ((key == 7 || key == 60) && n < KEYBOARD_TEXT_LIMIT) {
            text[n] = ' ';
            text[n + 1] = 0;
        }
    }
    m_keyUnderTouch = -1;
}

void CMenuManager::SortRTTNodes()
{
    std::vector<CGlyphSceneNode*>& list = m_rttDrawList;
    // The sort compares absolute positions, so they are brought up to date first.
    for (CGlyphSceneNode* n : list)
        n->updateAbsolutePosition(false);
    auto y = [](const CGlyphSceneNode* n) { return n->getAbsoluteTransformation()[13]; };
    // Orders the quads from the highest to the lowest position, so the lowest is drawn last. The
    // quads have no depth test, so this order decides which one covers another. Equal heights keep
    // their order, and pass + 1 keeps an empty list from underflowing.
    for (size_t pass = 0; pass + 1 < list.size(); ++pass)
        for (size_t i = 0; i + 1 < list.size() - pass; ++i)
            if (y(list[i]) < y(list[i + 1]))
                std::swap(list[i], list[i + 1]);
}

void CMenuManager::PaintAvatar(const CSprite::TexturePtr& texture, int x, int y, int w, int h,
                               int border)
{
    // With x = 10, w = 64 and a border of 4, c is 2 and the picture runs from 11 to 72.
    const int c = border / 2;
    CSprite::DrawImage(texture,
                       vantry::core::rect<int>(x + c - 1, y + c - 1, x + c + w - border,
                                               y + c + h - border),
                       vantry::core::rect<int>(0, 0, 63, 63));
}

void CMenuManager::Base64_decode(const char* in, int length, char*& out, int& outLength)
{
    // Frees the previous result first, so out must be null or come from new[]. On bad input it
    // stays null with a length of -1; on success the caller owns the new buffer.
    delete[] out;
    out = nullptr;
    outLength = -1;
    if (!in || length < 0)
        return;
    // Empty input is a success: one zero byte and a length of 0, unlike the -1 of a failure.
    if (length == 0) {
        out = new char[1];
        out[0] = 0;
        outLength = 0;
        return;
    }
    if (length % 4 != 0)
        return;
    const int padding = (in[length - 1] == '=') + (in[length - 2] == '=');
    // Each four characters give three bytes, less one for each padding sign: 8 characters with one
    // '=' give 5 bytes. The product is formed in long long, so a large length does not overflow.
    const long long size = (long long)length * 3 / 4 - padding;
    if (size > BASE64_OUTPUT_LIMIT)
        return;
    // Every character before the padding is checked before memory is taken, so a failure here has
    // nothing to free.
    for (int i = 0; i < length - padding; ++i)
        if (Base64Value(in[i]) < 0)
            return;
    if (padding == 1 && in[length - 2] == '=')
        return;
    char* buffer = new char[size_t(std::max<long long>(size, 1))];
    int n = 0;
    for (int i = 0; i < length; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = in[i + k] == '=' ? 0 : Base64Value(in[i + k]);
        // Joins four six-bit values into 24 bits and cuts them into three bytes: "TWFu" is 19, 22,
        // 5, 46, which gives 0x4D616E, "Man".
        const unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) |
                                (unsigned(v[2]) << 6) | unsigned(v[3]);
        const char bytes[3] = {char(triple >> 16), char(triple >> 8), char(triple)};
        // The bound drops the bytes that come from padding. No zero is added after the data, so
        // the caller must go by outLength.
        for (int k = 0; k < 3 && n < size; ++k)
            buffer[n++] = bytes[k];
    }
    out = buffer;
    outLength = int(size);
}
