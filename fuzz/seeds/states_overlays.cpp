// Seeds of the in-game overlays target: death and a restart from the checkpoint, the confirm
// box answered by the back keys for each action, a purchase attempt on the upgrades screen, a
// failed minigame, and a sections reload taken up under a menu.
#include "fuzz/StatesFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

static const ov::fuzz::SSeedWriter Seeds("fuzz_states_overlays", [](ov::fuzz::SeedSink& sink) {
    using namespace statesfuzz;
    std::string dead;
    AddOp(dead, OP_FRAME);
    AddOp(dead, OP_DEAD);
    for (int i = 0; i < 40; ++i)
        AddOp(dead, OP_FRAME);
    AddOp(dead, OP_KEY_DOWN, 1);
    AddOp(dead, OP_KEY_DOWN, 8);
    AddOp(dead, OP_KEY_UP, 8);
    for (int i = 0; i < 10; ++i)
        AddOp(dead, OP_FRAME);
    sink.add("dead_restart", dead);

    std::string confirm;
    for (int action = 0; action < 4; ++action) {
        AddOp(confirm, OP_CONFIRM, action, 1);
        AddOp(confirm, OP_FRAME);
        AddOp(confirm, OP_KEY_UP, 9);
        AddOp(confirm, OP_FRAME);
        AddOp(confirm, OP_FRAME);
    }
    sink.add("confirm_back_keys", confirm);

    std::string upgrades;
    AddOp(upgrades, OP_UPGRADES);
    AddOp(upgrades, OP_KEY_DOWN, 1);
    AddOp(upgrades, OP_KEY_DOWN, 8);
    AddOp(upgrades, OP_KEY_UP, 8);
    AddOp(upgrades, OP_FRAME);
    AddOp(upgrades, OP_FRAME);
    AddOp(upgrades, OP_KEY_DOWN, 6);
    AddOp(upgrades, OP_KEY_UP, 6);
    AddOp(upgrades, OP_FRAME);
    AddOp(upgrades, OP_FRAME);
    sink.add("upgrades", upgrades);

    std::string minigame;
    AddOp(minigame, OP_MINIGAME, 7);
    AddOp(minigame, OP_FRAME);
    AddOp(minigame, OP_FRAME);
    AddOp(minigame, OP_SECTIONS, 0, 2);
    AddOp(minigame, OP_CONFIRM, 2, 0);
    AddOp(minigame, OP_FRAME);
    AddOp(minigame, OP_POP);
    for (int i = 0; i < 30; ++i)
        AddOp(minigame, OP_FRAME);
    sink.add("minigame_sections", minigame);
});
