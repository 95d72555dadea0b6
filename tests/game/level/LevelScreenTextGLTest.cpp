// What the level writes and paints over the scene, on the OpenGL ES driver (headless EGL): the
// timed text (faded in, or typed character by character), the game-saved notice and its fade,
// the status line, a queued centre message, the interface effect over its red underlay, and
// digit strings of the HUD's digit sprite, and a match client's connection icons. Fonts and sprites are white pictures read from files
// our writers make, so a text shows as white glyph cells that pixel probes find in place.
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/CStrings.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CLevelTutorials.h"
#include "game/level/CLevel.h"
#include "game/menus/Font.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/support/GLDeviceTest.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantry;

// A 32-bit TGA (rows from the top): white up to x = 1024, dark grey (60) from there.
std::vector<uint8_t> OverlayWhiteTga(int width, int height)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width & 0xFF), uint8_t(width >> 8),
                                uint8_t(height & 0xFF), uint8_t(height >> 8), 32, 0x28};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = x < 1024 ? 255 : 60;
            out.insert(out.end(), {v, v, v, 255});
        }
    return out;
}

// `count` frames, frame i one module of w x h at texture x = 0, placed at (dx, dy) from the
// frame's position; animation i shows frame i for one tick. With boxes, the dialog boxes'
// animations (8, 9, 30, 31) show one more frame instead: dark grey, 560 x 100 from (0, -50), as
// wide as the text they hold, which is clipped to the box.
std::vector<uint8_t> OverlaySprite(int count, int w, int h, int dx, int dy, bool boxes = false)
{
    spritefile::Sprite s;
    for (int i = 0; i <= count; ++i) {
        const bool box = i == count;
        spritefile::Module m;
        m.x = int16_t(box ? 1024 : 0);
        m.width = int16_t(box ? 560 : w);
        m.height = int16_t(box ? 100 : h);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(i);
        fm.x = int16_t(box ? 0 : dx);
        fm.y = int16_t(box ? -50 : dy);
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.count = 1;
        f.first = uint16_t(i);
        s.frames.push_back(f);
        if (box)
            break;
        spritefile::AnimFrame a;
        a.frame = uint16_t(boxes && (i == 8 || i == 9 || i == 30 || i == 31) ? count : i);
        a.duration = 1;
        s.aframes.push_back(a);
        spritefile::Anim anim;
        anim.count = 1;
        anim.first = uint16_t(i);
        s.anims.push_back(anim);
    }
    return spritefile::Write(s);
}

std::unique_ptr<CStrings> OverlayStrings(const std::vector<ov::tools::SStringTableEntry>& e)
{
    ov::tools::SStringTableFiles files;
    EXPECT_TRUE(ov::tools::writeStringTable(e, files));
    std::unique_ptr<CStrings> table(new CStrings());
    auto open = [](std::vector<unsigned char>& b, const char* name) {
        return intrusive_ptr<io::IReadFile>(io::createMemoryReadFile(b.data(), long(b.size()), name, false), false);
    };
    auto texts = open(files.texts, "texts");
    auto offsets = open(files.offsets, "offsets");
    auto names = open(files.names, "names");
    EXPECT_EQ(0, table->Load(texts.get(), offsets.get(), names.get()));
    return table;
}

