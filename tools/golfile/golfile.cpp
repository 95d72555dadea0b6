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
        golfile::SPatchWord word;
        word.offset = static_cast<uint16_t>(std::strtoul(arg.substr(a + 1, b - a - 1).c_str(), nullptr, 0) & 0x3FFF);
        for (std::size_t k = b + 1; k < arg.size(); k += 2)
            word.data.push_back(static_cast<unsigned char>(std::strtoul(arg.substr(k, 2).c_str(), nullptr, 16)));
        const int16_t id = static_cast<int16_t>(std::atoi(arg.substr(0, a).c_str()));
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
