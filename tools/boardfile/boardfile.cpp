// boardfile: writes a hacking-minigame board file from a readable description.
//
//   boardfile <description.txt> <out.txt>
//   boardfile sample <out.txt>             the sample board
//
// Description: six lines of eight cells separated by blanks, e.g. "D0 00 00 A3 00 00 00 00";
// empty lines and lines starting with '#' are skipped. The output has CRLF line ends.
#include "tools/boardfile/lib/BoardWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: boardfile <description.txt>|sample <out.txt>\n");
        return 2;
    }
    boardfile::SBoard board;
    if (std::string(argv[1]) == "sample") {
        board = boardfile::SampleBoard();
    } else {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "boardfile: cannot read %s\n", argv[1]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!boardfile::ParseDescription(text.str(), board, error)) {
            std::fprintf(stderr, "boardfile: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
    }
    const std::string out = boardfile::WriteBoard(board);
    std::ofstream file(argv[2], std::ios::binary);
    if (!file || !file.write(out.data(), std::streamsize(out.size()))) {
        std::fprintf(stderr, "boardfile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
