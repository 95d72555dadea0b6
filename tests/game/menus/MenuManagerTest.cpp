/*
 * Drives the menu manager from bytes to behaviour: the tests build records in memory, turn them
 * into a byte stream, load it in steps, then push frames, touches and script chunks through the
 * manager and read its fields directly. The carousel tests set the static renderer flag before
 * loading, and a test must load and enter the menus before frames or touches mean anything. A
 * second fixture does the same through Lua, with a fixed pair of screens and globals read back as
 * text. The demo tests draw on a real OpenGL ES device and compare single pixels. The last test
 * checks only the geometry of the sample keyboard.
 */
#include "MenuTestFixture.h"

#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CTextureManager.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/GlyphSceneNode.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CRTTObject.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/GS_LoadMenu.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"
#include "tools/menudemo/MenuDemo.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/sampledata/lib/SampleOnlineScreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

using namespace menutest;

// The menu manager over records written by the menu file writer: stepped loading and the record
// stream's edge cases, the string-event grammar, the screen stack with and without the carousel,
// touch capture and buttons, the on-screen keyboard, and Base64.
namespace {

using menutest::MakeButton;
using menutest::MakeScreen;
using menutest::MenuFixture;

// An empty file needs 22 calls of the stepped load and thirty screens need 23, so records are read
// several to a call and a full batch costs one more step. A new loading step changes both numbers.
TEST_F(MenuFixture, LoadingTakesTwentyTwoCallsPlusOnePerFullBatch)
{
    menufile::MenuFile empty;
    EXPECT_EQ(LoadMenus(empty.Bytes(0, true, false)), 22);
    EXPECT_TRUE(m_menus->m_screens.empty());
    EXPECT_FALSE(m_menus->m_streamFailed);

    menufile::MenuFile many;
    for (int i = 0; i < 30; ++i)
        many.Add(MakeScreen(100 + i));
    // The first set is let go before the second load, so that the sizes checked below come from
    // the second file alone; a loaded manager answers Load with true, as the last line shows.
    m_menus->Unload();
    // The header claims 3 records while 30 follow. The reader counts down from 3 once per record
    // and goes on past zero, ending at 3 - 30 = -27 with all 30 screens present.
    EXPECT_EQ(LoadMenus(many.Bytes(3, true, false)), 23) << "the count is never a bound";
    EXPECT_EQ(m_menus->m_screens.size(), 30u);
    EXPECT_EQ(m_menus->m_recordCount, 3 - 30);
    EXPECT_EQ(m_menus->Load(m_stream.get()), true) << "loaded stays loaded";
}

// The flat background picture is loaded for menus whose screens are drawn straight to the
// screen (no OpenGL ES 2 renderer, or no menu camera to see the carousel through), and not for
// menus drawn on the carousel, which never paint it.
TEST_F(MenuFixture, TheFlatBackgroundIsLoadedOnlyWhenTheScreensAreDrawnFlat)
{
    // Both resources exist in every case, so a null sprite below means that the manager did not
    // ask for the picture, not that it could not be found.
    m_resources.Files["menu_background.bsprite"] = menutest::MenuElementsSprite();
    m_resources.AddTexture("menu_background.tga");
    struct SCase
    {
        bool gles2;
        bool camera;
        bool background;
    };
    // The background is expected in three of the four combinations: only the renderer and the
    // camera together give the carousel. The cases with just one of them catch a check that looks
    // at a single condition.
    const SCase cases[] = {{false, false, true}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const SCase& c : cases) {
        // The flag is set before the load because the load itself decides by it whether to fetch
        // the background.
        Platform::s_isOpenGLES2 = c.gles2;
        menufile::MenuFile f;
        f.Add(MakeScreen(10, true));
        if (c.camera) {
            menufile::Camera camera;
            camera.id = 90;
            f.Add(camera);
        }
        LoadMenus(f.Bytes(-1, true, false));
        EXPECT_EQ(c.gles2 && c.camera, m_menus->UsesCarousel()) << c.gles2 << c.camera;
        EXPECT_EQ(c.background, m_sprites.GetSprite("menu_background.bsprite") != nullptr)
            << c.gles2 << c.camera;
        m_menus->Unload();
        EXPECT_EQ(nullptr, m_sprites.GetSprite("menu_background.bsprite")) << "unloaded with the menus";
    }
}

// Every choice of a visit to the menus starts again from 0 with the next load; entering clears
// a level's fog; unloading lets the menus' scene nodes and the textures only they used go.
TEST_F(MenuFixture, LoadingResetsTheChoicesEnteringClearsTheFogUnloadingLetsTheSceneGo)
{
    CMenuManager& m = *m_menus;
    // Each number gets its own nonzero value, 2 to 9 over all of them, and each flag is true, so a
    // choice that the load forgets to reset shows up by its index in the failure message.
    m.SetDifficulty(2);
    m.SetLevel(3);
    m.SetLevelSection(4);
    m.SetMPLevel(5);
    m.StartLevel();
    m.m_mpGameMode = 6;
    m.m_mpTimeLimit = 7;
    m.m_mpScoreLimit = 8;
    m.m_mpMaxPlayers = 9;
    m.m_mpAimAssist = m.m_mpFriendlyFire = m.m_mpWeaponsStay = m.m_mpRageMode = true;
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    LoadMenus(f.Bytes(-1, true, false));
    const int values[] = {m.m_difficulty,   m.m_level,       m.m_levelSection,
                          m.m_mpLevel,      m.m_mpGameMode,  m.m_mpTimeLimit,
                          m.m_mpScoreLimit, m.m_mpMaxPlayers};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, values[i]) << "choice value " << i;
    const bool flags[] = {m.m_startLevel, m.m_mpAimAssist, m.m_mpFriendlyFire, m.m_mpWeaponsStay,
                          m.m_mpRageMode};
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(flags[i]) << "choice flag " << i;

    // A level's fog in the global parameters: red, from 10 to 100.
    vantry::video::IVideoDriver* driver = m_scene->Driver.get();
    vantry::video::CGlobalMaterialParameterManager* globals =
        driver->getGlobalMaterialParameterManager();
    // The id is that of the fog's colour; the fog's range lies two ids further on, which is why
    // fog + 2 is written and read below. The id 0xFFFF stands for no such parameter.
    const unsigned short fog = driver->getFogColorID(0);
    ASSERT_NE(0xFFFF, fog);
    globals->setParameter(fog, 0, vantry::video::SColor(255, 0, 0, 255));
    globals->setParameter(static_cast<unsigned short>(fog + 2), 0,
                          vantry::core::vector2d<float>(10.0f, 100.0f));
    // Entering must overwrite the level's values in the global parameters: the colour becomes all
    // zero and the range moves out to 100000 and 1000000. The colour read back starts as (1, 1, 1,
    // 1), so a read that wrote nothing would not pass for a cleared fog.
    m.OnEnter();
    vantry::video::SColor colour(1, 1, 1, 1);
    vantry::core::vector2d<float> range;
    ASSERT_TRUE(globals->getParameter(fog, 0, colour));
    ASSERT_TRUE(globals->getParameter(static_cast<unsigned short>(fog + 2), 0, range));
    EXPECT_EQ(vantry::video::SColor(0, 0, 0, 0), colour);
    EXPECT_EQ(vantry::core::vector2d<float>(100000.0f, 1000000.0f), range);

    // A node and a texture that only the menus held.
    vantry::scene::ISceneNode* root = m_scene->Manager->getRootSceneNode();
    vantry::scene::ISceneNode* node = new vantry::scene::CEmptySceneNode(-1);
    root->addChild(node);
    // After this drop the root's child list holds the only reference, so the test itself does not
    // keep the node alive past the unload.
    node->drop();
    ASSERT_FALSE(root->getChildren().empty());
    vantry::video::CTextureManager* textures = driver->getTextureManager();
    // The returned texture is tested and let go in the same statement. No reference stays in the
    // test, which would otherwise keep the texture from being seen as unused at the unload.
    ASSERT_TRUE(textures->addTexture(vantry::core::dimension2d<int>(2, 2), "menus_only",
                                     vantry::video::EPF_L8, false));
    ASSERT_NE(0xFFFF, textures->getId("menus_only"));
    m.Unload();
    EXPECT_TRUE(root->getChildren().empty()) << "the menus' scene outlives them";
    EXPECT_EQ(0xFFFF, textures->getId("menus_only")) << "the menus' texture outlives them";
}

