// golfile: inspects game-objects libraries and writes patches.
//
//   golfile dump <gol.bin> [data.dat]
//       lists every template (id, name, references, component types) as the game reads it,
//       with the stored patch applied when one is given, and what became of the patch
//   golfile patch <data.dat> <template>:<offset>:<hex bytes> ...
//       writes a scrambled patch: one entry per template id in the order given, each write
//       replacing the bytes at that offset of the template's entry
#include "game/objects/CGameObjectManager.h"
#include "tools/golfile/lib/GolWriter.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Dump(const char* library, const char* patch)
{
    std::vector<unsigned char> image;
    std::vector<unsigned char> patchBytes;
    if (!ReadFile(library, image)) {
        std::fprintf(stderr, "cannot read %s\n", library);
        return 1;
    }
    if (patch != nullptr && !ReadFile(patch, patchBytes)) {
        std::fprintf(stderr, "cannot read %s\n", patch);
        return 1;
    }
    CGameObjectManager manager(image.data(), static_cast<unsigned int>(image.size()),
                               patch != nullptr ? &patchBytes : nullptr);
    for (const auto& object : manager.GetObjects()) {
        std::printf("template %d \"%s\" refs", object.first, manager.GetTemplateNameFromId(object.first).c_str());
        for (int r : manager.GetObjectReferencesTemplateFromObject(object.first))
            std::printf(" %d", r);
        std::printf(" types");
        for (const auto& entry : object.second)
            std::printf(" %d%s", entry.first, entry.second.m_templateOnly ? "" : "*");
        std::printf("\n");
    }
    std::printf("%d templates, %d dropped", manager.GetObjectsCount(), manager.GetDroppedTemplateCount());
    if (patch != nullptr) {
        const char* result[] = {"not used", "applied", "rejected"};
        std::printf(", patch %s", result[manager.GetPatchResult()]);
    }
    std::printf("\n");
    return 0;
}

int Patch(const char* out, int argc, char** argv)
{
    std::vector<golfile::SPatchEntry> entries;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t a = arg.find(':');
        const std::size_t b = a == std::string::npos ? a : arg.find(':', a + 1);
        if (b == std::string::npos || (arg.size() - b - 1) % 2 != 0 || arg.size() - b - 1 > 512) {
            std::fprintf(stderr, "bad write \"%s\" (template:offset:hexbytes)\n", arg.c_str());
            return 1;
        }
        // Every part is checked: an empty or non-hex byte list, an offset past the 14 bits a
        // word holds or an id outside 16 bits would write a patch other than the one asked for.
        char* end = nullptr;
        const std::string offsetText = arg.substr(a + 1, b - a - 1);
        const unsigned long offset = std::strtoul(offsetText.c_str(), &end, 0);
        const std::string idText = arg.substr(0, a);
        char* idEnd = nullptr;
        const long idValue = std::strtol(idText.c_str(), &idEnd, 0);
        bool ok = b + 1 < arg.size() && !offsetText.empty() && *end == '\0' && offset <= 0x3FFF &&
                  !idText.empty() && *idEnd == '\0' && idValue >= INT16_MIN && idValue <= INT16_MAX;
        golfile::SPatchWord word;
        word.offset = static_cast<uint16_t>(offset);
        for (std::size_t k = b + 1; ok && k < arg.size(); k += 2) {
            const std::string hex = arg.substr(k, 2);
            char* hexEnd = nullptr;
            const unsigned long byte = std::strtoul(hex.c_str(), &hexEnd, 16);
            ok = std::isxdigit(static_cast<unsigned char>(hex[0])) && *hexEnd == '\0';
            word.data.push_back(static_cast<unsigned char>(byte));
        }
        if (!ok) {
            std::fprintf(stderr, "bad write \"%s\" (template:offset:hexbytes; offset 0-16383, 1-256 bytes)\n",
                         arg.c_str());
            return 1;
        }
        const int16_t id = static_cast<int16_t>(idValue);
        if (entries.empty() || entries.back().templateId != id)
            entries.push_back(golfile::SPatchEntry{id, {}});
        entries.back().words.push_back(word);
    }
    const std::vector<unsigned char> bytes = golfile::WritePatch(entries);
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "dump") == 0)
        return Dump(argv[2], argc >= 4 ? argv[3] : nullptr);
    if (argc >= 3 && std::strcmp(argv[1], "patch") == 0)
        return Patch(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: golfile dump <gol.bin> [data.dat]\n"
                         "       golfile patch <data.dat> <template>:<offset>:<hex bytes> ...\n");
    return 2;
}
