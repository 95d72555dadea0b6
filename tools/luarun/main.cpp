// luarun: runs a level script as the game would. It makes a level (with its script manager and
// the sandboxed state), loads the file as the chunk "level", starts the named handlers as
// coroutines and steps the frames: the global event bus, then the scripts' Update. After each
// frame it prints the script work the frame charged (instructions and equivalent library work)
// and the slots that are still busy.
//
//   luarun script.lua [--start Obj1_OnEnter]... [--frames 10] [--ms 100] [--raise TYPE:ID@FRAME]...
//
// --raise queues a bus event (an object-id event such as 43 TargetableDied, 44 SpawnEnd,
// or a plain one such as 42 AllEnemiesDead, 47 TargetHit) before the given frame.
#include "game/app/EvGeneric.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CLuaScriptManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SRaise
{
    unsigned int type = 0;
    int instanceId = 0;
    int frame = 0;
};

const char* StatusName(int status)
{
    static const char* const Names[] = {"free", "running", "sleeping", "enable pending", "waiting"};
    return status >= 0 && status <= 4 ? Names[status] : "?";
}

int Usage()
{
    std::fprintf(stderr, "usage: luarun script.lua [--start Handler]... [--frames N] [--ms MS] "
                         "[--raise TYPE:ID@FRAME]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::vector<std::string> handlers;
    std::vector<SRaise> raises;
    int frames = 10;
    int frameMs = 100;
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--start") == 0 && hasValue) {
            handlers.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ms") == 0 && hasValue) {
            frameMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--raise") == 0 && hasValue) {
            SRaise r;
            if (std::sscanf(argv[++i], "%u:%d@%d", &r.type, &r.instanceId, &r.frame) != 3)
                return Usage();
            raises.push_back(r);
        } else {
            return Usage();
        }
    }

    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "luarun: cannot open %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string chunk = text.str();

    GlobalEventManager bus;
    CLevel level;
    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    const int status = scripts.LoadFromBuffer(chunk.data(), int(chunk.size()), "level", true);
    if (status != 0) {
        std::printf("luarun: the chunk failed with status %d\n", status);
        return 1;
    }
    for (const std::string& h : handlers) {
        const int result = scripts.StartFunction(scripts.GetFuncRef(h.c_str()), 0, nullptr, -1);
        std::printf("start %s: %d\n", h.c_str(), result);
    }
    for (int frame = 1; frame <= frames; ++frame) {
        for (const SRaise& r : raises) {
            if (r.frame != frame)
                continue;
            if (r.type == 43 || r.type == 44 || r.type == 45 || r.type == 46 || r.type == 56)
                bus.raiseSync(EvObjectId(r.type, r.instanceId));
            else
                bus.raiseSync(EvGeneric(r.type));
        }
        bus.UpdateEvents(frameMs);
        level.Update(frameMs);
        std::printf("frame %d (work %lld):", frame, scripts.GetLastFrameWork());
        for (int i = 0; i < CLuaScriptManager::THREAD_COUNT; ++i) {
            const LuaThread& t = scripts.GetThread(i);
            if (t.GetStatus() != LuaThread::FREE)
                std::printf(" [slot %d %s %d ms]", i, StatusName(t.GetStatus()), t.GetCountdown());
        }
        std::printf("\n");
    }
    return 0;
}