// One stream mixes records that load with records that are dropped for different reasons: an
// unlisted id, a missing parent, a missing renderer. Dropping a record must not fail the stream,
// and the records after it must still be read from their right place.
TEST_F(MenuFixture, RecordStreamCases)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Background3d background;
    background.id = 55;
    background.model = "bg.bdae";
    f.Add(background);
    menufile::Object3d line;
    line.id = 31060;
    f.Add(line);
    menufile::Object3d wheel;
    wheel.id = 31061;
    f.Add(wheel);
    // The id is big-endian: 0x13 * 256 + 0x88 = 4864 + 136 = 5000. If the reader consumed anything
    // beyond these four bytes, the record of button 20 would start in the wrong place.
    f.AddRaw({0, 0, 0x13, 0x88}); // unlisted id 5000: only the id is read
    f.Add(MakeButton(20, 10, 0, "STR_PLAY"));
    f.Add(MakeButton(21, 999, 1, "STR_PLAY")); // no such container: dropped
    menufile::Screen2d overlay;
    overlay.id = 40;
    f.Add(overlay);
    f.Add(MakeButton(41, 40, 1, "STR_ONE"));
    menufile::ScreenDummy dummy;
    dummy.id = 70;
    dummy.slotName = "a";
    f.Add(dummy);
    LoadMenus(f.Bytes(-1, true, false));
    EXPECT_FALSE(m_menus->m_streamFailed);
    ASSERT_EQ(m_menus->m_screens.size(), 1u);
    EXPECT_TRUE(m_menus->m_backgrounds.empty()) << "3D backgrounds need OpenGL ES 2";
    ASSERT_EQ(m_menus->m_objects3d.size(), 1u) << "object 31060 is dropped without it";
    EXPECT_EQ(m_menus->m_objects3d[0]->m_id, 31061);
    ASSERT_NE(Button(20), nullptr);
    EXPECT_EQ(Button(20)->m_parent, m_menus->m_screens[0]);
    EXPECT_EQ(Button(20)->GetScreenParent(), m_menus->m_screens[0]);
    EXPECT_EQ(Button(21), nullptr);
    ASSERT_NE(Button(41), nullptr);
    EXPECT_EQ(Button(41)->GetScreenParent(), nullptr) << "a 2D screen is not a screen";
    // The search by template id climbs to the 2D screen that holds button 41, while the search for
    // a screen finds none on the same path. Code that needs the owner of an overlay's button has
    // to use this one.
    EXPECT_EQ(Button(41)->FindParentByTemplateId(MENU_TEMPLATE_SCREEN2D), m_menus->m_screens2d[0]);
    EXPECT_EQ(m_menus->m_dummies.size(), 1u);
    // A button is no container, so the container search from it finds nothing even for its own id,
    // while both object searches begin with the object itself.
    EXPECT_EQ(Button(20)->FindContainer(20), nullptr);
    EXPECT_EQ(Button(20)->FindObject(20), Button(20));
    EXPECT_EQ(Button(20)->FindObjectLocal(20), Button(20));
}

// Three ways for a stream to end badly: a record cut in the middle, data that stops without an end
// record, and a body that cannot be read. Each sets m_streamFailed, and the screens read before
// the break stay usable.
TEST_F(MenuFixture, BrokenStreamsEndLoadingWithoutLeaks)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY"));
    std::vector<uint8_t> bytes = f.Bytes(-1, false, false);
    // Three bytes are taken off the end, so screen 10 is whole and only the button's record is
    // incomplete. The half-read button must be discarded rather than attached with fields missing.
    bytes.resize(bytes.size() - 3); // the button's parent id is cut
    LoadMenus(bytes);
    EXPECT_TRUE(m_menus->m_streamFailed);
    EXPECT_EQ(m_menus->m_screens.size(), 1u);
    EXPECT_EQ(Button(20), nullptr) << "a record cut short leaves no object";

    menufile::MenuFile noEnd;
    noEnd.Add(MakeScreen(11));
    m_menus->Unload();
    LoadMenus(noEnd.Bytes(-1, false, false));
    EXPECT_TRUE(m_menus->m_streamFailed) << "the end of the data ends the stream";
    EXPECT_EQ(m_menus->m_screens.size(), 1u);

    menufile::MenuFile unread;
    // The id is 0x10 * 256 + 0x0F = 4111. Its body is only three bytes long, so the reader runs on
    // into the bytes of the next record, and screen 12 is lost with it.
    unread.AddRaw({0, 0, 0x10, 0x0F, 1, 2, 3}); // a sweep record whose font count is garbage
    unread.Add(MakeScreen(12));
    m_menus->Unload();
    LoadMenus(unread.Bytes(-1, true, false));
    EXPECT_TRUE(m_menus->m_streamFailed);
    EXPECT_TRUE(m_menus->m_screens.empty());
}

// Text events steer the screen stack, and a leading minus sign changes the meaning of the number:
// -1 goes back one screen, and another negative number asks for the game state with that number.
TEST_F(MenuFixture, StringEventGrammar)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeScreen(11));
    f.Add(MakeScreen(12));
    LoadAndEnter(f);
    ASSERT_EQ(m_menus->GetTopScreenId(), 10);
    struct SCase
    {
        const char* event;
        int top;
        int depth;
    };
    // Each row starts from the stack the row before left. The stack goes [10], [10, 11], [10, 11,
    // 12]; the trailing blank makes "prev_screen " no match; -1 pops to [10, 11]; 99 is unknown
    // and changes nothing; change_screen replaces the top, giving [10, 12]; prev_screen returns to
    // [10]. Letters after the digits are ignored, and going to the screen already on top does not
    // stack it twice.
    const SCase cases[] = {
        {"goto_screen:11", 11, 2},      {"goto_screen:12abc", 12, 3}, {"prev_screen ", 12, 3},
        {"goto_screen:-1", 11, 2},      {"goto_screen:99", 11, 2},    {"change_screen:12", 12, 2},
        {"prev_screen", 10, 1},         {"unknown", 10, 1},           {"goto_screen:10", 10, 1},
    };
    for (const SCase& c : cases) {
        m_menus->OnEvent(c.event);
        Frames(1);
        EXPECT_EQ(m_menus->GetTopScreenId(), c.top) << c.event;
        EXPECT_EQ(int(m_menus->m_stack.size()), c.depth) << c.event;
    }
    // The sign is stripped, so -7 becomes a request for state 7. The request is only noted here;
    // the screen stack stays as it is.
    m_menus->OnEvent("goto_screen:-7");
    EXPECT_TRUE(m_menus->m_stateRequestPending);
    EXPECT_EQ(m_menus->m_requestedState, 7);
    EXPECT_EQ(m_menus->GetTopScreenId(), 10);

    m_menus->SendGoToMenuEvent(11);
    EXPECT_TRUE(m_menus->m_screenChangePending);
    EXPECT_FALSE(m_menus->CanSendTouchEvents(false)) << "touches wait for the change";
    EXPECT_EQ(m_menus->GetTopScreenId(), 10) << "queued until the next update";
    Frames(1);
    EXPECT_EQ(m_menus->GetTopScreenId(), 11);
    EXPECT_FALSE(m_menus->m_screenChangePending);

    // A change to a screen the menus lack (the online launch screen of a menu set without it)
    // keeps the top screen and gives the touches back to it.
    m_menus->SendGoToMenuEvent(99);
    EXPECT_FALSE(m_menus->CanSendTouchEvents(false));
    Frames(1);
    EXPECT_EQ(m_menus->GetTopScreenId(), 11);
    EXPECT_FALSE(m_menus->m_screenChangePending);
    EXPECT_TRUE(m_menus->CanSendTouchEvents(false)) << "the touches are taken again";
}

TEST_F(MenuFixture, ClosedScreensLeaveTheStack)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeScreen(11));
    f.Add(MakeScreen(12));
    LoadAndEnter(f);
    m_menus->GoToMenuScreen(11);
    Frames(1);
    CMenuScreen* screen11 = m_menus->FindScreen(11);
    // Screen 11 asks to be closed and for screen 12 to follow. The stack goes from [10, 11] to
    // [10, 12]; if the close were lost, it would be three deep and going back from 12 would show
    // 11 again.
    screen11->SendCloseScreenEvent();
    screen11->SendGoToMenuEvent(12);
    Frames(2);
    ASSERT_EQ(m_menus->m_stack.size(), 2u) << "without the carousel the closed screen goes at once";
    EXPECT_EQ(m_menus->GetTopScreenId(), 12);
    EXPECT_EQ(m_menus->m_stack[0]->m_id, 10);
}

TEST_F(MenuFixture, ObjectsDestroyedBeforeAScreenPushWaitForTheOuterWalk)
{
    // A handler that destroys a later sibling and then pushes a screen, as a script may: the
    // push updates the menus from inside a walk of the children (an update, or a touch), and
    // the sibling must live until that walk is over.
    struct SLog
    {
        std::vector<std::string> events;
    };
    // Each probe writes its turns in a walk and its own deletion into one shared log, so the order
    // of the two can be compared as a list of strings.
    struct CProbe : IMenuObject
    {
        CProbe(int id, SLog* log) : IMenuObject(MENU_TEMPLATE_BUTTON), m_log(log) { m_id = id; }
        ~CProbe() override { m_log->events.push_back("delete " + std::to_string(m_id)); }
        void Run(const char* what)
        {
            m_log->events.push_back(what + std::string(" ") + std::to_string(m_id));
            if (Action) {
                // The action is moved out of the member before it runs, so it runs once: should
                // the probe be called again while the action is still pushing a screen, it would
                // only log.
                std::function<void()> action;
                action.swap(Action);
                action();
            }
        }
        void Update(int) override
        {
            if (OnUpdate)
                Run("update");
        }
        void OnTouchEnded(float, float) override { Run("touch"); }
        SLog* m_log;
        // Off in the touch case, so that updates leave no lines in the log and only the touch walk
        // is recorded.
        bool OnUpdate = false;
        std::function<void()> Action;
    };
    for (bool byUpdate : {true, false}) {
        SCOPED_TRACE(byUpdate ? "in an update" : "in a touch");
        SLog log;
        menufile::MenuFile f;
        f.Add(MakeScreen(10, true));
        f.Add(MakeScreen(11));
        m_menus->Unload();
        LoadAndEnter(f);
        Frames(2);
        CMenuScreen* start = m_menus->FindScreen(10);
        CProbe* actor = new CProbe(40, &log);
        CProbe* victim = new CProbe(41, &log);
        actor->OnUpdate = victim->OnUpdate = byUpdate;
        start->AddChild(actor);
        start->AddChild(victim);
        // Object 40 comes before 41 among the children, so at this moment the outer walk has yet
        // to reach 41. Deleting 41 at once would leave that walk with a dangling pointer.
        actor->Action = [this] {
            m_menus->DestroyObject(41);
            m_menus->PushMenuScreen(11);
        };
        const char* walk = byUpdate ? "update" : "touch";
        if (byUpdate) {
            m_menus->Update(20);
        } else {
            Touch(true, 5, 5);
            Touch(false, 5, 5);
        }
        // Object 41 still gets its turn after 40 has asked for its destruction, and its deletion
        // is the last entry. An order with the delete in second place would mean that the push
        // inside the walk had already freed it.
        EXPECT_EQ((std::vector<std::string>{std::string(walk) + " 40", std::string(walk) + " 41",
                                            "delete 41"}),
                  log.events);
        EXPECT_EQ(m_menus->FindObject(41), nullptr);
        EXPECT_EQ(m_menus->GetTopScreenId(), 11);
        // RemoveChild only takes the probe out and leaves the deleting to the caller. The probe's
        // destructor still writes to the log, so it has to go before the log does.
        start->RemoveChild(actor); // the log goes with this case
        delete actor;
    }
}

