// Application: the game's central object and its state stack at once. It creates and destroys
// every program-wide manager, owns the string tables and the checkpoint stream, measures the
// frame time, updates and draws the state on top of the stack each frame, carries the game
// through a pause and resume of the platform, and keeps the device maker, the language, the
// target frame rate and the bullet-time values. The tablet adapter creates it (GetInstance)
// and calls Update once per frame; every other part reaches it through GetInstance().
//
// Saves (Application_Saves.cpp) write "game_save.dat", "level_save.dat" and "interface.dat"
// of the save folder whole or not at all; a file of another version, or one cut short or
// malformed, is deleted and counts as absent. Texts, fonts and the late start-up are in
// Application_Texts.cpp. Main thread only.
#pragma once

#include "game/app/AppLanguage.h"
#include "game/app/IGraphicsDeviceInfo.h"
#include "game/states/vqStateStack.h"

#include <cstdint>
#include <string>
#include <vector>

class CMemoryStream;
class CStrings;
class ILevelProgress;

namespace vantry {
class IDevice;
namespace video {
class IVideoDriver;
}
} // namespace vantry

class Application : public vqStateStack, public IGraphicsDeviceInfo
{
public:
    static const int VERSION_NUMBER_1 = 1;
    static const int VERSION_NUMBER_2 = 0;
    static const int VERSION_NUMBER_3 = 5;
    static const int CHECKPOINT_VERSION = 35;
    static const int LEVEL_SAVE_VERSION = 12;
    static const int INTERFACE_VERSION = 19;
    static const int LANGUAGE_NONE = 255;

    static Application* GetInstance();
    static bool HasInstance();
    virtual ~Application();

    // Start-up. Init returns false when start-up cannot go on ("strings.ova" could not be
    // added: no texts, no logo state, no settings); the caller reports it and stops.
    bool Init(vantry::IDevice* device);
    bool InitAndroid(vantry::IDevice* device) { return Init(device); }
    void PostInit();
    void GoInit();
    void InitInLogo() {}
    bool InitFromLogo();
    void Quit();
    static void SelfDestroy();

    // Frame.
    void Update();
    void _Update(int step);
    void _Draw();
    // The frame-rate overlay at the top left (with the level's debug information switched on).
    void DrawFrameRate(vantry::video::IVideoDriver& driver);
    void SetTargetFPS(int fps);
    // The device's menu (139) and back (158) keys: the in-game menu closes, sounds stop on
    // the boot and loading screens; any other code prints "Invalid Key".
    void OnDeviceKeyPressed(int key);
    void OnInterruptPause();
    void OnInterruptResume(bool draw);
    // After the graphics context was lost and made again: the driver forgets the old
    // context's objects and a GS_InterruptLoading rebuilds the textures over the next frames.
    // False when there was nothing to rebuild.
    bool OnGraphicsContextLost(bool draw);

    // Other operations.
    // The device's video driver; null without a device.
    vantry::video::IVideoDriver* GetVideoDriver() const;
    void setCurrentDevice(const char* name);
    void SetOrientation(int orientation);
    void UpdateLeftHanded();
    void PlayTitleMusic();
    void GetVersion(char* out, std::size_t outSize) const;
    CMemoryStream* GetGolMemStream();
    bool isPlaylistSupported() const { return false; }
    void GetDeviceLanguage(char* out, std::size_t outSize) const;
    bool HasGyroscope() const { return false; }
    void EnableGyroscope(bool) {}
    void EnableAccelerometer(bool) {}
    void ActivateStatusBar(bool) {}

    // Texts, fonts, web address, multiplayer screens.
    void LoadStrings(const char* pack);
    const char* GetString(int id) const;
    int GetStringIdFromName(const char* name) const;
    char* GetStringNameFromId(int id, char* out, std::size_t outSize) const;
    void UnloadLevelStrings();
    // The language index for a device language text (0 to 8).
    static int LanguageFromDeviceText(const char* language);
    std::string GetOGLiveURL() const;
    void UpdateMultiplayerStates();
    // Sprites and fonts come from the sprite manager; without one these load nothing.
    void LoadFonts(bool smallOnly);
    void LoadFonts(int group, bool smallOnly);
    void UnloadFonts(int group);
    void UnloadFonts();
    // The font that draws a Latin menu font name in the current language.
    const char* GetFontName(const char* name) const;
    void LoadInterface();
    void UnloadInterface();
    // The fonts of the language, the interface sprite and the 3D HUD's sprite (levels).
    void LoadInterfaceAndFonts(bool smallOnly);
    void UnloadInterfaceAndFonts();

    // Start-up cannot go on: the shell ends its loop and the program exits with this status.
    void RequestExit(int status);
    bool IsExitRequested() const { return m_exitStatus >= 0; }
    int GetExitStatus() const { return m_exitStatus; }

