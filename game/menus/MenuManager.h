// CMenuManager: the one menu system. It loads "menus.lvc" a step per frame (at most 25 records a
// frame), owns every loaded screen and menu object, keeps the stack of shown screens, turns
// string events ("goto_screen:%d", "prev_screen", "change_screen:%d") into stack changes, runs
// the menus' update (and the Lua coroutines), routes touches from the event bus to the top
// screen (one finger at a time) or to the on-screen keyboard, and draws the menus.
//
// Screens stand in a carousel of slots: 1 at the front, 2 and 3 behind, 0 gone. With OpenGL ES
// 2 each stacked screen draws into one of three render-to-texture targets (CRTTObject), shown
// in the 3D menu scene by one of three glyph quads that glide between the slot dummies; touches
// reach a screen through a ray cast onto its quad. Without the render-to-texture pools (another
// driver, no scene manager to make them in, or menu data without a camera to see the quads
// through) every move completes at once and the top screen draws straight to the screen.
// Main thread only.
#pragma once

#include "engine/core/line3d.h"
#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/menus/MenuObjects.h"
#include "game/menus/Sprite.h"
#include "game/render/LodTable.h"
#include "game/states/IMenuLoader.h"

#include <string>
#include <vector>

class CFont;
class CSpriteManager;
class CGlyphSceneNode;
class CMenuAnimatedButton;
class CRTTObject;
class CSprite;
struct CTemplateMenuAnimatedButton;

namespace vantry {
namespace scene {
class ICameraSceneNode;
class ISceneNode;
} // namespace scene
} // namespace vantry

// The main menu state (GS_MainMenu); defined with the menu states.
vqGameState* CreateMainMenuState();

class CMenuManager : public IEventRecv, public IMenuLoader
{
public:
    static const int RECORDS_PER_FRAME = 25;
    static const int RTT_POOL_SIZE = 3;
    static const int KEYBOARD_KEYS = 58;
    static const int KEYBOARD_BAND = 272;
    // Characters of a typed user name or password.
    static const int KEYBOARD_TEXT_LIMIT = 15;

    CMenuManager();
    ~CMenuManager() override;
    CMenuManager(const CMenuManager&) = delete;
    CMenuManager& operator=(const CMenuManager&) = delete;

    static CMenuManager* Singleton;

    // IMenuLoader.
    void LoadInit() override;
    bool Load(CMemoryStream* menuData) override { return LoadStep(menuData) == 1; }
    bool LoadFailed() const override { return m_streamFailed; }
    void OnEnter() override;
    vqGameState* CreateMainMenu() override;
    // The menus settle for 3000 ms, the visible screens' textures are refreshed, then the
    // screens 1045 and 31095 are pushed.
    void OpenEndScreens() override;

    int LoadStep(CMemoryStream* stream);
    int LoadNextObject(CMemoryStream* stream);
    void OnExit();
    void Update(int dt);
    void Render();
    // Lets go of a click whose button is no longer updated (its screen left the top while the
    // click played): the button goes back to idle and touches are taken again.
    void ReleaseStaleClick();
    void Reset();
    void Unload();

    // Screen stack.
    void GoToMenuScreen(CMenuScreen* screen);
    void GoToMenuScreen(int id);
    void GoToPrevMenuScreen();
    void OnPrevMenuScreenEnd();
    void ChangeMenuScreen(int id);
    void PushMenuScreen(CMenuScreen* screen);
    void PushMenuScreen(int id);
    void PopMenuScreen();
    void MarkTopScreenForClose() { m_topMarkedForClose = true; }
    void RemoveTopScreen();
    void RemoveClosedScreen();
    CMenuScreen* GetTopScreen() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    int GetTopScreenIdx() const { return int(m_stack.size()) - 1; }
    int GetTopScreenId() const { return m_stack.empty() ? 0 : m_stack.back()->m_id; }
    int GetBottomScreenIdx() const;
    CMenuScreen* GetBottomScreen() const;
    int GetBottomScreenId() const;
    void RefreshVisibleScreensTextures();

    // String events.
    void OnEvent(const std::string& name);
    void raiseAsyncEvent(const std::string& name) { OnEvent(name); }
    // Queued for the next update (besides the screen changes): "reset_menus" runs Reset,
    // "destroy_object:<id>" DestroyObject, so that handlers never change the stack or a
    // container while it is being walked.
    void raiseSyncEvent(const std::string& name);
    void SendSyncEvents();
    void SendGoToMenuEvent(int id);
    void SendChangeMenuEvent(int id);