// The carousel keeps the top screen in slot 1 and the older ones in the slots behind it; new
// screens come in from slot 0. Four screens on three quads is the smallest case in which a quad
// must be taken from a screen that is still on the stack.
TEST_F(MenuFixture, CarouselOfFourScreensOnThreeQuads)
{
    Platform::s_isOpenGLES2 = true;
    menufile::MenuFile f;
    for (int i = 0; i < 4; ++i)
        f.Add(MakeScreen(10 + i, i == 0));
    menufile::Camera camera;
    camera.id = 90;
    f.Add(camera);
    // Slot dummies: slot 1 arrives in 100 ms, the others at once.
    for (int slot = 0; slot < 4; ++slot) {
        menufile::ScreenDummy d;
        d.id = 80 + slot;
        // The slots stand at x = 0, 10, 20 and 30, so the position of a moving screen tells
        // directly how far it has come between two of them.
        d.position[0] = float(slot * 10);
        d.duration = slot == 1 ? 100 : 0;
        f.Add(d);
    }
    LoadMenus(f.Bytes(-1, true, false));
    // The quads are made after the load and before entering, so that the first screen has one to
    // be shown on when it starts to move.
    m_menus->CreateRTTPools(3);
    ASSERT_TRUE(m_menus->UsesCarousel());
    m_menus->OnEnter();
    CMenuScreen* first = m_menus->GetTopScreen();
    ASSERT_NE(first, nullptr);
    Frames(2);
    EXPECT_EQ(first->m_currentSlot, 0) << "moving towards the front";
    EXPECT_FALSE(m_menus->CanSendTouchEvents(false)) << "not at rest yet";
    ASSERT_NE(first->m_rttNode, nullptr);
    // Element 12 of the matrix is the x position. Two frames of 20 ms are 40 of the 100 ms the
    // move takes, so the quad is at 0 + 0.4 * 10 = 4. Three more frames complete the 100 ms.
    EXPECT_NEAR(first->m_rttNode->getRelativeTransformation()[12], 4.0f, 0.01f) << "40 % of the way to slot 1";
    Frames(3);
    EXPECT_EQ(first->m_currentSlot, 1);
    EXPECT_TRUE(m_menus->CanSendTouchEvents(false));
    for (int id = 11; id <= 13; ++id)
        m_menus->PushMenuScreen(id);
    // The stack is now [10, 11, 12, 13], with 13 in slot 1, 12 in slot 2, 11 in slot 3 and 10 sent
    // on towards slot 4.
    ASSERT_EQ(m_menus->m_stack.size(), 4u);
    EXPECT_EQ(m_menus->GetTopScreen()->m_currentSlot, 1) << "a push completes its move at once";
    // The bottom screen is the oldest one still in a slot, not the first on the stack: screen 10
    // at index 0 has left the row, so the answer is index 1, screen 11.
    EXPECT_EQ(m_menus->GetBottomScreenIdx(), 1);
    EXPECT_EQ(m_menus->GetBottomScreenId(), 11);
    EXPECT_EQ(m_menus->FindScreen(12)->m_currentSlot, 2);
    EXPECT_EQ(m_menus->FindScreen(11)->m_currentSlot, 3);
    EXPECT_EQ(first->m_targetSlot, 4) << "beyond slot 3 a screen stops moving";
    // One slot behind the front the alpha is (1 - 1 / 1.15) * 255 = 33.26, cut to 33. Two slots
    // behind, screen 11 is fully transparent.
    EXPECT_EQ(m_menus->FindScreen(12)->m_rttNode->getColor().a, uint8_t(int((1.0f - 1.0f / 1.15f) * 255)));
    EXPECT_EQ(m_menus->FindScreen(11)->m_rttNode->getColor().a, 0);
    // Four screens share three quads: the newest took the oldest one's.
    EXPECT_EQ(m_menus->FindScreen(13)->m_rttNode, first->m_rttNode);

    // No frame runs between the pop and the checks, so screen 12 must be back from slot 2 to slot
    // 1 within the call itself.
    m_menus->PopMenuScreen();
    EXPECT_EQ(m_menus->m_stack.size(), 3u);
    EXPECT_EQ(m_menus->GetTopScreenId(), 12);
    EXPECT_EQ(m_menus->GetTopScreen()->m_currentSlot, 1);
}

// The number counts from 0 among the dummies that carry the name; if none carries it, the number
// counts over all dummies instead.
TEST_F(MenuFixture, DummiesAreFoundByNameThenByPosition)
{
    menufile::MenuFile f;
    const char* names[] = {"a", "b", "a"};
    for (int i = 0; i < 3; ++i) {
        menufile::ScreenDummy d;
        d.id = 90 + i;
        d.slotName = names[i];
        f.Add(d);
    }
    LoadMenus(f.Bytes(-1, true, false));
    // Of the two dummies called "a", 90 and 92, number 1 is the second, 92. The name "c" is
    // unknown, so number 1 of the whole list answers, 91. Number 5 is past the end both ways and
    // gives null.
    EXPECT_EQ(m_menus->GetMenuScreenDummy(1, "a")->m_id, 92);
    EXPECT_EQ(m_menus->GetMenuScreenDummy(1, "c")->m_id, 91);
    EXPECT_EQ(m_menus->GetMenuScreenDummy(5, "a"), nullptr);
}

// The capture belongs to one finger and not to a button, so a touch that began beside the button
// can still slide in and press it. In these checks state 2 is idle, 3 is pressed and 4 is the
// click being played.
TEST_F(MenuFixture, ButtonsFollowTheCapturedTouchAndRunTheirHandler)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeScreen(11));
    // The handler is found by a name built from the object's id, here Obj20_OnClick. The global
    // counter lets the test ask how often it ran without looking into the button.
    f.Add(MakeButton(20, 10, 0, "STR_PLAY",
                     "clicks = 0\nfunction Obj20_OnClick() clicks = clicks + 1 Menu_GoToMenu(11) end\n"
                     "function Clicks() return clicks end"));
    LoadAndEnter(f);
    CMenuAnimatedButton* button = Button(20);
    ASSERT_NE(button, nullptr);
    Frames(5);
    ASSERT_EQ(button->m_state, 2) << "appeared, now idle";
    Touch(true, 50, 50, 7); // outside
    EXPECT_EQ(m_menus->m_capturedTouch, 7);
    EXPECT_EQ(button->m_state, 2);
    Move(150, 120, 7);
    EXPECT_EQ(button->m_state, 3) << "the press follows the finger in";
    Touch(true, 150, 120, 8); // a second finger
    Move(10, 10, 8);
    EXPECT_EQ(button->m_state, 3) << "a second finger is ignored";
    Move(350, 120, 7);
    EXPECT_EQ(button->m_state, 2) << "and out";
    Move(300, 150, 7);
    EXPECT_EQ(button->m_state, 3) << "edges count as inside";
    // Finger 8 lifts inside the pressed button, yet neither the capture nor the press ends,
    // because only finger 7 is followed.
    Touch(false, 300, 150, 8);
    EXPECT_EQ(m_menus->m_capturedTouch, 7);
    Touch(false, 300, 150, 7);
    // The lift releases the capture at once but only starts the click. Until the handler has run,
    // m_clickedButton holds the id 20, and that keeps new touches from being captured.
    EXPECT_EQ(button->m_state, 4);
    EXPECT_EQ(m_menus->m_capturedTouch, -1);
    EXPECT_EQ(m_menus->m_clickedButton, 20);
    Touch(true, 150, 120, 9);
    EXPECT_EQ(m_menus->m_capturedTouch, -1) << "touches wait while the click plays";
    Frames(4);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Clicks", 0, nullptr), 0)
        << "the handler waits for the click animation (2 ticks)";
    // The fifth frame after the lift runs the handler and clears m_clickedButton. The handler's
    // Menu_GoToMenu is only queued, so the sixth frame brings up screen 11.
    Frames(1);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Clicks", 0, nullptr), 1);
    EXPECT_EQ(m_menus->m_clickedButton, -1);
    EXPECT_EQ(button->m_state, 2);
    EXPECT_EQ(m_menus->GetTopScreenId(), 10) << "the handler's change waits a frame";
    Frames(1);
    EXPECT_EQ(m_menus->GetTopScreenId(), 11);
}

