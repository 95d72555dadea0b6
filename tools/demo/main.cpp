// ovdemo: runs what the system can do so far, until the game itself can start, and exits 0.
#include "platform/Rand.h"

#include <cstdio>

int main()
{
    platform::SRand(1);
    std::printf("platform random sequence (seed 1):");
    for (int i = 0; i < 5; ++i)
        std::printf(" %d", platform::Rand());
    std::printf("\n");
    return 0;
}
