/*
 * Carries the platform shell's calls to the game and holds the program-wide values declared in
 * AppGlobals.h. The constructor finds the folders; onAppInit then makes the engine device, points
 * its file system at the data folder, checks the drawing effects and starts the application, in
 * that order. After that, onAppUpdate drives one frame per call, and touch, key and sensor input
 * is passed to whichever receiver exists. The global pointers are set during onAppInit and cleared
 * in onAppDestroy, and the input handlers rely on null to mean there is nobody to tell.
 */
#include "game/app/AppPlaybook.h"

#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CCustomFileSystem.h"
#include "game/app/CCustomVantryFactory.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/app/SaveFile.h"
#include "game/controls/AccelerometerAndroid.h"
#include "game/controls/TouchScreenWin32.h"
#include "platform/DeviceServices.h"

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

char m_gAppPath[APP_PATH_SIZE] = {};
char m_gSavPath[APP_PATH_SIZE] = {};
std::string strSavePath;
char ip_address[IP_ADDRESS_SIZE] = {};
vantry::IDevice* g_device = nullptr;
vantry::scene::CSceneManager* g_sceneManager = nullptr;
TouchScreenWin32* g_TouchScreen = nullptr;
int g_ScreenW = 1024;
int g_ScreenH = 600;
float m_scaleFactor = 1.0f;

namespace {

// The screen size is compared in logical units, so the device size is divided by the scale first:
// at scale 2, 800 by 480 matches a logical 400 by 240.
bool SizeIs(int width, int height)
{
    return float(g_ScreenW) == float(width) / m_scaleFactor &&
           float(g_ScreenH) == float(height) / m_scaleFactor;
}

// snprintf returns the length it wanted to write, without the terminator, or a negative number on
// error. For a 255-byte buffer 254 fits, while 255 means the text was cut.
bool Fits(int written, std::size_t size)
{
    return written >= 0 && std::size_t(written) < size;
}

// The sprites, fonts and menus draw with the driver's 2D materials; when their effects fall
// back to the pink wire frame every picture of the game is blank.
bool BuiltInEffectsLoad(vantry::video::IVideoDriver* driver)
{
    vantry::video::CMaterialRendererManager* renderers =
        driver ? driver->getMaterialRendererManager() : nullptr;
    // With no renderer manager there is nothing to check, so the start is not stopped here.
    if (!renderers)
        return true;
    for (vantry::video::E_MATERIAL_TYPE type :
         {vantry::video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
          vantry::video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
          vantry::video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH})
        if (renderers->isBuiltInFallback(type))
            return false;
    return true;
}

} // namespace

float GetDeviceScaleFactor()
{
    return m_scaleFactor;
}

bool Is1024x768Res()
{
    // The logical size times the scale gives the device size: 512 x 2 = 1024 and 384 x 2 = 768. At
    // any other scale the answer is false.
    return g_ScreenW == 512 && g_ScreenH == 384 && m_scaleFactor == 2.0f;
}

bool Is854x480Res()
{
    return SizeIs(854, 480);
}

bool Is800x480Res()
{
    return SizeIs(800, 480);
}

bool Is1024x600Res()
{
    return SizeIs(1024, 600);
}

bool IsNetWorkEnable(int unused)
{
    (void)unused;
    bool available = false;
    // A failed query counts as no network, whatever it left in the flag.
    return platform::NetStatusGetAvailability(available) && available;
}

void openBrowser(const char* url)
{
    if (url && !platform::NavInvoke(url))
        vantry::os::Printer::logf(vantry::ELL_WARNING, "openBrowser: only http and https addresses are opened");
}

void fillIPAddress()
{
    const std::vector<std::string> addresses = platform::ListIPv4Addresses();
    for (const std::string& a : addresses)
        platform::PrintInfo("value: %s\n", a.c_str());
    // With fewer than two addresses the earlier text stays; a longer one is cut to 127 characters.
    if (addresses.size() >= 2)
        std::snprintf(ip_address, sizeof(ip_address), "%s", addresses[1].c_str());
}