// A game state may change the screen while a click plays (the loadout leaves for an error
// screen when the lobby drops the room): the clicked button is no longer updated, and the touch
// hold it set is let go instead of freezing the menus. Its click is dropped with its screen.
TEST_F(MenuFixture, AClickWhoseScreenIsReplacedDoesNotHoldTheTouchesBack)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeScreen(11));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY",
                     "clicks = 0\nfunction Obj20_OnClick() clicks = clicks + 1 end\n"
                     "function Clicks() return clicks end"));
    f.Add(MakeButton(21, 11, 0, "STR_PLAY"));
    LoadAndEnter(f);
    Frames(5);
    Touch(true, 150, 120);
    Touch(false, 150, 120);
    ASSERT_EQ(Button(20)->m_state, 4);
    ASSERT_EQ(m_menus->m_clickedButton, 20);
    // The change comes between the lift and the handler, while m_clickedButton is still 20. Screen
    // 10 gets no further updates, so the hold has to be released by the change and cannot wait for
    // the button to finish its click.
    m_menus->ChangeMenuScreen(11); // as a state does on a lobby error
    Frames(1);
    EXPECT_EQ(m_menus->GetTopScreenId(), 11);
    EXPECT_EQ(m_menus->m_clickedButton, -1);
    EXPECT_TRUE(m_menus->CanSendTouchEvents(false)) << "the new screen takes touches";
    EXPECT_EQ(Button(20)->m_state, 2) << "the dropped click left its button idle";
    // The button of screen 11 needs these frames to finish appearing before it can be pressed.
    Frames(4);
    Touch(true, 150, 120);
    Touch(false, 150, 120);
    EXPECT_EQ(Button(21)->m_state, 4) << "a button of the new screen is clicked";
    Frames(5);
    // Returning to screen 10 updates button 20 again. If its click had only been paused, the
    // handler would run during the next five frames and the counter would read 1.
    m_menus->ChangeMenuScreen(10);
    Frames(5);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Clicks", 0, nullptr), 0)
        << "the dropped click never runs its handler, also when its screen comes back";
}

// Quitting a level shows the menus' loading screen while the menus load and are entered; a tap
// on that screen, over where PLAY will stand, starts nothing once the menu comes up.
TEST_F(MenuFixture, TouchesOnTheMenusLoadingScreenDoNotReachTheMenu)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY",
                     "clicks = 0\nfunction Obj20_OnClick() clicks = clicks + 1 end\n"
                     "function Clicks() return clicks end"));
    // The application exists here for its stack of states: with the loading state on top, the
    // manager captures no touch, and after the pop the same tap is taken.
    Application* app = Application::GetInstance();
    ASSERT_TRUE(app->PushState(new GS_LoadMenu(false, false)));
    LoadAndEnter(f);
    Frames(5);
    Touch(true, 150, 120, 7);
    EXPECT_EQ(m_menus->m_capturedTouch, -1) << "the loading screen's touch was taken";
    EXPECT_EQ(Button(20)->m_state, 2);
    // The menu replaces the loading screen while the finger is still down: its lift is no click.
    app->PopState();
    // Finger 7 was never captured, so its lift belongs to no press. Eight frames are more than a
    // click needs to reach its handler, so the zero below is not merely early.
    Touch(false, 150, 120, 7);
    Frames(8);
    EXPECT_EQ(m_menus->m_clickedButton, -1);
    EXPECT_EQ(CLuaScriptManager::Singleton->CallFunction("Clicks", 0, nullptr), 0);
    // Once the menu is up, a tap clicks.
    Touch(true, 150, 120, 8);
    Touch(false, 150, 120, 8);
    EXPECT_EQ(m_menus->m_clickedButton, 20);
    // The application ends with the menus and sprites it knows as its own: the fixture's are
    // not for it to delete.
    m_menus.reset();
    // The sprite manager is hidden from the application only while that is destroyed, and put back
    // afterwards for the fixture that owns it.
    CSpriteManager* sprites = CSpriteManager::Singleton;
    CSpriteManager::Singleton = nullptr;
    Application::SelfDestroy();
    CSpriteManager::Singleton = sprites;
}

// A handler that raises an error is not silent: its chunk, line and message reach the log once.
TEST_F(MenuFixture, AHandlerErrorIsLoggedOnceWithItsChunkAndLine)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY",
                     "function Obj20_OnClick()\n  error(\"no such level\")\nend\n"));
    LoadAndEnter(f);
    Frames(5);
    Touch(true, 150, 120, 7);
    Touch(false, 150, 120, 7);
    // The logger is set up after the tap and before the frames, because the handler runs inside
    // those frames; messages from loading stay out of the text.
    vantry::test::CCapturingLogger logged;
    Frames(8);
    const std::string out = logged.text();
    // Lua reports an error as chunk name, line and message. Only the end of the chunk name is
    // compared, and the line is 2 because the call to error stands on the second line of the
    // script.
    const std::string where = "menu_button\"]:2: no such level";
    const std::size_t first = out.find(where);
    EXPECT_NE(std::string::npos, first) << out;
    // The second search begins one character after the first match, so it finds only another
    // occurrence. It is skipped without a first match, as adding 1 to npos would wrap round to 0.
    if (first != std::string::npos) {
        EXPECT_EQ(std::string::npos, out.find(where, first + 1)) << "logged twice:\n" << out;
    }
}

TEST_F(MenuFixture, CancelledTouchesAndDisabledButtons)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY"));
    menufile::Button off = MakeButton(21, 10, 1, "STR_ONE");
    off.enabled = false;
    f.Add(off);
    LoadAndEnter(f);
    Frames(5);
    Touch(true, 150, 120, 1);
    EXPECT_EQ(Button(20)->m_state, 3);
    // The last argument marks the lift as cancelled. The button drops from pressed straight back
    // to idle, without passing through state 4, and the capture is released as in a normal lift.
    Touch(false, 0, 0, 1, true);
    EXPECT_EQ(Button(20)->m_state, 2);
    EXPECT_EQ(m_menus->m_capturedTouch, -1);
    Touch(true, 150, 320, 2);
    Touch(false, 150, 320, 2);
    EXPECT_EQ(Button(21)->m_state, 2) << "a disabled button ignores touches";
    // Disabled is shown by the sprite's colour alone, a grey of 80 with full alpha; the state
    // stays at idle, so it cannot be used to tell whether a button is enabled.
    EXPECT_EQ(Button(21)->m_sprite->m_color, vantry::video::SColor(80, 80, 80, 255));
}

TEST_F(MenuFixture, AlternativesCycleOnEachClick)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    menufile::Button b = MakeButton(20, 10, 0, "");
    // STR_MISSING has no text and is left out while loading, so the button cycles through three
    // entries and not four.
    b.alternatives = {"STR_ONE", "STR_MISSING", "STR_TWO", "STR_THREE"};
    f.Add(b);
    LoadAndEnter(f);
    CMenuAnimatedButton* button = Button(20);
    Frames(5);
    EXPECT_EQ(button->m_alternativeCount, 3) << "names without a text are skipped";
    std::vector<std::string> shown;
    // The text is noted before each click: "A", "B", "AA", and then "A" again, since index 2 plus
    // one wraps at the count of 3. The six frames let each click finish, as a tap during the click
    // animation would be ignored.
    for (int i = 0; i < 4; ++i) {
        shown.push_back(button->GetCurrentText());
        Touch(true, 150, 120, 1);
        Touch(false, 150, 120, 1);
        Frames(6);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "AA", "A"}));
    // Index 7 is beyond the three alternatives. The text must come back as null, and drawing the
    // button in that state must do without a label.
    button->m_alternativeIndex = 7; // as a script may write it
    EXPECT_EQ(button->GetCurrentText(), nullptr);
    button->Render();
}

TEST_F(MenuFixture, ButtonDrawsSpriteAndTextInItsColours)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY"));
    LoadAndEnter(f);
    Frames(5);
    // Collects the draw calls in the order they are made, so the index into Draws is also the
    // painting order: the screen first, then the button's frame, then its glyphs.
    menutest::CRecordingOutput out;
    m_menus->Render();
    ASSERT_EQ(out.Draws.size(), 4u) << "the screen's animation, the button's frame, two glyphs";
    EXPECT_EQ(out.Draws[0].Destination, vantry::core::rect<int>(0, 0, 200, 50));
    EXPECT_EQ(out.Draws[1].Destination, vantry::core::rect<int>(100, 100, 300, 150));
    // "AB" is 14 wide and 10 high, centred in the 200 x 50 text rectangle.
    EXPECT_EQ(out.Draws[2].Destination.UpperLeftCorner.X, 200 - 7);
    EXPECT_EQ(out.Draws[2].Destination.UpperLeftCorner.Y, 125 - 5);
    EXPECT_EQ(out.Draws[2].Colour, vantry::video::SColor(255, 255, 255, 255));
    // The same four draws are expected again, and only the colour may differ: both the frame and
    // the glyphs turn grey.
    m_menus->EnableMenuObjectById(20, false);
    out.Draws.clear();
    m_menus->Render();
    ASSERT_EQ(out.Draws.size(), 4u) << "a screen draws its disabled children too, greyed";
    EXPECT_EQ(out.Draws[1].Colour, vantry::video::SColor(80, 80, 80, 255));
    EXPECT_EQ(out.Draws[3].Colour, vantry::video::SColor(80, 80, 80, 255));
    m_menus->m_menusActive = false;
    out.Draws.clear();
    m_menus->Render();
    EXPECT_TRUE(out.Draws.empty());
}