class LevelScreenGL : public testsupport::GLDeviceTest
{
protected:
    LevelScreenGL() : GLDeviceTest("level_screen") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return ov::modelfile::WriteBuiltInEffects(folder, error);
    }
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Device);
        Driver = Device->getVideoDriver();
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        savedDevice = g_device;
        g_device = Device;
        CFont::SetLanguageOverride(0);
        app = Application::GetInstance();
        savedMain = app->m_mainStrings, savedLevel = app->m_levelStrings, savedCurrent = app->m_currentStrings;
        std::vector<ov::tools::SStringTableEntry> main;
        for (int i = 0; i < 300; ++i)
            main.push_back({"STR_M" + std::to_string(i), "M"});
        main[CLevel::GAME_SAVED_STRING].text = "SAVED";
        mainStrings = OverlayStrings(main);
        levelStrings = OverlayStrings({{"STR_HELLO", "HELLO WORLD"}, {"STR_STATUS", "STATUS"}, {"STR_QUEUE", "QUEUED"},
                                       {"STR_TYPED", "ABCDEFGHIJKLMNOP"}});
        app->m_mainStrings = app->m_currentStrings = mainStrings.get();
        app->m_levelStrings = levelStrings.get();

        ASSERT_TRUE(ov::modelfile::WriteBytes("white.tga", OverlayWhiteTga(2048, 16)));
        white = CCustomResFactory::getTexture(Driver->getTextureManager(), "white.tga");
        ASSERT_TRUE(white);
        resources.Textures["white.tga"] = white;
        sprites.reset(new CSpriteManager(&resources));
        // The interface's frames: 16 x 16, centred; the digits: 8 x 12 from their position.
        resources.Files[CLevel::INTERFACE_SPRITE] = OverlaySprite(160, 16, 16, -8, -8, true);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite(CLevel::INTERFACE_SPRITE, "white.tga", false));
        resources.Files[CLevel::DIGITS_SPRITE] = OverlaySprite(10, 8, 12, 0, 0);
        // The tutorial's arrows: 24 x 24, centred.
        resources.Files["tutorial.bsprite"] = OverlaySprite(20, 24, 24, -12, -12);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite("tutorial.bsprite", "white.tga", false));
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite(CLevel::DIGITS_SPRITE, "white.tga", false));
        for (const char* font : {"menu_font_sm.bsprite", "menu_font_medium.bsprite", "menu_font_big.bsprite"}) {
            resources.Files[font] = spritefile::Write(fontfile::FixedFont(menutest::TestFontWidths(), 10, 1));
            ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite(font, std::vector<const char*>{"white.tga"}, true));
        }
        level.reset(new CLevel());
        level->SetSceneManager(Device->getSceneManager());
        level->Init();
    }
    void TearDown() override
    {
        level.reset();
        sprites.reset();
        white.reset();
        if (app) {
            app->m_mainStrings = savedMain;
            app->m_levelStrings = savedLevel;
            app->m_currentStrings = savedCurrent;
        }
        CFont::SetLanguageOverride(-1);
        g_device = savedDevice;
        g_ScreenW = savedW, g_ScreenH = savedH;
        GLDeviceTest::TearDown();
    }

    // The level's 2D layer over a plain screen (black unless asked).
    intrusive_ptr<video::CImage> Draw(const char* name, video::SColor background = video::SColor(0, 0, 0, 255))
    {
        Driver->setClearColor(background);
        EXPECT_TRUE(Driver->beginScene());
        Driver->clearBuffers(3);
        level->Render2D();
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        // OV_OVERLAY_PICTURES=<folder> keeps the pictures (for the documentation).
        if (const char* folder = std::getenv("OV_OVERLAY_PICTURES"))
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        return picture;
    }

    static const u8* At(const intrusive_ptr<video::CImage>& p, int x, int y)
    {
        return p->getData() + std::size_t(y) * p->getPitch() + 3 * std::size_t(x);
    }
    // The brightest red channel along a row from x0 to x1 (exclusive).
    static int Brightest(const intrusive_ptr<video::CImage>& p, int y, int x0, int x1)
    {
        int best = 0;
        for (int x = x0; x < x1; ++x)
            best = std::max(best, int(At(p, x, y)[0]));
        return best;
    }

    video::IVideoDriver* Driver = nullptr;
    Application* app = nullptr;
    CStrings* savedMain = nullptr;
    CStrings* savedLevel = nullptr;
    CStrings* savedCurrent = nullptr;
    std::unique_ptr<CStrings> mainStrings, levelStrings;
    int savedW = 0, savedH = 0;
    IDevice* savedDevice = nullptr;
    intrusive_ptr<video::ITexture> white;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
    std::unique_ptr<CLevel> level;
};

