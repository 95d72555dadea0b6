// The online client's files over arbitrary contents: "oconf.bar" (first byte 0), the cached
// "serverConfig.sav" (1) and "profile.sav" (2). Each is read into the client's state without
// crashing; the profile keeps at most 32 bytes of name and password.
#include "fuzz/FuzzTarget.h"
#include "fuzz/OnlineFuzz.h"

#include "online/OVQorvexSereverConfig.h"
#include "online/QorvexManager.h"

#include <cstdio>
#include <cstdlib>

OV_FUZZ_TARGET(fuzz_online_files)
{
    static onlinefuzz::ScratchGame game;
    game.StartInput();
    static QorvexManager manager;
    if (size < 1)
        return 0;
    static const char* const Names[] = {"oconf.bar", "serverConfig.sav", "profile.sav"};
    const int kind = data[0] % 3;
    const std::string path = game.Folder() + "/" + Names[kind];
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    OVQorvexSereverConfig::ResetForTests();
    if (kind == 0) {
        OVQorvexSereverConfig config("1.0.2");
        int status = 0;
        (void)status;
    } else if (kind == 1) {
        std::remove((game.Folder() + "/oconf.bar").c_str());
        OVQorvexSereverConfig config("1.0.2");
        config.loadConfigFromLocal();
        config.isOutOfDate(30);
    } else {
        manager.LoadProfile();
        if (manager.GetUserName().size() > 32 || manager.GetPassword().size() > 32)
            std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