// The events are plain text with the argument after a blank. SetString is itself the beginning of
// SetStringId, so the two must be told apart before the argument is read.
TEST_F(MenuFixture, ButtonEventsChangeSpriteTextAndAnimations)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY"));
    LoadAndEnter(f);
    CMenuAnimatedButton* b = Button(20);
    m_menus->SendEventToObject(20, "SetStringId 2", 0.0f);
    EXPECT_EQ(b->m_stringId, 2);
    // This form takes a name and stores the number found for it, 3 for STR_THREE, in the same
    // field that SetStringId writes directly.
    m_menus->SendEventToObject(20, "SetString STR_THREE", 0.0f);
    EXPECT_EQ(b->m_stringId, 3);
    m_menus->SendEventToObject(20, "SetAllAnimationsId 1", 0.0f);
    EXPECT_EQ(b->m_animations[4], 1);
    // The name is given once without the ending and once with it, and both must lead to the file's
    // sprite; adding the ending without a check would break the second form.
    m_menus->SendEventToObject(20, "SetSprite menu_font_big", 0.0f);
    EXPECT_EQ(b->m_sprite->m_animSprite, m_sprites.GetSprite("menu_font_big.bsprite"));
    m_menus->SendEventToObject(20, "SetSprite menu_elements2.bsprite", 0.0f);
    EXPECT_EQ(b->m_sprite->m_animSprite, m_sprites.GetSprite("menu_elements2.bsprite"));
    // The leading blank keeps the event from matching, so the string stays at 3 instead of
    // becoming 1.
    m_menus->SendEventToObject(20, " SetStringId 1", 0.0f);
    EXPECT_EQ(b->m_stringId, 3) << "a prefix counts only at the start";
    m_menus->DestroyObject(20);
    Frames(1);
    EXPECT_EQ(m_menus->FindObject(20), nullptr);
}

TEST_F(MenuFixture, ContainersForwardEventsAndCountLayoutChildren)
{
    // A container on its own, without the manager, shows that events, counting and positions
    // depend only on its list of children.
    CMenuContainer box(MENU_TEMPLATE_SCREEN2D);
    struct CProbe : IMenuObject
    {
        explicit CProbe(int t) : IMenuObject(t) {}
        void OnEvent(const std::string& n, float v) override
        {
            name = n;
            value = v;
        }
        std::string name;
        // Starts at -1 so that the zero found after the event proves a delivery and cannot be the
        // untouched start value.
        float value = -1;
    };
    CProbe* slider = new CProbe(MENU_TEMPLATE_SLIDER);
    CProbe* button = new CProbe(MENU_TEMPLATE_BUTTON);
    CProbe* hidden = new CProbe(MENU_TEMPLATE_SWITCH);
    CProbe* back = new CProbe(MENU_TEMPLATE_BUTTON);
    back->m_id = 31090;
    box.AddChild(slider);
    box.AddChild(button);
    box.AddChild(button);
    box.AddChild(hidden);
    box.AddChild(back);
    // Five calls leave four children, because adding the same button a second time is ignored. A
    // double entry would give it every event twice and put one pointer in the list two times.
    EXPECT_EQ(box.m_children.size(), 4u);
    button->m_enabled = true;
    back->m_enabled = true;
    hidden->m_enabled = true;
    hidden->m_visible = false;
    box.OnEvent("ping", 2.5f);
    EXPECT_EQ(slider->name, "ping");
    // The name reaches the child unchanged, but the value does not: 2.5 goes into the container
    // and 0 arrives.
    EXPECT_EQ(slider->value, 0.0f);
    EXPECT_EQ(box.ChildLength(), 4);
    // Two of the four count: the slider and the first button. The switch is invisible, and button
    // 31090 is left out by its id although it is enabled and visible.
    EXPECT_EQ(box.ChildVisbleLength(), 2) << "the slider counts without being enabled";
    int x = -5, y = -5, id = -5;
    // The positions skip the invisible switch but not button 31090: the slider is 0, the button 1
    // and 31090 is 2. ChildPos therefore reaches one child further than the visible count
    // suggests.
    box.ChildPos(2, x, y, id);
    EXPECT_EQ(id, 31090) << "ChildPos counts button 31090";
    id = -5;
    box.ChildPos(3, x, y, id);
    EXPECT_EQ(id, -5) << "past the counted children nothing is written";
    // The removed child belongs to the caller again, who has to delete it.
    box.RemoveChild(back);
    delete back;
    EXPECT_EQ(box.FindChild(31090), nullptr);
}

TEST_F(MenuFixture, KeyboardTypesIntoTheNameUntilFull)
{
    menufile::MenuFile f;
    f.Add(MakeScreen(10, true));
    f.Add(MakeButton(20, 10, 0, "STR_PLAY"));
    LoadAndEnter(f);
    Frames(5);
    char name[16] = {};
    char password[16] = {};
    // The keyboard writes into these two buffers directly, so they must stay alive for as long as
    // keys are pressed. Sixteen bytes leave room for 15 characters and the terminating zero.
    m_menus->SetKeyboardTexts(name, password);
    for (int k = 5; k <= 62; ++k) {
        // Keys in a grid of 40 x 40 cells from y = 340.
        const int i = k - 5;
        // Key numbers start at 5 and the rectangles at 0. Key 36, for example, has index 31, so
        // column 6 and row 1, and covers (240, 380) to (279, 419). The fields are left, top, right
        // and bottom.
        int16_t* r = m_menus->m_keyRects[i];
        r[0] = int16_t((i % 25) * 40);
        r[1] = int16_t(340 + (i / 25) * 40);
        r[2] = int16_t(r[0] + 39);
        r[3] = int16_t(r[1] + 39);
    }
    // A key is a press and a lift on the same spot, 5 pixels inside its rectangle.
    auto key = [&](int k) {
        const int16_t* r = m_menus->m_keyRects[k - 5];
        Touch(true, r[0] + 5, r[1] + 5, 3);
        Touch(false, r[0] + 5, r[1] + 5, 3);
    };
    m_menus->m_keyboardShown = true;
    m_menus->m_editingUserName = true;
    key(10); // q
    key(8);  // shift
    key(11); // W
    // The sum is 62 - 57 = 5, the key that turns to the second page. Without it, key 36 would not
    // stand for "1", as the page decides which keys are read.
    key(62 - 57 + 0); // key 5: second page
    key(36);          // 1
    key(5 + 57);      // key 62: first page again
    key(7);           // space
    EXPECT_STREQ(name, "qW1 ");
    key(9);
    EXPECT_STREQ(name, "qW1");
    // Three characters are there already, so the twelfth press fills the name and the other eight
    // must not write past the buffer's end.
    for (int i = 0; i < 20; ++i)
        key(12);
    EXPECT_EQ(std::strlen(name), 15u) << "at most 15 characters";
    key(7);
    EXPECT_EQ(std::strlen(name), 15u);
    // Twenty deletions on 15 characters: the last five meet an empty name and must leave it as it
    // is, not step in front of its first character.
    for (int i = 0; i < 20; ++i)
        key(9);
    EXPECT_STREQ(name, "");
    // All typing went to the name because m_editingUserName was set; the password's buffer is
    // untouched.
    EXPECT_EQ(password[0], 0);
    // A touch in the keyboard's band goes to the keyboard only; above it also to the screens.
    Touch(true, 150, 600 - 272, 4);
    // Row 600 - 272 = 328 is still the keyboard's, so the screen captures nothing. One row higher,
    // at 327, the touch is captured again.
    EXPECT_EQ(m_menus->m_capturedTouch, -1);
    Touch(true, 150, 600 - 273, 4);
    EXPECT_EQ(m_menus->m_capturedTouch, 4);
    Touch(false, 150, 600 - 273, 4);
    // Key 6 closes the keyboard and also ends the editing of the name, so the next opening does
    // not start with a stale target.
    key(6);
    EXPECT_FALSE(m_menus->m_keyboardShown);
    EXPECT_FALSE(m_menus->m_editingUserName);
}

TEST_F(MenuFixture, QuadsSortByHeightAndAvatarsDrawInsideTheirBorder)
{
    Platform::s_isOpenGLES2 = true;
    m_menus->CreateRTTPools(3);
    const float ys[3] = {5.0f, 30.0f, -2.0f};
    ASSERT_EQ(m_menus->m_rttDrawList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        vantry::core::matrix4 m;
        m[13] = ys[i];
        m_menus->m_rttDrawList[size_t(i)]->setRelativeTransformation(m);
    }
    // Heights 5, 30 and -2 become 30, 5, -2: the list is ordered from the highest quad to the
    // lowest. Element 13 of the matrix is the y position.
    m_menus->SortRTTNodes();
    EXPECT_EQ(m_menus->m_rttDrawList[0]->getAbsoluteTransformation()[13], 30.0f);
    EXPECT_EQ(m_menus->m_rttDrawList[2]->getAbsoluteTransformation()[13], -2.0f);
    menutest::CRecordingOutput out;
    CMenuManager::PaintAvatar(m_resources.Textures["flags.tga"], 10, 20, 64, 64, 4);
    ASSERT_EQ(out.Draws.size(), 1u);
    // The 64 x 64 frame at (10, 20) ends at (74, 84). The picture is inset by 1 at the left and
    // top and by 2 at the right and bottom, which leaves 61 x 61 pixels for it.
    EXPECT_EQ(out.Draws[0].Destination, vantry::core::rect<int>(11, 21, 72, 82));
    EXPECT_EQ(out.Draws[0].Source, vantry::core::rect<int>(0, 0, 63, 63));
}

TEST(MenuBase64, DecodesTheStandardAlphabetAndRefusesTheRest)
{
    struct SCase
    {
        const char* in;
        int length;
        const char* out;
        int outLength;
    };
    // Four characters carry three bytes, so 8 give 6, less one for each "=" at the end. Refused
    // are lengths that are no multiple of 4, a character outside the alphabet, a "=" with data
    // after it, and a null input; those report -1, whereas length 0 is a valid result of 0 bytes.
    const SCase cases[] = {
        {"TWFueSBo", 8, "Many h", 6},
        {"TWFueSA=", 8, "Many ", 5},
        {"TWFueQ==", 8, "Many", 4},
        {"", 0, "", 0},
        {"TWE", 3, nullptr, -1},
        {"T", 1, nullptr, -1},
        {"TW*u", 4, nullptr, -1},
        {"TW=u", 4, nullptr, -1},
        {"T=Fu", 4, nullptr, -1},
        {nullptr, 4, nullptr, -1},
    };
    // Each call gets the pointer as the call before left it: first this buffer, later a result or
    // null. A refused input must leave null there, so that a caller cannot take an old result for
    // the new one.
    char* out = new char[3];
    for (const SCase& c : cases) {
        int length = -9;
        CMenuManager::Base64_decode(c.in, c.length, out, length);
        EXPECT_EQ(length, c.outLength) << (c.in ? c.in : "null");
        if (c.out) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(out, size_t(length)), std::string(c.out));
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    delete[] out;
    // Three quarters of this length is the limit plus 6 bytes, just over the cap. The characters
    // are all valid, so only the size can be the reason for the refusal.
    const std::string big(size_t(CMenuManager::BASE64_OUTPUT_LIMIT) * 4 / 3 + 8, 'A');
    char* none = nullptr;
    int length = 0;
    CMenuManager::Base64_decode(big.c_str(), int(big.size()), none, length);
    EXPECT_EQ(none, nullptr) << "the size is capped";
    EXPECT_EQ(length, -1);
}

} // namespace