TEST_F(LevelScreenGL, TimedTextNoticeStatusAndQueuedMessageShowInTheirPlaces)
{
    // The timed text at (240, 100) of the 480 x 320 layout: (512, 187), centred; faded in.
    level->ShowMessageEx("STR_HELLO", 3000, 240, 100, 400, "font_small.bsprite", false, "A_VCENTER", "A_HCENTER", 0,
                         1.0f, true);
    level->UpdateTextFades(300);
    level->ShowGameSavedNotice();
    level->ShowStatusMessage("STR_STATUS");
    level->ShowMessage2("STR_QUEUE", "", "", "", 2000, 0, 0, 400, "menu_font_medium.bsprite");
    ASSERT_NE(nullptr, level->m_levelMessageQueue);
    level->m_levelMessageQueue->Update(0);
    const intrusive_ptr<video::CImage> picture = Draw("overlay_texts");
    ASSERT_TRUE(picture);

    struct SRow { const char* what; int y; int x0, x1; bool lit; };
    const SRow rows[] = {
        {"status line (top at 3/16 of the height)", 116, 480, 545, true},
        {"above the status line", 108, 0, 1024, false},
        {"timed text", 187, 470, 555, true},
        {"queued message", 200, 480, 545, true},
        {"between the message and the notice", 260, 0, 1024, false},
        {"game-saved notice (height / 1.75)", 342, 490, 535, true},
        {"left of the centred texts", 187, 0, 440, false},
    };
    for (const SRow& r : rows)
        EXPECT_EQ(r.lit, Brightest(picture, r.y, r.x0, r.x1) > 200) << r.what;
}

TEST_F(LevelScreenGL, TypewriterRevealsTwentyCharactersASecond)
{
    // Left-aligned at (100, 150): (213, 281).
    level->ShowMessageEx("STR_TYPED", 5000, 100, 150, 1000, "font_tutorial.bsprite", true, "", "", 0, 1.0f, true);
    struct SStep { int ms; int characters; };
    const SStep steps[] = {{100, 2}, {400, 10}};
    for (const SStep& s : steps) {
        level->UpdateTextFades(s.ms);
        const intrusive_ptr<video::CImage> picture = Draw("overlay_typewriter");
        ASSERT_TRUE(picture);
        // Each glyph is a lit cell with a dark gap after it: count the cells along the row.
        int cells = 0;
        bool lit = false;
        for (int x = 200; x < 400; ++x) {
            const bool now = At(picture, x, 285)[0] > 200;
            cells += now && !lit ? 1 : 0;
            lit = now;
        }
        EXPECT_EQ(s.characters, cells);
        EXPECT_GT(At(picture, 214, 285)[0], 200) << "the text starts at its place";
    }
}

TEST_F(LevelScreenGL, SavedNoticeStepsDownAtHalfASecondAndFades)
{
    struct SCase { int msLeft; int level; };
    const SCase cases[] = {{800, 255}, {500, 255}, {499, 63}, {400, 51}, {0, 0}};
    for (const SCase& c : cases) {
        level->m_noticeTimer = c.msLeft;
        const intrusive_ptr<video::CImage> picture = Draw("overlay_notice");
        ASSERT_TRUE(picture);
        EXPECT_NEAR(c.level, Brightest(picture, 342, 490, 535), 3) << c.msLeft << " ms left";
    }
}

TEST_F(LevelScreenGL, InterfaceEffectDrawsOverItsRedUnderlayAndFades)
{
    level->StartInterfaceEffect(3, video::SColor(0, 0, 255, 255));
    Application::GetInstance()->m_targetFrameTime = 50;
    intrusive_ptr<video::CImage> picture = Draw("overlay_effect");
    ASSERT_TRUE(picture);
    // Red at 100 over black, then blue at 100 over that.
    const u8* c = At(picture, 512, 300);
    EXPECT_NEAR(61, c[0], 4);
    EXPECT_NEAR(0, c[1], 4);
    EXPECT_NEAR(100, c[2], 4);
    EXPECT_EQ(0, At(picture, 530, 300)[2]) << "the frames are 16 pixels wide";
    // The layer advances the effect itself: 0.1 per millisecond of the frame.
    EXPECT_EQ(95, level->m_interfaceEffectAlpha);
}

