// Writer of hacking-minigame board files, shared by the boardfile tool, the tests and the fuzz
// seeds. A board file is text: six lines of eight two-character cells (type, parameter), each
// cell followed by one separator, and CRLF line ends. The game skips everything after the
// eighth cell's separator up to the line feed, so that carriage return must be there: a line
// feed right after the last separator would be taken as that separator and the next row lost.
//
// Cell types: '0' empty, 'A' turnable panel, 'B' block, 'C' laser emitter, 'D' start of the
// ball, 'E' exit. Parameters '0' to '3': a panel's rotation ('0' joins bottom and right, '1' top
// and right, '2' top and left, '3' bottom and left), an emitter's or the start's direction ('0'
// right, '1' up, '2' left, '3' down), the exit's picture.
#pragma once

#include <string>

namespace boardfile {

static const int ROWS = 6;
static const int COLS = 8;

struct SBoard
{
    // Cells row by row, two characters each ("A3"); "00" is empty.
    std::string cells[ROWS][COLS];

    SBoard();
    // Sets one cell; false (nothing set) outside the board or for a cell that is not a type
    // '0' or 'A' to 'E' followed by '0' to '3'.
    bool Set(int row, int col, const char* cell);
};

// The file text: cells separated by a space, CRLF after each row.
std::string WriteBoard(const SBoard& board);

// A board from a readable description: six lines of eight cells separated by blanks; empty
// lines and lines starting with '#' are skipped. False with a message for anything else.
bool ParseDescription(const std::string& text, SBoard& board, std::string& error);

// A small board that one counter-clockwise turn solves: the ball starts at row 2 going right
// toward a panel (row 2, column 3) that sends it up off the board; turned once
// counter-clockwise (a drag left or down), the panel sends it down to another that turns it
// right, past a beam that a block stops, to the exit.
SBoard SampleBoard();

} // namespace boardfile