// The menu script functions through real Lua on the menu manager over written menu records:
// screens, objects and widgets (removals and resets wait for the next menu update), control
// schemes and device questions, and the settings, levels and volumes of the menus.
namespace {

// Runs script chunks against a loaded and entered menu set: screen 10 is on top with buttons 20
// and 31914, and screen 11 holds button 31087 and switch 31. Results travel back through Lua
// globals, which a test sets in Run and reads with Global.
class MenuScripts : public MenuFixture
{
protected:
    void SetUp() override
    {
        // The base class makes the manager and the script state that the records are loaded into,
        // so it has to come first.
        MenuFixture::SetUp();
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        file.Add(MakeScreen(11));
        file.Add(MakeButton(20, 10, 0, "STR_PLAY"));
        file.Add(MakeButton(31914, 10, 1, "STR_ONE"));
        file.Add(MakeButton(31087, 11, 0, "STR_TWO"));
        menufile::Switch sw;
        sw.id = 31;
        sw.parentId = 11;
        sw.layoutFrame = 1;
        sw.layoutFrameModule = 1;
        sw.label = "STR_ONE";
        sw.onText = "STR_TWO";
        sw.offText = "STR_THREE";
        file.Add(sw);
        LoadAndEnter(file);
    }

    // Runs a chunk that must succeed.
    void Run(const std::string& text)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after a broken chunk still run and fail on their own.
        ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString(text.c_str())) << text;
    }
    // A global of the script as text ("nil" for nil).
    std::string Global(const char* name)
    {
        lua_State* L = CLuaScriptManager::Singleton->GetState();
        lua_getglobal(L, name);
        // Nil and booleans are handled first because lua_tostring gives null for both; a table or
        // function ends up as "?". The text is copied into the string before the pop, since Lua's
        // pointer is only good while the value is on its stack.
        std::string s = lua_isnil(L, -1) ? "nil"
                        : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
        return s;
    }
};

} // namespace

TEST_F(MenuScripts, ObjectsAndWidgets)
{
    // An id that does not exist must not stop a script: the question about 999 answers false, and
    // the call to show it does nothing.
    Run("Menu_HideMenuObject(20) a = Menu_IsObjectVisible(20) Menu_ShowMenuObject(20)\n"
        "b = Menu_IsObjectVisible(20) c = Menu_IsObjectVisible(999) Menu_DisableMenuObject(20)\n"
        "Menu_ShowMenuObject(999) Menu_SetSwitchOnOffState(31, true) on = Menu_IsSwitchOn(31)\n"
        "off = Menu_IsSwitchOn(20)");
    EXPECT_EQ("false", Global("a"));
    EXPECT_EQ("true", Global("b"));
    EXPECT_EQ("false", Global("c"));
    EXPECT_FALSE(Button(20)->m_enabled);
    EXPECT_EQ("true", Global("on"));
    EXPECT_EQ("false", Global("off"));  // not a switch
    Run("Menu_EnableMenuObject(20)");
    EXPECT_TRUE(Button(20)->m_enabled);

    // A button built by the script joins its parent; one whose parent does not exist is
    // refused.
    Run("made = Menu_ConstructButton(10, 40, 0, false, true, true, 'STR_ONE', 1, 0, 1, 0, 0, 1, 1, 0, 0, 0)\n"
        "refused = Menu_ConstructButton(999, 41, 0, false, true, true, 'STR_ONE', 1, 0, 1, 0, 0, 1, 1, 0, 0, 0)");
    // The first argument is the parent and the second the new id. Success returns that id; with
    // the missing parent 999 the script gets nil and no button is left behind.
    EXPECT_EQ("40", Global("made"));
    EXPECT_EQ("nil", Global("refused"));
    ASSERT_NE(nullptr, Button(40));
    EXPECT_EQ(1, Button(40)->m_animations[0]);

    // Destroying waits for the next menu update (the handler may run inside the walk).
    Run("Menu_DestroyObject(20)");
    EXPECT_NE(nullptr, Button(20));
    Frames(1);
    EXPECT_EQ(nullptr, Button(20));
}

TEST_F(MenuScripts, ScreensAndAQueuedReset)
{
    // The count goes 1, then 2 with screen 11, and stays at 2 for the second push of 11. The reset
    // is called before n3 is read, yet n3 is still 2, because a script may be running inside the
    // very screens the reset takes away.
    Run("n1 = Menu_GetVisitedScreensCount() Menu_PushMenu(11) n2 = Menu_GetVisitedScreensCount()\n"
        "Menu_PushMenu(11) top = Menu_GetVisitedScreensCount()\n"
        "Menu_GoToMenu2d(3) Menu_Reset() n3 = Menu_GetVisitedScreensCount()");
    EXPECT_EQ("1", Global("n1"));
    EXPECT_EQ("2", Global("n2"));
    EXPECT_EQ("2", Global("top")) << "the screen on top is not stacked again";
    EXPECT_EQ("2", Global("n3"));  // the reset waits for the next update
    Frames(1);
    // The index of the top screen plus one is the depth of the stack, so the reset leaves just the
    // start screen.
    EXPECT_EQ(1, m_menus->GetTopScreenIdx() + 1);
    EXPECT_EQ(10, m_menus->GetTopScreenId());
}

TEST_F(MenuScripts, ControlSchemesAndDeviceQuestions)
{
    // The script functions work on this object although it is never passed to them: making it is
    // enough for them to find it.
    CGameSettings settings;
    settings.m_controlScheme = 4;
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        Run("Menu_NextControlScheme()");
        seen += std::to_string(settings.m_controlScheme);
    }
    // The schemes form a ring of 2, 4 and 5: from 4 the steps go to 5, round to 2, and to 4 again.
    // Backwards from 5 they pass 4 and reach 2, so 3 is skipped in both directions.
    EXPECT_EQ("524", seen);
    settings.m_controlScheme = 5;
    Run("Menu_PrevControlScheme()");
    EXPECT_EQ(4, settings.m_controlScheme);
    Run("Menu_PrevControlScheme()");
    EXPECT_EQ(2, settings.m_controlScheme);
    Run("Menu_RefreshControlScheme()");
    // Scheme 2 is set at this point. The first and the last animation of the button must both
    // change, or it would show another scheme's picture in some of its states.
    EXPECT_EQ(171, Button(31914)->m_animations[0]);
    EXPECT_EQ(171, Button(31914)->m_animations[4]);
    Run("Menu_RefreshPlayMoreGamesLanguage()");  // no application: the first language
    // Here the animations are not one number for all: the first is 20 and the last 24. The button
    // lies on screen 11, which is not on top, so it is found among all objects.
    EXPECT_EQ(20, Button(31087)->m_animations[0]);
    EXPECT_EQ(24, Button(31087)->m_animations[4]);

    struct SDevice { const char* id; const char* more; const char* korean; };
    static const SDevice devices[] = {{"LINUX", "true", "false"},
                                      {"LG_SU660", "true", "true"},
                                      {"SAMSUNG_SHW-M130L", "false", "true"}};
    // The device id is static and shared with the other tests, so it is kept aside and restored
    // after the loop.
    char saved[sizeof Application::DeviceID];
    std::memcpy(saved, Application::DeviceID, sizeof saved);
    for (const SDevice& d : devices) {
        // strncpy fills the rest of the range with zeros, so a short id leaves no tail of a longer
        // one before it. The last byte is not written and has to be zero already.
        std::strncpy(Application::DeviceID, d.id, sizeof Application::DeviceID - 1);
        Run("more = Menu_hasPlayMoreGames() kr = Menu_isKoreanOnlyBuild() pl = Menu_DoesSupportPlaylist()");
        EXPECT_EQ(d.more, Global("more")) << d.id;
        EXPECT_EQ(d.korean, Global("kr")) << d.id;
        EXPECT_EQ("false", Global("pl"));
    }
    std::memcpy(Application::DeviceID, saved, sizeof saved);
}

