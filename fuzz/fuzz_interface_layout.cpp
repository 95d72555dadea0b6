// The level's interface customisation file ("interface.dat", user-writable) of any bytes: read
// by the level's layout reader, then record by record by the controls themselves in the file's
// order (the version, the level's two skip buttons, the five level interfaces, the eight control
// layouts), every position clamped to the screen; then a frame of each interface and layout,
// enabled, updated and drawn, and their records written back.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "fuzz/FuzzTarget.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/level/InterfaceLayout.h"
#include "game/states/vqGameState.h"

#include <memory>
#include <vector>

namespace {

// A state with empty update and render that reports itself as kind 2 only, so the application has
// a state on its stack while the controls run.
class CLayoutFuzzState : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

// Owns the eight control layouts and the HUD that the interfaces ask their host for. It reports a
// player as present and no interface as current.
class CLayoutFuzzLevel : public ILevelInterfaceHost
{
public:
    CLayoutFuzzLevel()
    {
        // The order here is the order in which the layouts' records are read and written below.
        // The index is not the class number: index 6 holds ControlScheme7. All start disabled, and
        // the frame loop enables one at a time.
        Schemes = {new ControlScheme(),  new ControlScheme1(), new ControlScheme2(),
                   new ControlScheme3(), new ControlScheme4(), new ControlScheme5(),
                   new ControlScheme7(), new ControlScheme8()};
        for (CBaseControlScheme* s : Schemes)
            s->SetEnabled(false);
    }
    ~CLayoutFuzzLevel() override
    {
        for (CBaseControlScheme* s : Schemes)
            delete s;
    }
    CBaseControlScheme* GetBuiltControlScheme(int order) override
    {
        // The range is tested before the cast, so a negative order gives null instead of a huge
        // index.
        return order >= 0 && order < 8 ? Schemes[std::size_t(order)] : nullptr;
    }
    CHud* GetHud() override { return &Hud; }
    bool IsCurrentInterface(const ILevelInterface*) const override { return false; }
    bool HasPlayer() const override { return true; }
    std::vector<CBaseControlScheme*> Schemes;
    CHud Hud;
};

} // namespace

OV_FUZZ_TARGET(fuzz_interface_layout)
{
    static Application* app = Application::GetInstance();
    // Set before anything is read, because positions are clamped to the screen size.
    g_ScreenW = 1024;
    g_ScreenH = 600;
    SInterfaceLayout layout;
    layout.Read(data, size);

    std::vector<uint8_t> bytes(data, data + size);
    // An empty vector may return null from data(). Reserving a byte gives it storage, so empty
    // input still has a buffer to point at.
    bytes.reserve(1);
    app->PushState(new CLayoutFuzzState());
    app->m_frameStep = 50;
    // Gives 0 to 9, two values past the host's eight entries: byte 27 gives 7, byte 28 gives 8.
    // Empty input takes 4.
    const int scheme = size ? data[0] % 10 : 4;
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_controlScheme = scheme;
    {
        // The interfaces keep a pointer to the level, so it is declared before them and destroyed
        // after them. The block ends before the state stack is cleared.
        CLayoutFuzzLevel level;
        std::vector<std::unique_ptr<CLevelInterfaceCommon>> interfaces;
        interfaces.emplace_back(new CLevelInterfaceNormal(&level));
        interfaces.emplace_back(new CLevelInterfaceMachineGun(&level));
        interfaces.emplace_back(new CLevelInterfaceSniper(&level));
        interfaces.emplace_back(new CLevelInterfaceMech(&level));
        interfaces.emplace_back(new CLevelInterfaceBike(&level, scheme & 1));
        vantry::io::IReadFile* in =
            vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "interface.dat", false);
        in->seek(4 + 8);  // the version and the level's two skip buttons
        for (auto& i : interfaces)
            i->LoadCustomization(in);
        for (CBaseControlScheme* s : level.Schemes)
            s->LoadCustomization(in);
        in->drop();

        // The interact button is shown in the middle frame only, so it goes from hidden to shown
        // and back. Each control is disabled again before the next is enabled.
        for (int f = 0; f < 3; ++f) {
            for (auto& i : interfaces) {
                i->EnableControls(true);
                i->ShowInteractButton(f == 1);
                i->Update(50);
                i->Draw();
                i->EnableControls(false);
            }
            for (CBaseControlScheme* s : level.Schemes) {
                s->SetEnabled(true);
                s->Draw(255);
                s->SetEnabled(false);
            }
        }
        // Written in the same order as read: interfaces first, then layouts.
        vantry::io::CMemoryWriteFile out;
        for (auto& i : interfaces)
            i->SaveCustomization(&out);
        for (CBaseControlScheme* s : level.Schemes)
            s->SaveCustomization(&out);
    }
    // The application outlives the input, so the pushed state is removed and the setting put back
    // to 4. Otherwise states would pile up and one input's scheme would carry into the next.
    app->ClearStateStack();
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_controlScheme = 4;
    return 0;
}