    // Saves.
    bool Save(const char* levelName, int section);
    bool Load();
    bool ExistsSave();
    bool SaveCheckPoint();
    bool LoadCheckPoint();
    bool ExistsCheckPointSave();
    bool ExistsDiskCheckPointSave();
    bool DeleteSaveGame();
    bool SaveLevel(const char* levelName, int section, bool headerOnly);
    bool LoadLevelSave();
    bool SaveLevelSection(int section);
    void GetSavedLevelName(std::string& name, int& section);
    bool ExistsLevelSave();
    bool DeleteLevelSaveGame();
    bool SaveInterfaceData();
    bool LoadInterfaceData();
    bool DeleteInterfaceSave();
    // The running level's share of the saves (not owned; null while no level exists).
    void SetLevelProgress(ILevelProgress* level) { m_level = level; }
    ILevelProgress* GetLevelProgress() const { return m_level; }

    // IGraphicsDeviceInfo.
    bool isDeviceMaker(E_DEVICE_MAKER_FLAG flag) const override;
    bool isOpenGLES2() const override;

    CStrings* m_currentStrings = nullptr;
    CStrings* m_mainStrings = nullptr;
    CStrings* m_levelStrings = nullptr;
    int m_targetFPS = 0;
    int m_targetFrameTime = 0;
    std::uint8_t m_interruptPhase = 0;
    bool m_deviceMaker[EDMF_COUNT] = {false, false, false, false, false, false};
    int m_referenceChecksum = -1;
    bool m_interrupted = false;
    CMemoryStream* m_checkpoint = nullptr;
    int m_frameCounter = 0;
    int m_gameTime = 0;
    int m_frameStep = 0;
    std::uint32_t m_lastRealTime = 0;
    float m_bulletTimeFactor = 1.0f;
    int m_bulletTimeLeft = 0;
    int m_onlineStartRequest = 0;
    int m_onlineStartMode = 0;
    char* m_onlineStartHost = nullptr;
    // An E_APP_LANG value, or LANGUAGE_NONE before the first choice.
    int m_languageIndex = LANGUAGE_NONE;
    // Cheats are off in every build of the game; menu scripts read the flag.
    bool m_bCheatsEnabled = false;
    bool m_topChanged = false;
    const char* m_serverHost = "localhost";
    // Textures the last context loss invalidated (the first argument of GS_InterruptLoading).
    int m_texturesToReload = 0;
    // Keeps checkpoints in m_checkpoint only (the level's no-save-to-disk switch).
    bool m_noSaveToDisk = false;
    vantry::IDevice* m_device = nullptr;
    ILevelProgress* m_level = nullptr;
    int m_exitStatus = -1;

    static char DeviceID[50];
    static const char* const LanguageCodes[APP_LANG_COUNT];

    // The frame's step from the real time elapsed since the last frame: scaled by the time
    // factor (and in game by the bullet-time factor, counting the bullet time down); above
    // 100 ms it becomes 10 ms, 0 or less becomes 1 ms. The float-to-int conversions saturate
    // (NaN gives 0), so factors from scripts that are not finite or are huge stay defined.
    int ComputeFrameStep(std::uint32_t elapsed);

    // The most 200 ms steps a skipped cinematic is played out in at once (ten minutes): a
    // cinematic that never lets the player go must not hang the frame.
    static const int MAX_SKIP_STEPS = 3000;

protected:
    Application();

private:
    void RunInterruptStep();
    void FastForwardSkippedCinematic();
    void DeleteMismatched(const char* name);

    static Application* s_instance;
};

// Makes the main or the level string table current for the guard's life, so that the
// application's string lookups answer from it; then makes the main table current again (or,
// without one, the table that was current before). A table that is not there leaves the current
// one as it is; without an application the guard does nothing and App() is null. The main table
// is current outside these scopes: level texts are looked up inside one.
class CStringTableScope
{
public:
    enum ETable { MAIN, LEVEL };
    explicit CStringTableScope(ETable table);
    ~CStringTableScope();
    CStringTableScope(const CStringTableScope&) = delete;
    CStringTableScope& operator=(const CStringTableScope&) = delete;
    Application* App() const { return m_app; }

private:
    Application* m_app = nullptr;
    CStrings* m_previous = nullptr;
};

// The hold-to-activate game-pad key, set by the player's input handling.
extern bool bIsLKeyOnHold;
extern int nLTimeKeyTimeOnHold;
// Set by Application::OnInterruptPause, cleared by the resume: Update returns at once meanwhile.
extern bool bSuspendOnInterrupt;

// Switches the game to its online mode: marks the online start as asked for (request 2),
// unloads the menus, clears the state stack and pushes the menu-loading state, which then
// opens the online login (Application::UpdateMultiplayerStates). Application::Update calls it
// when the online screens asked to go online (request 1). Without an application it does
// nothing.
void OVLGoOnline();