TEST_F(MenuScripts, SettingsLevelsAndVolumes)
{
    CGameSettings settings;
    CLevelsManager levels;
    // Three levels, of which only the last is locked, so the script should see a count of 3 and 2
    // unlocked ones.
    levels.m_levels.resize(3);
    levels.m_levels[0].fileName = "l01.lvc";
    levels.m_levels[1].fileName = "l02.lvc";
    levels.m_levels[1].titleId = 12;
    levels.m_levels[1].sprite = "l02.bsprite";
    levels.m_levels[2].locked = true;
    Run("Menu_SetLevel(1) Menu_SetDifficulty(2) level = Menu_GetLevel() count = Menu_GetLevelsCount()\n"
        "unlocked = Menu_GetUnlockedLevelsCount() locked = Menu_IsLevelLocked(2) outside = Menu_IsLevelLocked(7)\n"
        "title = Menu_GetLevelStringId(1) sprite = Menu_GetLevelSprite(1) none = Menu_GetLevelSprite(9)\n"
        "Menu_StartLevel()");
    EXPECT_EQ("1", Global("level"));
    EXPECT_EQ(2, m_menus->m_difficulty);
    EXPECT_EQ("3", Global("count"));
    EXPECT_EQ("2", Global("unlocked"));
    EXPECT_EQ("true", Global("locked"));
    // Level 7 does not exist and is reported as locked, so a script that asks past the end of the
    // list is not offered a level to start.
    EXPECT_EQ("true", Global("outside"));
    EXPECT_EQ("12", Global("title"));
    EXPECT_EQ("l02.bsprite", Global("sprite"));
    EXPECT_EQ("", Global("none"));
    EXPECT_TRUE(m_menus->m_startLevel);

    // o90 is read before Menu_SetOrientation(180) and so tells the starting orientation, while
    // m_orientation is checked after that call. The left-handed option is given as the number 1
    // and must be taken as true.
    Run("Menu_SetInvertY(true) Menu_SetLeftHanded(1) Menu_SetCompass(false) Menu_SetAutoLeveling(false)\n"
        "Menu_SetAimAssist(2) Menu_SetUseGyro(true) inv = Menu_IsInvertY() aim = Menu_GetAimAssist()\n"
        "gyro = Menu_IsUsingGyro() can = Menu_CanUseGyro() o90 = Menu_IsOrientation90()\n"
        "Menu_SetOrientation(180) hard = Menu_IsHardDiffUnlocked() asian = Menu_IsCurrentLanguageAsian()");
    EXPECT_TRUE(settings.m_invertY);
    EXPECT_TRUE(settings.m_leftHanded);
    EXPECT_FALSE(settings.m_compass);
    EXPECT_FALSE(settings.m_autoLevelling);
    EXPECT_EQ(2, settings.m_aimAssist);  // the highest level the settings file keeps
    EXPECT_TRUE(settings.m_useGyroscope);
    EXPECT_TRUE(m_menus->m_useGyro);
    EXPECT_EQ("true", Global("inv"));
    EXPECT_EQ("2", Global("aim"));
    EXPECT_EQ("true", Global("gyro"));
    // The setting and the ability are separate: the gyroscope option stays on as the script set
    // it, although the device is reported as unable to use it.
    EXPECT_EQ("false", Global("can"));
    EXPECT_EQ("true", Global("o90"));
    EXPECT_EQ(0, settings.m_orientation);
    EXPECT_EQ("false", Global("hard"));
    EXPECT_EQ("false", Global("asian"));

    // Effects and voice follow one slider; music takes its own (and its fade).
    Run("Menu_SetSfxVolume(0) Menu_SetMusicVolume(0.5, 2000) Menu_SetMasterVolume(0.25)\n"
        "sfx = Menu_GetSfxVolume() music = Menu_GetMusicVolume() master = Menu_GetMasterVolume()");
    // The volumes 0, 0.5 and 0.25 are exact in binary, so they can be compared without a tolerance
    // and come back from Lua as the same short texts.
    EXPECT_EQ(0.0f, settings.m_effectsVolume);
    EXPECT_EQ(0.5f, settings.m_musicVolume);
    EXPECT_EQ(0.25f, settings.m_masterVolume);
    EXPECT_EQ("0", Global("sfx"));
    EXPECT_EQ("0.5", Global("music"));
    EXPECT_EQ("0.25", Global("master"));
}

TEST_F(MenuScripts, EveryMenuNameIsAFunction)
{
    int count = 0;
    const SScriptFunction* functions = GetMenuScriptFunctions(&count);
    // Guards the loop below, which would pass without checking anything if the table came back
    // empty.
    ASSERT_GT(count, 60);
    lua_State* L = CLuaScriptManager::Singleton->GetState();
    for (int i = 0; i < count; ++i) {
        lua_getglobal(L, functions[i].name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << functions[i].name;
        lua_pop(L, 1);
    }
}

TEST_F(MenuScripts, MatchOptionsLandInTheirOwnFields)
{
    struct SField
    {
        const char* name;
        int (*read)(const CMenuManager&);
    };
    // The four numbers stand first and the four flags after them. The check below relies on this
    // order with f < 4, and the cases refer to the fields by index, so a new field must not be put
    // in between.
    static const SField Fields[] = {
        {"game mode", [](const CMenuManager& m) { return int(m.m_mpGameMode); }},
        {"time limit", [](const CMenuManager& m) { return int(m.m_mpTimeLimit); }},
        {"score limit", [](const CMenuManager& m) { return int(m.m_mpScoreLimit); }},
        {"max players", [](const CMenuManager& m) { return int(m.m_mpMaxPlayers); }},
        {"aim assist", [](const CMenuManager& m) { return int(m.m_mpAimAssist); }},
        {"friendly fire", [](const CMenuManager& m) { return int(m.m_mpFriendlyFire); }},
        {"weapons stay", [](const CMenuManager& m) { return int(m.m_mpWeaponsStay); }},
        {"rage mode", [](const CMenuManager& m) { return int(m.m_mpRageMode); }},
    };
    struct SOptionCase
    {
        const char* script;
        int field; // index into Fields
        int expected;
    };
    // Each script sets one option. The test then reads all eight fields, which catches a function
    // that writes its neighbour's field as well as one that writes nothing.
    static const SOptionCase Cases[] = {
        {"Menu_SetMPGameMode(2)", 0, 2},
        {"Menu_SetMPTimeLimit(600)", 1, 600},
        {"Menu_SetMPFragLimit(25)", 2, 25},
        {"Menu_SetMPMaxPlayers(4)", 3, 4},
        {"Menu_SetMPAimAssist(true)", 4, 1},
        {"Menu_SetMPFriendlyFire(true)", 5, 1},
        {"Menu_SetMPWeaponsStay(true)", 6, 1},
        {"Menu_SetMPRageMode(true)", 7, 1},
        {"Menu_SetMPRageMode(false)", 7, 0},
        {"Menu_SetMPRageMode()", 7, 0}, // no argument reads as false
    };
    for (const SOptionCase& c : Cases) {
        m_menus->m_mpGameMode = m_menus->m_mpTimeLimit = m_menus->m_mpScoreLimit = -7;
        m_menus->m_mpMaxPlayers = -7;
        // The flags start as the opposite of the expected value, so the call has something to
        // change. For the number cases, whose expected values are not 0, they start as false.
        const bool flagBefore = c.expected == 0; // a flag case starts from the other value
        m_menus->m_mpAimAssist = m_menus->m_mpFriendlyFire = flagBefore;
        m_menus->m_mpWeaponsStay = m_menus->m_mpRageMode = flagBefore;
        Run(c.script);
        for (int f = 0; f < int(std::size(Fields)); ++f) {
            // For "Menu_SetMPRageMode(false)" the four numbers must still be -7, the other three
            // flags still 1, and only field 7 is 0.
            const int untouched = f < 4 ? -7 : int(flagBefore);
            EXPECT_EQ(f == c.field ? c.expected : untouched, Fields[f].read(*m_menus))
                << c.script << ": " << Fields[f].name;
        }
    }
}

// The demo menu on Mesa: the main screen with its buttons, texts and 2D screen is drawn, a touch
// on the first button runs its Lua handler, which goes to the second screen; another from the
// main screen reaches the widgets screen; pixel probes of the three pictures.
namespace {

using menudemo::Near;
using menudemo::PixelOf;

class MenuDemoGLTest : public testsupport::GLTest
{
protected:
    // A device on the OpenGL ES driver, with the built-in effects the 2D materials draw with
    // written into the working folder where the engine opens them.
    vantry::IDevice* MakeDevice()
    {
        std::string written;
        // The effect files have to be in place before the device is created. The caller receives
        // the device with its reference and has to drop it.
        EXPECT_TRUE(ov::modelfile::WriteBuiltInEffects(".", written)) << written;
        return vantry::createDevice(vantry::video::EDT_OGLES2,
                                    vantry::core::dimension2d<int>(1024, 600), 16, false, false,
                                    false, nullptr);
    }
};

void ProbeMainScreen(const vantry::intrusive_ptr<vantry::video::CImage>& main)
{
    EXPECT_TRUE(Near(PixelOf(main, menudemo::ButtonProbe), menudemo::ButtonFace));
    EXPECT_TRUE(Near(PixelOf(main, menudemo::OverlayProbe), menudemo::OverlayFace));
    EXPECT_TRUE(Near(PixelOf(main, menudemo::PanelProbe), menudemo::Background))
        << "the second screen's panel is not shown yet";
    // The button's label: some pixel of its centre row is white over the orange face.
    bool text = false;
    // The label's exact pixels depend on the font, so the whole stretch of the row is searched.
    // The blue part tells white from the orange face.
    for (int x = 450; x < 580; ++x) {
        const menudemo::SRGB c = PixelOf(main, {x, menudemo::ButtonCentre.y});
        text = text || (c.b > 150 && c.r > 200);
    }
    EXPECT_TRUE(text) << "the white label over the orange face";
}

void ProbeSecondScreen(const vantry::intrusive_ptr<vantry::video::CImage>& next)
{
    EXPECT_TRUE(Near(PixelOf(next, menudemo::PanelProbe), menudemo::ScreenTwoPanel));
    // Where the first screen's button stood the plain background must show, so a second screen
    // drawn on top of the first without replacing it would fail here.
    EXPECT_TRUE(Near(PixelOf(next, menudemo::ButtonProbe), menudemo::Background))
        << "the first screen is gone";
    EXPECT_TRUE(Near(PixelOf(next, menudemo::OverlayProbe), menudemo::OverlayFace))
        << "the second screen shows the same 2D screen";
}

void ProbeWidgetsScreen(const vantry::intrusive_ptr<vantry::video::CImage>& shot)
{
    struct SProbe
    {
        const char* what;
        menudemo::SPoint at;
        menudemo::SRGB colour;
    };
    const SProbe probes[] = {
        {"rectangle", menudemo::RectangleProbe, menudemo::RectangleColour},
        {"texture preview", menudemo::PreviewProbe, menudemo::PreviewColour},
        {"sweep item", menudemo::SweepProbe, menudemo::ButtonFace},
        {"table panel", menudemo::TablePanelProbe, menudemo::ScreenTwoPanel},
        {"selected table row", menudemo::TableRowProbe, menudemo::ButtonFace},
        {"selected row's right end", menudemo::TableRowEndProbe, menudemo::ButtonFace},
        {"past the table's right edge", menudemo::PastTableProbe, menudemo::Background},
        {"column separator", menudemo::TableSeparatorProbe, menudemo::ButtonFace},
        {"list's button", menudemo::ListButtonProbe, menudemo::ButtonFace},
        {"background", menudemo::BackgroundProbe, menudemo::Background},
    };
    for (const SProbe& p : probes)
        EXPECT_TRUE(Near(PixelOf(shot, p.at), p.colour)) << p.what;
    // The wrapped text box: white glyph pixels on more than one line of the box.
    int rowsWithText = 0;
    // Every fourth row of the box is sampled, 60 rows in all. More than 8 rows with white in them
    // means text spread over at least 32 pixels of height.
    for (int y = 120; y < 360; y += 4) {
        bool white = false;
        for (int x = 40; x < 540 && !white; ++x) {
            const menudemo::SRGB c = PixelOf(shot, {x, y});
            white = c.r > 200 && c.g > 200 && c.b > 200;
        }
        rowsWithText += white;
    }
    EXPECT_GT(rowsWithText, 8) << "the text box wraps over several lines";
}

TEST_F(MenuDemoGLTest, ScriptedTouchGoesToTheSecondScreen)
{
    vantry::IDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    {
        // The demo lives in its own block so that it is destroyed before the device it draws with
        // is dropped.
        menudemo::CDemo demo(device);
        std::string error;
        bool started = demo.Start(error);
        EXPECT_TRUE(started) << error;
        // Ten frames let the screen and its buttons finish appearing; a button that is still
        // appearing would not take the tap below.
        for (int i = 0; started && i < 10; ++i)
            EXPECT_TRUE(demo.Frame());
        auto main = started ? demo.Shot() : nullptr;
        EXPECT_NE(dynamic_cast<CMenuSlider*>(demo.Menus().FindObject(23)), nullptr);
        ASSERT_TRUE(main);
        ProbeMainScreen(main);
        if (started) {
            demo.Tap(menudemo::ButtonCentre.x, menudemo::ButtonCentre.y);
            // Within these frames the click animation ends, the handler runs and its queued screen
            // change is carried out, each step needing frames of its own.
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(demo.Frame());
            EXPECT_EQ(demo.Menus().GetTopScreenId(), 11);
            ProbeSecondScreen(demo.Shot());
            // Back to the main screen, then to the widgets.
            demo.Menus().GoToPrevMenuScreen();
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(demo.Frame());
            ASSERT_EQ(demo.Menus().GetTopScreenId(), 10);
            ASSERT_TRUE(demo.ShowWidgets());
            ProbeWidgetsScreen(demo.Shot());
        }
    }
    device->drop();
}

// The same menus in the 3D carousel: the scripted touch reaches the PLAY button through a ray
// onto the main screen's quad; the second screen then stands in front (its texture fills the
// view, so the same probes hold) and the main screen one slot behind it, faded; the 3D prop,
// a model file written by the model-file writer, stands over them.
TEST_F(MenuDemoGLTest, TheCarouselShowsTheStackedScreensInTheMenuScene)
{
    vantry::IDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    {
        menudemo::CDemo demo(device, true);
        std::string error;
        ASSERT_TRUE(demo.Start(error)) << error;
        ASSERT_TRUE(demo.Menus().UsesCarousel());
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(demo.Frame());
        ProbeMainScreen(demo.Shot());
        demo.Tap(menudemo::ButtonCentre.x, menudemo::ButtonCentre.y);
        // The click, the queued change and the move to the front slot must all be over within
        // these frames, because the probes below expect the second screen at rest and filling the
        // view.
        for (int i = 0; i < 15; ++i)
            EXPECT_TRUE(demo.Frame());
        EXPECT_EQ(demo.Menus().GetTopScreenId(), 11);
        auto shot = demo.Shot();
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::PanelProbe), menudemo::ScreenTwoPanel));
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::OverlayProbe), menudemo::OverlayFace));
        // Two limits enclose the faded button: it must differ from the background, so the older
        // screen is drawn at all, and its red must stay under 120, so it is not drawn at full
        // strength.
        const menudemo::SRGB faded = PixelOf(shot, menudemo::FadedButtonProbe);
        EXPECT_FALSE(Near(faded, menudemo::Background)) << "the main screen shows behind";
        EXPECT_LT(faded.r, 120) << "but faded";
        // The 3D prop: its record named the model file the demo wrote, which loaded as a
        // model root with its two mesh nodes, drawn through the menu camera over the screens.
        ASSERT_EQ(1u, demo.Menus().m_objects3d.size());
        CMenuObject3d* prop = demo.Menus().m_objects3d[0];
        EXPECT_EQ(menufile::DEMO_PROP_ID, prop->m_id);
        EXPECT_TRUE(prop->IsUsingMenuCamera());
        vantry::scene::ISceneNode* root = prop->GetSceneNode();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(2u, root->getChildren().size());
        // The node is hidden from the scene manager because the menus draw it themselves; the two
        // colour probes below show that it still reaches the picture.
        EXPECT_FALSE(root->isVisible()) << "kept out of the scene's own pass";
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::PropRedProbe), menudemo::PropRed));
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::PropGreenProbe), menudemo::PropGreen));
    }
    device->drop();
}