const char* getWifiIP()
{
    fillIPAddress();
    return ip_address;
}

std::string SavePathOf(const char* name)
{
    return strSavePath + (name ? name : "");
}

AppPlaybook& AppPlaybook::GetInstance()
{
    // Built on the first call, which therefore also runs the address and folder lookups of the
    // constructor.
    static AppPlaybook playbook;
    return playbook;
}

AppPlaybook::AppPlaybook()
{
    fillIPAddress();
    initFolders();
}

bool AppPlaybook::initFolders()
{
    // Cleared first, so a repeated call that fails does not leave the flag of an earlier success;
    // onAppInit tries again while it is false.
    m_foldersReady = false;
    char cwd[APP_PATH_SIZE];
    if (!getcwd(cwd, sizeof(cwd))) {
        vantry::os::Printer::logf(vantry::ELL_ERROR,
                                  "The working directory cannot be read, or its path is longer than %d characters",
                                  APP_PATH_SIZE - 1);
        return false;
    }
    // Both paths keep their closing slash because file names are appended to them directly, as in
    // getVideoFileName and SavePathOf.
    if (!Fits(std::snprintf(m_gSavPath, sizeof(m_gSavPath), "%s/data/", cwd), sizeof(m_gSavPath)) ||
        !Fits(std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/app/native/data/", cwd),
              sizeof(m_gAppPath))) {
        vantry::os::Printer::logf(vantry::ELL_ERROR, "The data folder path under \"%s\" is too long", cwd);
        // One of the two may be cut short or already valid; both are emptied so that no partial
        // path is used.
        m_gAppPath[0] = m_gSavPath[0] = '\0';
        return false;
    }
    strSavePath = m_gSavPath;
    // The save folder is made when it is missing (a fresh run folder has none); the saves are
    // written into it, never into the data folder.
    if (mkdir(m_gSavPath, 0700) != 0 && errno != EEXIST)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "The save folder %s cannot be made: nothing will be saved",
                                  m_gSavPath);
    m_foldersReady = true;
    return true;
}

bool AppPlaybook::onAppInit(int width, int height)
{
    // Gives the folders a second chance when the constructor could not set them.
    if (!m_foldersReady && !initFolders())
        return false;
    // A save cut short by a crash leaves its temporary file behind; each start clears them
    // before anything is read or written there.
    RemoveStaleSaveTemporaries(m_gSavPath);
    m_width = width;
    m_height = height;
    m_scaleFactor = 1.0f;
    g_ScreenW = width;
    g_ScreenH = height;
    CCustomVantryFactory::Install();
    g_device = vantry::createDevice(vantry::video::EDT_OGLES2,
                                    vantry::core::dimension2d<int>(width, height), 16, false,
                                    false, false, nullptr);
    if (!g_device) {
        vantry::os::Printer::logf(vantry::ELL_ERROR, "The engine device could not be created");
        return false;
    }
    // Every model file is probed for its ZIP form, not only those before the first plain one.
    if (vantry::collada::CResFileManager::Inst)
        vantry::collada::CResFileManager::Inst->m_detectZipOnce = false;
    vantry::video::IVideoDriver* driver = g_device->getVideoDriver();
    Platform::s_isOpenGLES2 =
        driver && vantry::video::isOGLES2DriverFamily(driver->getDriverType());
    if (driver)
        driver->setOption(16, false);
    // The folder is handed over without its closing slash; m_gAppPath itself keeps it for building
    // file names.
    std::string data = m_gAppPath;
    if (!data.empty() && data.back() == '/')
        data.pop_back();
    if (!g_device->getFileSystem() ||
        !g_device->getFileSystem()->changeWorkingDirectoryTo(data.c_str())) {
        vantry::os::Printer::logf(vantry::ELL_ERROR, "DATA FOLDER NOT FOUND");
    }
    if (!BuiltInEffectsLoad(driver)) {
        vantry::os::Printer::logf(vantry::ELL_ERROR,
                                  "The built-in effects cannot be made from \"DefaultEffects.bdae\" and the "
                                  "shaders it names in the data folder (missing or damaged; see above): the "
                                  "game has nothing to draw with and cannot start.");
        // The application has not been given the device yet, so it is released here. Clearing the
        // pointer also makes onAppUpdate do nothing.
        g_device->drop();
        g_device = nullptr;
        return false;
    }
    Application* app = Application::GetInstance();
    if (!app->InitAndroid(g_device)) {
        // The device is not dropped on this path: dropping the one the application holds is left
        // to Application::Quit.
        app->RequestExit(1);
        return false;
    }
    g_sceneManager = g_device->getSceneManager();
    g_TouchScreen = TouchScreenWin32::Singleton;
    app->PostInit();
    return true;
}

