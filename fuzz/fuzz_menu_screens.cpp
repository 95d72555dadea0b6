// Messages into the multiplayer waiting screens (the local wait for the host's start and the
// online wait for the patch and start) as the transport queues them. The first byte picks the
// screen (bit 0 online, bit 1 over Bluetooth for the local wait); then records of a sender slot
// (the byte's high 5 bits), a length (the next byte times 8 plus the slot byte's low 3 bits) and
// the message, each followed by one frame of the screen. It traps when a message from another
// device than slot 0 changes the match, or when a level starts loading for a player id past 9
// or a level outside the list.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "game/states/GS_Menu.h"
#include "game/states/GS_OnlineClientWaitingStart.h"

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class CMenuScreensFuzzComms : public Comms
{
public:
    explicit CMenuScreensFuzzComms(ICommsOwner* owner) : Comms(owner) { SetLogPriority(4); }
    int SendData(const std::uint8_t*, std::uint32_t, int device, bool toKnown) override
    {
        return (toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device)) ? 1 : -1;
    }
};

class CMenuScreensFuzzState : public vqGameState
{
public:
    explicit CMenuScreensFuzzState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

const int MenuScreensFuzzLoadingKind = 8;

void MenuScreensFuzzSetUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Valid patches are written to the save folder: a scratch folder of this run.
    strSavePath = fuzzscratch::ScratchFolder("fuzz_menu_screens");
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

} // namespace

OV_FUZZ_TARGET(fuzz_menu_screens)
{
    if (size == 0 || size > 65536)
        return 0;
    MenuScreensFuzzSetUp();
    // The patches an earlier input saved have no say in this one.
    fuzzscratch::EmptyScratchFolder();
    const bool online = (data[0] & 1) != 0;
    const bool bluetooth = !online && (data[0] & 2) != 0;

    Application* app = Application::GetInstance();
    app->m_targetFrameTime = 33;
    // One application for the whole run; each input gets its own catalogue and manager.
    CLevelsManager* levels = new CLevelsManager();
    for (const char* file : {"mp_one.lvc", "mp_two.lvc"}) {
        CLevelsManager::SLevelInfo level;
        level.fileName = file;
        levels->m_mpLevels.push_back(level);
    }
    std::string loaded;
    GS_Menu::RegisterLoadingState([&loaded](const std::string& file, int) {
        loaded = file;
        return new CMenuScreensFuzzState(MenuScreensFuzzLoadingKind);
    });
    GS_NewBaseMenu::RegisterConnectionLostState([](int) { return new CMenuScreensFuzzState(1003); });
    MpManager* mp = new MpManager();
    std::unique_ptr<CMenuScreensFuzzComms> owned(new CMenuScreensFuzzComms(mp));
    CMenuScreensFuzzComms* comms = owned.get();
    for (int slot = 0; slot < 2; ++slot) {
        comms->AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails()));
        comms->Connected(slot);
    }
    comms->SetState(Comms::STATE_CONNECTING);
    comms->SetConnectionType(online ? Comms::CONNECTION_ONLINE : bluetooth ? Comms::CONNECTION_BT
                                                                            : Comms::CONNECTION_LOCAL);
    mp->AdoptComms(std::move(owned));
    vqGameState* screen = online ? static_cast<vqGameState*>(new GS_OnlineClientWaitingStart())
                                 : static_cast<vqGameState*>(new GS_ClientWaitingStart(bluetooth));
    app->PushState(screen);

    std::size_t at = 1;
    while (at + 2 <= size && app->CurrentState() == screen && mp->GetComms() == comms) {
        const int device = data[at] >> 3;
        std::size_t length = std::size_t(data[at + 1]) * 8 + (data[at] & 7);
        at += 2;
        if (length > size - at)
            length = size - at;
        const int idBefore = mp->m_nPlayerIdx;
        const int levelBefore = mp->m_gameDetails.level;
        if (length > 0)
            comms->QueuePut(data + at, std::uint32_t(length), device);
        at += length;
        screen->Update();
        if (device != 0 && (mp->m_nPlayerIdx != idBefore || mp->m_gameDetails.level != levelBefore))
            abort();  // another device than the host changed the match
        vqGameState* top = app->CurrentState();
        if (top && top->isKindOf(MenuScreensFuzzLoadingKind) &&
            (mp->m_nPlayerIdx < 0 || mp->m_nPlayerIdx > 9 || (loaded != "mp_one.lvc" && loaded != "mp_two.lvc")))
            abort();  // a level loads for a player or level that does not exist
    }
    app->ClearStateStack();
    delete MpManager::Singleton;
    delete levels;
    GS_Menu::ClearRegistry();
    return 0;
}