// Unloading the carousel lets the targets' textures leave the texture manager: the quads,
// whose materials sample them, go before the targets that remove them.
TEST_F(MenuDemoGLTest, UnloadingTheCarouselRemovesTheTargetsTextures)
{
    vantry::IDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    {
        menudemo::CDemo demo(device, true);
        std::string error;
        ASSERT_TRUE(demo.Start(error)) << error;
        ASSERT_TRUE(demo.Menus().UsesCarousel());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(demo.Frame());
        vantry::video::CTextureManager* textures =
            device->getVideoDriver()->getTextureManager();
        // The names are copied because the targets are gone after the unload and the textures can
        // then only be looked up by name.
        std::vector<std::string> names;
        for (CRTTObject* target : demo.Menus().m_rttScreens) {
            // The texture is only looked at and no reference is stored, since one held here would
            // keep it alive and hide what the unload does.
            ASSERT_TRUE(target->GetTexture());
            names.push_back(target->GetTexture()->getName().c_str());
        }
        ASSERT_EQ(3u, names.size());
        demo.Menus().Unload();
        for (const std::string& name : names)
            EXPECT_FALSE(textures->getTexture(name.c_str(), nullptr)) << name;
    }
    device->drop();
}

} // namespace

// The sample set's on-screen keyboard: every key the menu manager reads (5 to 62) has a place
// inside the keyboard's band at the bottom of the screen, and no two keys of one page overlap
// (a touch finds the last key whose rectangle holds it, so an overlap would hide a key).
namespace {

// Rectangles that only share an edge do not overlap: a key at x = 0 with width 40 and one at x =
// 40 give 40 < 40, which is false. Keys may therefore stand side by side without a gap.
bool SampleKeysOverlap(const sampledata::SKeyPlace& a, const sampledata::SKeyPlace& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

} // namespace

TEST(SampleKeyboardPlaces, EveryKeyLiesInTheBandAndNoneOfAPageOverlap)
{
    // With 58 keys starting at 5 the last is 5 + 58 - 1 = 62. The assertion ties the manager's key
    // count to the page limits written out below, so a change of the count stops the test here.
    const int first = 5, last = 5 + CMenuManager::KEYBOARD_KEYS - 1;
    ASSERT_EQ(62, last);
    for (int key = first; key <= last; ++key) {
        const sampledata::SKeyPlace k = sampledata::KeyboardKeyPlace(key);
        EXPECT_GT(k.w, 0) << "key " << key;
        EXPECT_GT(k.h, 0) << "key " << key;
        EXPECT_GE(k.x, 0) << "key " << key;
        // x + w is the first column past the key, so a key may end exactly at 1024; the same holds
        // for the lower edge at 600.
        EXPECT_LE(k.x + k.w, 1024) << "key " << key;
        EXPECT_GE(k.y, 600 - sampledata::KeyboardBand) << "key " << key;
        EXPECT_LE(k.y + k.h, 600) << "key " << key;
    }
    // The first page's keys are 5 to 35, the second's 36 to 62.
    const int pages[2][2] = {{5, 35}, {36, 62}};
    // Starting b after a compares each pair once, 465 pairs on the first page and 351 on the
    // second. Keys of different pages are not compared, as they may share a place.
    for (const auto& page : pages)
        for (int a = page[0]; a <= page[1]; ++a)
            for (int b = a + 1; b <= page[1]; ++b)
                EXPECT_FALSE(SampleKeysOverlap(sampledata::KeyboardKeyPlace(a), sampledata::KeyboardKeyPlace(b)))
                    << "keys " << a << " and " << b;
    // Keys outside the range have no place.
    for (int key : {-1, 0, 4, 63, 100})
        EXPECT_EQ(0, sampledata::KeyboardKeyPlace(key).w) << "key " << key;
}