    // Objects.
    IMenuObject* FindObject(int id);
    CMenuContainer* FindContainer(int id);
    IMenuObject* FindObjectFromAllScreen(int id);
    CMenuScreen* FindScreen(int id);
    CMenuScreen2d* FindScreen2d(int id);
    int FindScreen2dIdx(int id);
    void GoToMenuScreen2d(int id);
    CMenuCamera* GetMenuCamera(unsigned i) const;
    CMenuBackground3d* GetMenuBackground3d(unsigned i) const;
    CMenuScreenDummy* GetMenuScreenDummy(unsigned i, const std::string& name) const;
    void EnableMenuObjectById(int id, bool enabled);
    void ShowMenuObjectById(int id, bool visible);
    void SendEventToObject(int id, const std::string& name, float value);
    void DestroyObject(int id);
    void Show3DObject(int id, bool enabled);
    void ShowAnimatedWheel() { Show3DObject(31061, true); }
    void HideAnimatedWheel() { Show3DObject(31061, false); }
    void ShowAnimatedLine() { Show3DObject(31060, true); }
    void HideAnimatedLine() { Show3DObject(31060, false); }
    int CreateButton(CTemplateMenuAnimatedButton* record);
    void ConstructZeusArray(bool) { m_focused = nullptr; }

    // Choices and resources.
    void SetDifficulty(int v) { m_difficulty = v; }
    void SetLevel(int v) { m_level = v; }
    void SetLevelSection(int v) { m_levelSection = v; }
    void SetMPLevel(int v) { m_mpLevel = v; }
    // The match options from the option sweep with that id: its selected option's string id
    // mapped to a value; no sweep, or a selection outside its options, gives the default (time
    // and score 0, players 2).
    void UptateMPTimeLimitFromObject(int id);
    void UptateMPScoreLimitFromObject(int id);
    void UptateMPMaxPlayersFromObject(int id);
    void SetUseGyro(bool v) { m_useGyro = v; }
    // Asks the main menu to start the chosen mission (it takes the request in its update).
    void StartLevel() { m_startLevel = true; }
    // Whether a start was asked for since the last call; clears the request.
    bool TakeStartLevel()
    {
        const bool asked = m_startLevel;
        m_startLevel = false;
        return asked;
    }
    bool IsPlatformOpenGLES2() const;
    // The carousel of render-to-texture quads is in use: OpenGL ES 2, the pools made, and a
    // menu camera to see the quads through.
    bool UsesCarousel() const;
    bool HasMenuCamera() const;
    static CSprite* GetSprite(unsigned i);
    static CFont* GetFont(unsigned i);
    static uint32_t GetFontColor(unsigned i);
    static int GetFontPalette(unsigned) { return 0; }
    static const char* const m_sprites[2][2];
    static const char* const m_fontsEn[6];

    // RTT pools: rings over the targets and the quads (null without the carousel).
    CRTTObject* GetNextAvailableRTTScreen();
    CGlyphSceneNode* GetNextAvailableRTTNode();
    void MakeCurrentRTTScreenAvailable();
    void MakeCurrentRTTNodeAvailable();
    void MakeClosedRTTScreenAvailable();
    void MakeClosedRTTNodeAvailable();
    // Makes `count` render-to-texture targets of the RTT size and as many quads under the
    // scene's root (depth testing off), when OpenGL ES 2 is in use and a scene manager exists
    // and the pools are empty.
    void CreateRTTPools(int count);

    // Input.
    void onEvent(const IEvent* event, const EventManager* manager) override;
    bool CanSendTouchEvents(bool force) const;
    void processKeyboardTouchMove(int x, int y);
    void processKeyboardTouch(int x, int y);
    // The user name and password buffers the keyboard types into (16 bytes each; null: none).
    void SetKeyboardTexts(char* userName, char* password);

    // Orders the quads' draw list by their y, largest first.
    void SortRTTNodes();
    // The 3D background's camera becomes the active one and the whole scene is drawn.
    void RenderBackground3d();
    // The ray through a screen point from the camera (the active one when null); a zero line
    // without a scene manager or camera.
    vantry::core::line3d<float> GetRayFromScreenCoordinates(int x, int y,
                                                            vantry::scene::ICameraSceneNode* camera);
    // Whether the ray hits the node or a descendant at a squared distance below `distance`,
    // which it then lowers; the hit points go to the non-null outputs.
    static bool IsSceneNodeSelectedFromRay(const vantry::scene::ISceneNode* node,
                                           const vantry::core::line3d<float>& ray,
                                           float& distance, vantry::core::vector3df* worldPoint,
                                           vantry::core::vector3df* localPoint);
    // Draws the 64 x 64 picture of an avatar texture inside (x, y, w, h) less a border.
    static void PaintAvatar(const CSprite::TexturePtr& texture, int x, int y, int w, int h,
                            int border);