TEST_F(LevelScreenGL, DigitStringsAnchorAndReplaceTheirQuads)
{
    // "12" centred on (100, 50): two 8-pixel digits and their 1-pixel gaps, 18 x 12.
    int width = 0, height = 0;
    level->GetNumericTextSize("12", &width, &height);
    EXPECT_EQ(18, width);
    EXPECT_EQ(12, height);
    EXPECT_EQ(-1, level->DrawNumericText(nullptr, 0, 0, 0, 0, nullptr));

    Driver->setClearColor(video::SColor(0, 0, 0, 255));
    ASSERT_TRUE(Driver->beginScene());
    Driver->clearBuffers(3);
    Driver->beginScene2D();
    const int end = level->DrawNumericText("12", 100, 50, 17, 0, nullptr);
    Driver->endScene2D();
    const intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
    Driver->endScene(true);
    ASSERT_TRUE(picture);
    EXPECT_EQ((44 << 16) | 109, end);
    struct SProbe { int x, y; bool lit; };
    const SProbe probes[] = {{91, 44, true}, {98, 55, true}, {99, 50, false}, {100, 50, true},
                             {107, 50, true}, {108, 50, false}, {95, 43, false}, {95, 56, false}};
    for (const SProbe& p : probes)
        EXPECT_EQ(p.lit, At(picture, p.x, p.y)[0] > 200) << p.x << ", " << p.y;

    // Into a quad batch: one quad a digit, the batch emptied first.
    ASSERT_NE(nullptr, Device->getSceneManager());
    auto* quads = new CQuadsBufferSceneNode(Device->getSceneManager()->getRootSceneNode(), 4, true);
    level->DrawNumericText("123", 0, 0, 18, 0, quads);
    EXPECT_EQ(12u, quads->getNumVertices());
    level->DrawNumericText("7", 0, 0, 18, 0, quads);
    EXPECT_EQ(4u, quads->getNumVertices());
    quads->remove();  // the scene held the only reference
}

} // namespace

namespace {

// Everything at once, as the documentation's picture shows it: bars, texts, the queued message
// and the interface effect keep their places when drawn together.
TEST_F(LevelScreenGL, OverlaysDrawnTogetherKeepTheirPlaces)
{
    level->m_cinematicActive = true;
    level->m_cinematicTarget = CLevel::CINEMATIC_TARGET;
    level->m_cinematicTime = CLevel::CINEMATIC_TARGET;
    level->ShowMessageEx("STR_HELLO", 3000, 240, 100, 400, "font_small.bsprite", false, "A_VCENTER", "A_HCENTER", 0,
                         1.0f, true);
    level->UpdateTextFades(300);
    level->ShowGameSavedNotice();
    level->ShowStatusMessage("STR_STATUS");
    level->ShowMessage2("STR_QUEUE", "", "", "", 2000, 0, 0, 400, "menu_font_medium.bsprite");
    level->m_levelMessageQueue->Update(0);
    level->StartInterfaceEffect(3, video::SColor(0, 0, 255, 255));
    const video::SColor slate(70, 80, 100, 255);
    const intrusive_ptr<video::CImage> picture = Draw("overlays", slate);
    ASSERT_TRUE(picture);
    EXPECT_EQ(0, Brightest(picture, 5, 0, 1024)) << "top bar";
    EXPECT_EQ(0, Brightest(picture, 595, 0, 1024)) << "bottom bar";
    EXPECT_GT(Brightest(picture, 116, 480, 545), 200) << "status line";
    EXPECT_GT(Brightest(picture, 342, 490, 535), 200) << "notice";
    // Red at 100 over the slate (70, 80, 100), then blue at 100 over that: each layer keeps
    // 155 / 255 of what lies below.
    const u8* c = At(picture, 512, 300);
    EXPECT_NEAR(87, c[0], 4) << "interface effect";
    EXPECT_NEAR(29, c[1], 4) << "interface effect";
    EXPECT_NEAR(137, c[2], 4) << "interface effect";
    EXPECT_LT(Brightest(picture, 116, 0, 400), 100) << "slate beside the status line";
    // The same state drawn again gives the same pixels.
    level->m_interfaceEffectAlpha = 100;
    const intrusive_ptr<video::CImage> again = Draw("overlays_again", slate);
    ASSERT_TRUE(again);
    EXPECT_EQ(0, std::memcmp(picture->getData(), again->getData(), std::size_t(picture->getPitch()) * 600));
}

} // namespace

