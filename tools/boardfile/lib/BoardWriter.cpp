/*
 * Holds a board as a grid of two-character cells and converts it to and from text.
 * ParseDescription and SampleBoard place cells through SBoard::Set, which checks position and
 * content, so a cell they store is valid. WriteBoard prints the grid as it stands and checks
 * nothing itself.
 */
#include "tools/boardfile/lib/BoardWriter.h"

#include <sstream>

namespace boardfile {

namespace {

bool ValidCell(const std::string& cell)
{
    if (cell.size() != 2)
        return false;
    const char type = cell[0];
    const char param = cell[1];
    return (type == '0' || (type >= 'A' && type <= 'E')) && param >= '0' && param <= '3';
}

} // namespace

SBoard::SBoard()
{
    for (auto& row : cells)
        for (std::string& cell : row)
            cell = "00";
}

bool SBoard::Set(int row, int col, const char* cell)
{
    // The null test comes before ValidCell, whose string parameter would otherwise be built from a
    // null pointer.
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS || !cell || !ValidCell(cell))
        return false;
    cells[row][col] = cell;
    return true;
}

std::string WriteBoard(const SBoard& board)
{
    std::string out;
    for (const auto& row : board.cells) {
        for (const std::string& cell : row)
            out += cell + " ";
        // The space after the eighth cell stays in front of the line end: a row of two-character
        // cells is 8 * 3 + 2 = 26 bytes.
        out += "\r\n";
    }
    return out;
}

bool ParseDescription(const std::string& text, SBoard& board, std::string& error)
{
    // Starting from an empty board drops the caller's old cells; after a failure the board keeps
    // the cells read so far.
    board = SBoard();
    std::istringstream in(text);
    std::string line;
    int row = 0;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // getline leaves the carriage return of a CRLF file, which would make a blank line look
        // like a cell.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        // Tested after the skip above, so blank and comment lines may follow the sixth row.
        if (row == ROWS) {
            error = "line " + std::to_string(lineNumber) + ": more than six rows";
            return false;
        }
        std::istringstream cells(line);
        std::string cell;
        int col = 0;
        while (cells >> cell) {
            if (col == COLS || !board.Set(row, col, cell.c_str())) {
                error = "line " + std::to_string(lineNumber) + ": " +
                        (col == COLS ? std::string("more than eight cells") : "bad cell \"" + cell + "\"");
                return false;
            }
            ++col;
        }
        if (col != COLS) {
            error = "line " + std::to_string(lineNumber) + ": " + std::to_string(col) + " cells, eight expected";
            return false;
        }
        ++row;
    }
    if (row != ROWS) {
        error = std::to_string(row) + " rows, six expected";
        return false;
    }
    return true;
}

SBoard SampleBoard()
{
    SBoard board;
    board.Set(2, 0, "D0"); // start, going right
    board.Set(2, 3, "A2"); // top and left: sends the ball up off the board until turned
    board.Set(5, 3, "A1"); // top and right: down turns right
    board.Set(5, 6, "E0"); // the exit
    board.Set(0, 5, "C3"); // a beam down column 5 ...
    board.Set(3, 5, "B0"); // ... stopped by a block
    board.Set(1, 1, "A0");
    return board;
}

} // namespace boardfile
