// ovapack: builds the game's ".ova" archives and string-table files (see OvaPackCommand.h).
#include "tools/ova/lib/OvaPackCommand.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string message;
    const int status = ov::tools::runOvaPack(args, message);
    std::fprintf(status == 0 ? stdout : stderr, "%s\n", message.c_str());
    return status;
}