void AppPlaybook::onAppUpdate()
{
    // No application frame runs when the device is missing or its run() returns false.
    if (g_device && g_device->run())
        Application::GetInstance()->Update();
}

void AppPlaybook::onAppPause()
{
    // HasInstance is asked first because GetInstance would create an application just to pause it.
    if (Application::HasInstance())
        Application::GetInstance()->OnInterruptPause();
}

void AppPlaybook::onAppResume()
{
    if (Application::HasInstance())
        Application::GetInstance()->OnInterruptResume(true);
}

void AppPlaybook::onAppDestroy()
{
    // SelfDestroy comes first, since Application::Quit drops the device. The globals are then only
    // cleared, because dropping the device again here would release it twice.
    Application::SelfDestroy();
    g_device = nullptr;
    g_sceneManager = nullptr;
    g_TouchScreen = nullptr;
}

// The three touch handlers differ only in the event kind: 0 for a press, 1 for a move, 2 for a
// release. Device pixels become logical ones, cut to whole numbers: x = 301 at scale 2 gives 150.
void AppPlaybook::onTouchPress(int id, int x, int y)
{
    if (g_TouchScreen)
        TouchScreenBase::AddTouchEvent(0, int(float(x) / m_scaleFactor),
                                       int(float(y) / m_scaleFactor), id);
}

void AppPlaybook::onTouchMove(int id, int x, int y)
{
    if (g_TouchScreen)
        TouchScreenBase::AddTouchEvent(1, int(float(x) / m_scaleFactor),
                                       int(float(y) / m_scaleFactor), id);
}

void AppPlaybook::onTouchRelease(int id, int x, int y)
{
    if (g_TouchScreen)
        TouchScreenBase::AddTouchEvent(2, int(float(x) / m_scaleFactor),
                                       int(float(y) / m_scaleFactor), id);
}

void AppPlaybook::onKey(int code, bool pressed)
{
    if (!Application::HasInstance())
        return;
    if (code == 139 || code == 158) {
        if (pressed)
            Application::GetInstance()->OnDeviceKeyPressed(code);
        // Leaves on the release too, so neither half of a device key reaches the game as a pad
        // event.
        return;
    }
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->raiseSync(EvGamePad(code, pressed, false));
}

void AppPlaybook::onAccelerometer(double x, double y, double z)
{
    if (AccelerometerAndroid::Singleton)
        AccelerometerAndroid::Singleton->moved(float(x), float(y), float(z));
}

int AppPlaybook::getTargetFPS() const
{
    // Before the application exists the answer is 30, the same rate that Application::Init sets.
    return Application::HasInstance() ? Application::GetInstance()->m_targetFPS : 30;
}

const char* AppPlaybook::getVideoFileName(int index)
{
    // Asking for the intro's path is what records it as played: a single byte of 1 is written each
    // time index 1 is requested.
    if (index == 1) {
        std::snprintf(m_videoName, sizeof(m_videoName), "%sk4intro.mp4", m_gAppPath);
        const unsigned char played = 0x01;
        WriteSaveFile(SavePathOf("video.sav"), &played, 1);
    } else {
        std::snprintf(m_videoName, sizeof(m_videoName), "%sovlogo.mp4", m_gAppPath);
    }
    return m_videoName;
}
