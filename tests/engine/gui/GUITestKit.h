// What the GUI tests share: a recording driver that keeps every 2D fill and image with its
// corner colours and clip, a render target of a chosen size, a fixed-metric font, event
// builders, an element that logs what reaches it and answers per event kind, and an
// environment over a real file system.
#pragma once

#include "engine/core/InitSteps.h"
#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/gui/CGUIEnvironment.h"
#include "engine/gui/IGUIFontBitmap.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/RecordingDriver.h"

#include <map>
#include <string>
#include <vector>

namespace vantry {
namespace test {

// Turns what the GUI draws and reports into plain data that a test can compare. SGUIFixture builds
// an environment over a CGUITestDriver, so fills end up in the driver's Fills and, once
// useFixedFont has run, text in the font's Draws. A test passes input from the event builders to
// an element's onEvent; GUI events raised there reach a CLoggingElement placed as its parent,
// which appends them to the log the test supplied. Recordings pile up until they are cleared, so a
// test clears them just before the step it checks. The clock is shared by the whole process.
struct SGUIFill
{
    core::rect<int> Dest;
    core::rect<int> Source;
    // Upper-left, upper-right, lower-left, lower-right.
    video::SColor UL, UR, LL, LR;
    // Tells a call without a clip from one with an empty clip; Clip has a meaning only while this
    // is true.
    bool Clipped = false;
    core::rect<int> Clip;
    // Fills and images arrive through the same driver call, so an all-zero source rectangle is
    // what marks a plain fill.
    bool isImage() const { return Source != core::rect<int>(0, 0, 0, 0); }
};

class CGUITestDriver : public CRecordingDriver
{
public:
    explicit CGUITestDriver(int width = 1024, int height = 600)
    {
        resize(width, height);
    }
    // A new current render target of that size.
    void resize(int width, int height)
    {
        // The false makes the pointer adopt the new framebuffer's first reference instead of
        // adding a second one that nobody would release.
        pushRenderTarget(intrusive_ptr<video::IRenderTarget>(
            new video::CNullDriver::CFramebuffer(this, core::dimension2d<int>(width, height)),
            false));
    }
    // Reads four colours, so the array must hold at least four. The call is stored and not passed
    // on to the base class.
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                         const video::SColor* colours, const core::rect<int>* clip) override
    {
        SGUIFill f;
        f.Dest = destination;
        f.Source = source;
        // The driver's corners run (x0, y0), (x0, y1), (x1, y1), (x1, y0).
        f.UL = colours[0];
        // Index 1 is the lower-left corner and index 3 the upper-right, so a top-to-bottom
        // gradient has equal colours at 0 and 3.
        f.LL = colours[1];
        f.LR = colours[2];
        f.UR = colours[3];
        f.Clipped = clip != nullptr;
        if (clip)
            f.Clip = *clip;
        Fills.push_back(f);
    }
    std::vector<SGUIFill> Fills;
};

// Every character 6 wide (space 2) and 10 high; draws are recorded with their position.
class CFixedFont : public gui::IGUIFontBitmap
{
public:
    struct SDraw
    {
        std::wstring Text;
        core::rect<int> Position;
        video::SColor Color;
        bool HCenter = false;
        bool VCenter = false;
    };

    // "a b" is 6 + 2 + 6 = 14 wide, so tests can work out widths by hand.
    static s32 charWidth(wchar_t c) { return c == L' ' ? 2 : 6; }

