// The game's entry point: no command line, no environment of its own; the data and save
// folders come from the working directory.
#include "game/app/OVGame.h"

int main()
{
    return OVGame::GetInstance().start();
}
