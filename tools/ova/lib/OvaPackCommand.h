// The ovapack command, kept in the writer library so that the tests run it as the tool does.
//
//   ovapack pack <archive.ova> [-p] [-s] FILE... [-r NAME=PATH]...
//       Packs each FILE under its base name: plain after -p (the default), scrambled after -s;
//       -r adds an entry NAME that refers to the disk file PATH (relative to the data folder).
//   ovapack strings <pack> <language> <table.txt> <folder>
//       Writes the string table of "NAME=text" lines as <pack>_<language>.bin,
//       <pack>_<language>.off and <pack>_map.bin into <folder>.
#pragma once

#include <string>
#include <vector>

namespace ov {
namespace tools {

// 0 on success; otherwise 1 (bad input or a failed write) or 2 (usage), with the reason in
// `message`.
int runOvaPack(const std::vector<std::string>& args, std::string& message);

} // namespace tools
} // namespace ov