    void draw(const wchar_t* text, const core::rect<int>& position, video::SColor color,
              bool hcenter, bool vcenter, const core::rect<int>*) override
    {
        // A null text is stored as an empty string, because a std::wstring can't be built from a
        // null pointer. The clip rectangle is not recorded.
        Draws.push_back({text ? text : L"", position, color, hcenter, vcenter});
    }
    // Narrow text leaves no entry in Draws, so a test can't see such a draw there.
    void draw(const char*, const core::rect<int>&, video::SColor, bool, bool,
              const core::rect<int>*) override
    {
    }
    void drawInTexture(const wchar_t*, const intrusive_ptr<video::ITexture>&,
                       const core::rect<int>&, video::SColor, bool, bool) override
    {
    }
    void drawInTexture(const char*, const intrusive_ptr<video::ITexture>&,
                       const core::rect<int>&, video::SColor, bool, bool) override
    {
    }
    // Takes the widest line and 10 of height per line, with Kerning added after each character,
    // the last one included. Without kerning, "ab", a line feed and "c" give 12 x 20. Null or
    // empty text still counts as one line, 0 x 10.
    core::dimension2d<int> getDimension(const wchar_t* text) const override
    {
        core::dimension2d<int> d(0, 0);
        s32 line = 0;
        for (const wchar_t* p = text; p && *p; ++p) {
            if (*p == L'\n' || *p == L'\r') {
                // A carriage return with a line feed is one break; without this skip the pair
                // would add 20 to the height.
                if (*p == L'\r' && p[1] == L'\n')
                    ++p;
                d.Width = line > d.Width ? line : d.Width;
                d.Height += 10;
                line = 0;
                continue;
            }
            line += charWidth(*p) + Kerning;
        }
        // The last line has no break after it, so its width and height are counted here.
        d.Width = line > d.Width ? line : d.Width;
        d.Height += 10;
        return d;
    }
    core::dimension2d<int> getDimension(const char*) const override
    {
        return core::dimension2d<int>(0, 0);
    }
    // Returns the first character whose right edge reaches pixelX, or -1 when the text ends before
    // it. In "ab", 6 gives 0, 7 gives 1 and 13 gives -1. Zero or a negative position gives 0
    // unless the text is empty or null.
    s32 getCharacterFromPos(const wchar_t* text, s32 pixelX) const override
    {
        s32 x = 0;
        for (s32 i = 0; text && text[i]; ++i) {
            x += charWidth(text[i]);
            if (x >= pixelX)
                return i;
        }
        return -1;
    }
    void setKerningWidth(s32 k) override { Kerning = k; }
    void setKerningHeight(s32 k) override { KerningHeight = k; }
    void setBorder(u32, video::SColor) override {}
    s32 getKerningWidth(const wchar_t* = nullptr, const wchar_t* = nullptr) const override
    {
        return Kerning;
    }
    s32 getKerningHeight() const override { return KerningHeight; }
    void setTracking(s32 t) override { Tracking = t; }
    s32 getTracking() const override { return Tracking; }
    gui::IGUISpriteBank* getSpriteBank() const override { return nullptr; }
    u32 getSpriteNoFromChar(const wchar_t*) const override { return 0; }

