/*
 * Turns a command line into files on disk. The first argument picks a subcommand, whose function
 * checks its arguments, gathers its data in memory and starts writing only at the end. Packing
 * feeds an OvaWriter entry by entry; the string command parses a text table and then builds three
 * byte blocks from it. Nothing is printed here: status and message go back to the caller.
 */
#include "tools/ova/lib/OvaPackCommand.h"

#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <cstdio>

namespace ov {
namespace tools {

namespace {

const char* const Usage =
    "usage: ovapack pack <archive.ova> [-p] [-s] FILE... [-r NAME=PATH]...\n"
    "       ovapack strings <pack> <language> <table.txt> <folder>";

// Appends in chunks, so a read error partway leaves the first part in `bytes`; use it only when
// the result is true.
bool readFile(const std::string& path, std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Cuts after the last slash or backslash: "ui/icons\a.png" gives "a.png". A path ending in a
// separator gives an empty name, which OvaWriter::add refuses.
std::string baseName(const std::string& path)
{
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

int pack(const std::vector<std::string>& args, std::string& message)
{
    if (args.size() < 2) {
        message = Usage;
        return 2;
    }
    OvaWriter writer;
    // The kind holds until the next switch: in `a -s b c -p d`, b and c are scrambled while a and
    // d are plain.
    EOvaEntryKind kind = EOvaEntryKind::Plain;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-p" || arg == "-s") {
            kind = arg == "-p" ? EOvaEntryKind::Plain : EOvaEntryKind::Scrambled;
            continue;
        }
        if (arg == "-r") {
            // A trailing -r yields an empty reference, which fails below for want of an '='. The
            // split is at the first '=', so the path may hold more of them.
            const std::string reference = i + 1 < args.size() ? args[++i] : "";
            const std::size_t equals = reference.find('=');
            if (equals == std::string::npos ||
                !writer.addDiskReference(reference.substr(0, equals), reference.substr(equals + 1))) {
                message = "bad disk reference '" + reference + "'";
                return 1;
            }
            continue;
        }
        std::string data;
        if (!readFile(arg, data)) {
            message = "cannot read " + arg;
            return 1;
        }
        if (!writer.add({baseName(arg), data, kind})) {
            message = "cannot add " + arg;
            return 1;
        }
    }
    // Reached only once every entry was accepted, so a bad argument leaves an existing archive
    // untouched. With no entries, an archive of just the header is written.
    if (!writer.writeFile(args[1])) {
        message = "cannot write " + args[1];
        return 1;
    }
    message = "wrote " + args[1] + " (" + std::to_string(writer.size()) + " entries)";
    return 0;
}

int strings(const std::vector<std::string>& args, std::string& message)
{
    if (args.size() != 5) {
        message = Usage;
        return 2;
    }
    const std::string& packName = args[1];
    const std::string& language = args[2];
    std::string source;
    if (!readFile(args[3], source)) {
        message = "cannot read " + args[3];
        return 1;
    }
    std::vector<SStringTableEntry> entries;
    std::string error;
    if (!parseStringTableText(source, entries, error)) {
        message = args[3] + ": " + error;
        return 1;
    }
    SStringTableFiles files;
    if (!writeStringTable(entries, files)) {
        message = args[3] + ": no texts, too many, or more than 16-bit offsets can address";
        return 1;
    }
    const std::string folder = args[4] + "/";
    // Stops at the first failed write; files already written stay in the folder.
    const bool ok =
        writeBytesToFile(folder + stringTextsFileName(packName, language), files.texts) &&
        writeBytesToFile(folder + stringOffsetsFileName(packName, language), files.offsets) &&
        writeBytesToFile(folder + stringNamesFileName(packName), files.names);
    if (!ok) {
        message = "cannot write the string files into " + args[4];
        return 1;
    }
    message = "wrote " + std::to_string(entries.size()) + " strings";
    return 0;
}

} // namespace

int runOvaPack(const std::vector<std::string>& args, std::string& message)
{
    if (args.empty()) {
        message = Usage;
        return 2;
    }
    if (args[0] == "pack")
        return pack(args, message);
    if (args[0] == "strings")
        return strings(args, message);
    message = Usage;
    return 2;
}

} // namespace tools
} // namespace ov
