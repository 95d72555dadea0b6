// Program-wide values of the shell that the whole game reads: the logical screen size, the
// device scale factor, the engine device and its scene manager, the touch source, the data and
// save folders, and the small platform queries of the tablet adapter (AppPlaybook), which owns
// and sets them. Main thread only.
#pragma once

#include <string>

namespace vantry {
class IDevice;
namespace scene {
class CSceneManager;
}
} // namespace vantry
class TouchScreenWin32;

// Sizes of the folder buffers, terminator included.
const int APP_PATH_SIZE = 255;
const int IP_ADDRESS_SIZE = 128;

extern char m_gAppPath[APP_PATH_SIZE];
extern char m_gSavPath[APP_PATH_SIZE];
extern std::string strSavePath;
extern char ip_address[IP_ADDRESS_SIZE];
extern vantry::IDevice* g_device;
extern vantry::scene::CSceneManager* g_sceneManager;
extern TouchScreenWin32* g_TouchScreen;
extern int g_ScreenW;
extern int g_ScreenH;
extern float m_scaleFactor;

float GetDeviceScaleFactor();
bool Is1024x768Res();
bool Is854x480Res();
bool Is800x480Res();
bool Is1024x600Res();
// The network's availability as the platform last reported it; the argument is not used.
bool IsNetWorkEnable(int unused);
// Only http and https addresses reach the browser; null does nothing.
void openBrowser(const char* url);
// fillIPAddress, then ip_address.
const char* getWifiIP();
// The second IPv4 address of the machine (the first is usually the loopback) into ip_address;
// unchanged with fewer than two.
void fillIPAddress();
// The save folder followed by name.
std::string SavePathOf(const char* name);