    std::vector<SDraw> Draws;
    s32 Kerning = 0;
    s32 KerningHeight = 0;
    s32 Tracking = 0;
};

inline SEvent mouseEvent(EMOUSE_INPUT_EVENT kind, s32 x, s32 y, f32 wheel = 0.f)
{
    SEvent e;
    e.EventType = EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x;
    e.MouseInput.Y = y;
    e.MouseInput.Wheel = wheel;
    e.MouseInput.Event = kind;
    return e;
}

inline SEvent keyEvent(u32 key, bool down = true, wchar_t ch = 0, bool shift = false,
                       bool control = false)
{
    SEvent e;
    e.EventType = EET_KEY_INPUT_EVENT;
    e.KeyInput.Char = ch;
    e.KeyInput.Key = key;
    e.KeyInput.PressedDown = down;
    e.KeyInput.Shift = shift;
    e.KeyInput.Control = control;
    return e;
}

inline SEvent guiEvent(gui::IGUIElement* caller, gui::EGUI_EVENT_TYPE kind,
                       gui::IGUIElement* other = nullptr)
{
    SEvent e;
    e.EventType = EET_GUI_EVENT;
    e.GUIEvent.Caller = caller;
    e.GUIEvent.Element = other;
    e.GUIEvent.EventType = kind;
    return e;
}

// An element that logs the GUI events reaching it ("name:kind") into a shared log and takes
// (answers true to) the kinds in Refuse.
class CLoggingElement : public gui::IGUIElement
{
public:
    CLoggingElement(gui::IGUIEnvironment* env, gui::IGUIElement* parent, const char* name,
                    const core::rect<int>& r, std::vector<std::string>* log)
        : IGUIElement(gui::EGUIET_ELEMENT, env, parent, -1, r), Log(log)
    {
        setName(name);
    }
    bool onEvent(const SEvent& e) override
    {
        if (e.EventType == EET_GUI_EVENT) {
            const gui::IGUIElement* caller = e.GUIEvent.Caller;
            // A line holds the name, the kind as a number and the caller's name. A caller with an
            // empty name leaves the last part blank, as in "p:9:", and a null caller gives "-".
            if (Log)
                Log->push_back(std::string(getName()) + ":" +
                               std::to_string(e.GUIEvent.EventType) + ":" +
                               (caller ? caller->getName() : "-"));
            // The presence of the key decides and the mapped bool is not read, so an entry set to
            // false still takes the event. The event has been logged by then.
            if (Refuse.count(gui::EGUI_EVENT_TYPE(e.GUIEvent.EventType)))
                return true;
        } else {
            ++InputEvents;
        }
        // TakeInput concerns input alone: GUI events not listed in Refuse go on to the base class
        // whatever its value.
        return TakeInput && e.EventType != EET_GUI_EVENT ? true : IGUIElement::onEvent(e);
    }
    std::vector<std::string>* Log = nullptr;
    std::map<gui::EGUI_EVENT_TYPE, bool> Refuse;
    bool TakeInput = false;
    int InputEvents = 0;
};

// The receiver behind the root: logs GUI event kinds with their caller's name.
class CLoggingReceiver : public IEventReceiver
{
public:
    // Answering false keeps the receiver an observer that takes no event.
    bool onEvent(const SEvent& e) override
    {
        if (e.EventType == EET_GUI_EVENT)
            Events.push_back(std::make_pair(e.GUIEvent.Caller, e.GUIEvent.EventType));
        return false;
    }
    int count(s32 kind) const
    {
        int n = 0;
        for (const auto& p : Events)
            n += p.second == kind;
        return n;
    }
    // Callers are plain pointers without a reference, so an element may be destroyed before a test
    // looks here; compare them rather than call through them.
    std::vector<std::pair<gui::IGUIElement*, s32>> Events;
};

// A driver, a file system and an environment over them, on stopped virtual time.
struct SGUIFixture
{
    // Making a second fixture while one is alive sets the shared clock back to 0 for both.
    explicit SGUIFixture(int width = 1024, int height = 600)
    {
        vantry::init();
        os::Timer::stopTimer();
        os::Timer::setTime(0);
        Driver = new CGUITestDriver(width, height);
        FileSystem = intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
        Env = static_cast<gui::CGUIEnvironment*>(
            gui::createGUIEnvironment(FileSystem, Driver, nullptr));
        Env->setUserEventReceiver(&Receiver);
        // Discards whatever was drawn while the environment was being built, so that a test starts
        // with no fills.
        Driver->Fills.clear();
    }
    ~SGUIFixture()
    {
        // The environment goes before the driver it was built over. Receiver is a member and is
        // destroyed after this body, so it is still there for events raised meanwhile.
        static_cast<gui::IGUIEnvironment*>(Env)->drop();
        Driver->drop();
        os::Timer::startTimer();
    }
    // A copy would drop the same environment and driver a second time.
    SGUIFixture(const SGUIFixture&) = delete;
    SGUIFixture& operator=(const SGUIFixture&) = delete;

    // Makes the fixed font the skin's default font.
    CFixedFont* useFixedFont()
    {
        CFixedFont* f = new CFixedFont();
        Env->getSkin()->setFont(f);
        // The skin holds its own reference, so the one from new is released here. The returned
        // pointer is borrowed and is valid only as long as something such as the skin still holds
        // the font.
        f->drop();
        return f;
    }

    CGUITestDriver* Driver = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    gui::CGUIEnvironment* Env = nullptr;
    CLoggingReceiver Receiver;
};

} // namespace test
} // namespace vantry