    static void Base64_decode(const char* in, int length, char*& out, int& outLength);
    // Decoded sizes above this are refused (avatars are small pictures).
    static const int BASE64_OUTPUT_LIMIT = 1 << 20;

    // On-screen keyboard.
    bool m_keyboardShown = false;
    bool m_editingUserName = false;
    bool m_editingPassword = false;
    bool m_keyboardShift = false;
    bool m_keyboardSecondPage = false;
    int32_t m_keyUnderTouch = -1;
    int16_t m_keyRects[KEYBOARD_KEYS][4] = {};
    char* m_userNameText = nullptr;
    char* m_passwordText = nullptr;

    bool m_stateRequestPending = false;
    int32_t m_requestedState = 0;
    int32_t m_current2dScreen = -1;
    IMenuObject* m_focused = nullptr;
    bool m_touchDown = false;
    std::vector<CMenuScreen*> m_stack;
    std::vector<CMenuScreen*> m_screens;
    std::vector<CMenuScreenDummy*> m_dummies;
    std::vector<CRTTObject*> m_rttScreens;
    std::vector<CGlyphSceneNode*> m_rttNodes;
    std::vector<CGlyphSceneNode*> m_rttDrawList;
    std::vector<CMenuBackground3d*> m_backgrounds;
    std::vector<CMenuObject3d*> m_objects3d;
    std::vector<CMenuCamera*> m_cameras;
    std::vector<CMenuScreen2d*> m_screens2d;
    int32_t m_nextRTTScreen = 0;
    int32_t m_nextRTTNode = 0;
    bool m_topMarkedForClose = false;
    int32_t m_lastFrameTime = 0;
    int32_t m_capturedTouch = -1;
    int32_t m_rttWidth = 1024;
    int32_t m_rttHeight = 600;
    bool m_menusActive = true;
    int32_t m_difficulty = 0;
    int32_t m_level = 0;
    int32_t m_levelSection = 0;
    int32_t m_mpLevel = 0;
    int32_t m_mpTimeLimit = 0;
    int32_t m_mpScoreLimit = 0;
    int32_t m_mpMaxPlayers = 0;
    // The match options the menu scripts store (Menu_SetMP...), read when a match is set up.
    int32_t m_mpGameMode = 0;
    bool m_mpAimAssist = false;
    bool m_mpFriendlyFire = false;
    bool m_mpWeaponsStay = false;
    bool m_mpRageMode = false;
    // The kind of match the multiplayer menus chose: transport and role.
    bool m_mpBtGame = false;
    bool m_mpLocalGame = false;
    bool m_mpOnlineGame = false;
    bool m_mpServer = false;
    bool m_mpClient = false;
    bool m_useGyro = false;
    bool m_startLevel = false;
    int32_t m_clickedButton = -1;
    bool m_screenChangePending = false;
    std::vector<std::string> m_syncEvents;
    int32_t m_recordCount = -1;
    bool m_loaded = false;
    int32_t m_loadStep = 0;
    // Set when the record stream ended without its end marker or held a record this build
    // cannot read; loading then finishes with what was read.
    bool m_streamFailed = false;

private:
    // The string id of the selected option of sweep `id`, or -1.
    int SelectedOptionStringId(int id);
    void DrawCarousel();
    void DrawMenuCameraObjects();
    static void DrawSceneNode(vantry::scene::ISceneNode* node);
    void StartOfStack();
    void ClearLists();
    void ResetChoices();
    void ClearGlobalFog();
    void LoadSprites();
    // Loads (load true) or unloads the sprite of every campaign level and multiplayer map.
    void LoadLevelSprites(CSpriteManager* sprites, bool load);
    void UnloadSprites();
    bool m_attached = false;
    bool m_spritesLoaded = false;
    // The menus' level-of-detail table, made current for the models they instantiate.
    LodTablePtr m_lodTable = std::make_shared<SLodTable>();
    bool m_ownsLua = false;
};
