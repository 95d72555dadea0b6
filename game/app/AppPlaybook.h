// AppPlaybook: the thin layer between the platform shell and the game. It fixes the data
// folder ("<working directory>/app/native/data/") and the save folder ("<working
// directory>/data/"), creates the engine device and the application, turns platform
// happenings (touch, accelerometer, pause, resume, exit) into calls on the game's objects, and
// names the intro videos. Function-local singleton; main thread only.
#pragma once

class AppPlaybook
{
public:
    static AppPlaybook& GetInstance();
    virtual ~AppPlaybook() = default;

    // Reads the working directory and sets the folders again (the constructor does it once).
    // False (after printing why) when the working directory cannot be read or a folder path
    // does not fit its buffer.
    bool initFolders();
    bool foldersReady() const { return m_foldersReady; }

    // Starts the game; false (after printing why) when it cannot start.
    bool onAppInit(int width, int height);
    void onAppUpdate();
    void onAppPause();
    void onAppResume();
    void onAppDestroy();
    void onTouchPress(int id, int x, int y);
    void onTouchMove(int id, int x, int y);
    void onTouchRelease(int id, int x, int y);
    // A key of a keyboard (scripted runs): the device keys 139 (menu) and 158 (back) go to
    // the application's key handler when pressed; every other key reaches the game as a pad
    // event (pressed and released).
    void onKey(int code, bool pressed);
    void onAccelerometer(double x, double y, double z);
    int getTargetFPS() const;
    // The path of intro video index (1: the intro, which also writes "video.sav"; any other:
    // the logo); valid until the next call.
    const char* getVideoFileName(int index);

protected:
    AppPlaybook();

private:
    char m_videoName[512] = {};
    bool m_foldersReady = false;
    int m_width = 0;
    int m_height = 0;
};