namespace {

// The move step of a tutorial: its page types character by character in the dialog box while a
// looping arrow points at the move control of the current layout.
TEST_F(LevelScreenGL, TutorialStepTypesItsPageUnderItsArrow)
{
    ASSERT_NE(nullptr, level->StartTutorialStep(ILevelTutorialStep::MOVE));
    ILevelTutorialStep* current = level->m_currentTutorial;
    auto* run = dynamic_cast<CLevelTutorialRun*>(current);
    ASSERT_NE(nullptr, run);
    auto* step = dynamic_cast<CLevelTutorialStep*>(run->Step());
    ASSERT_NE(nullptr, step);
    // The text is drawn 60 pixels left of the screen's 1 / 1.85, centred.
    const int textX = int(1024.0 / 1.85 - 60.0);
    int frames = 0;
    while (step->GetCharactersShown() < 1.0f && frames++ < 100)
        current->Update(50);
    ASSERT_LT(frames, 100);
    int typingLit = 0;
    const int typedY = [&] {
        const intrusive_ptr<video::CImage> picture = Draw("tutorial_typing");
        // The row with the most lit pixels near the text's place holds the typed characters.
        int best = -1, bestCount = 0;
        for (int y = 0; y < 600; ++y) {
            int count = 0;
            for (int x = textX - 100; x < textX + 100; ++x)
                count += At(picture, x, y)[0] > 200 ? 1 : 0;
            if (count > bestCount)
                best = y, bestCount = count;
        }
        EXPECT_GT(bestCount, 0) << "typed characters";
        typingLit = bestCount;
        return best;
    }();
    ASSERT_GE(typedY, 0);
    // The move step points at its control from the start, while its page types.
    ASSERT_NE(nullptr, step->GetArrow());
    EXPECT_EQ("ABCDEFGHIJKLMNOP", step->GetText()) << "the move step's page, string 3 of the level's table";
    while (step->GetCharactersShown() < 16.0f && frames++ < 200)
        current->Update(50);
    ASSERT_LT(frames, 200);
    CLevelInterfaceCommon* foot = dynamic_cast<CLevelInterfaceCommon*>(level->m_currentInterface);
    ASSERT_NE(nullptr, foot);
    CButton* move = foot->GetControlScheme()->GetMoveControl();
    ASSERT_NE(nullptr, move);
    const intrusive_ptr<video::CImage> picture = Draw("tutorial_arrow");
    ASSERT_TRUE(picture);
    int lit = 0;
    for (int x = textX - 100; x < textX + 100; ++x)
        lit += At(picture, x, typedY)[0] > 200 ? 1 : 0;
    EXPECT_GT(lit, typingLit + 40) << "the whole page typed, more than the first character before";
    const u8* arrow = At(picture, move->m_pos.X, move->m_pos.Y);
    EXPECT_GT(arrow[0], 200) << "arrow at the move control " << move->m_pos.X << ", " << move->m_pos.Y;
}

} // namespace

namespace {

// The red low-health frame over the screen's centre: pulsing from 100 at 15 % health, fading at
// 0.3 per millisecond once the player is above 20 %.
TEST_F(LevelScreenGL, LowHealthPulseShowsRedAtTheCentre)
{
    CGameObject player{1};
    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&record);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    health->SetHealth(15.0f);
    level->SetPlayer(&player);
    Application::GetInstance()->m_targetFrameTime = 50;
    struct SFrame { float health; int red; };
    const SFrame frames[] = {{15, 100}, {15, 115}, {50, 100}, {50, 85}};
    for (const SFrame& f : frames) {
        health->SetHealth(f.health);
        const intrusive_ptr<video::CImage> picture = Draw("overlay_low_health");
        ASSERT_TRUE(picture);
        EXPECT_NEAR(f.red, At(picture, 512, 300)[0], 3) << f.health << " % health";
        EXPECT_EQ(0, At(picture, 512, 300)[1]) << "red only";
    }
    level->SetPlayer(nullptr);
}

// A match client's two connection icons (frame 153, 16 x 16 about its place) on 1024 x 600:
// all its samples echoed back tint the first green, positions drawn without lead the second red.
TEST_F(LevelScreenGL, ClientConnectionIconsShowTheirQualityColours)
{
    MpManager mp;
    std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(&mp));
    comms->StartClient_BT();
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("HOST", 0, 0, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("ME", 1, 1, 0, 0, 0);
    level->StartMatch(&mp);
    mp.m_ownEchoes = 7;
    mp.m_renderLagCount = 41;
    mp.m_renderLagSum = 0;
    const intrusive_ptr<video::CImage> picture = Draw("overlay_connection_icons");
    ASSERT_TRUE(picture);
    EXPECT_EQ(100, mp.m_receptionPercent);
    EXPECT_EQ(0, mp.m_delayPercent);
    const u8* reception = At(picture, 236, 10);
    EXPECT_EQ(0, reception[0]);
    EXPECT_EQ(255, reception[1]) << "green";
    const u8* delay = At(picture, 258, 10);
    EXPECT_EQ(255, delay[0]) << "red";
    EXPECT_EQ(0, delay[1]);
    EXPECT_EQ(0, At(picture, 247, 10)[1]) << "nothing between them";
    level->EndMatch();
}

} // namespace
