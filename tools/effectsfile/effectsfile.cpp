// effectsfile: writes the sample effects file ("effects.bin") that the sample data and the
// fuzz seeds use.
// Usage: effectsfile OUTPUT
#include "tools/effectsfile/lib/EffectsFileWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: effectsfile OUTPUT\n");
        return 2;
    }
    const effectsfile::Bytes bytes = effectsfile::WriteEffectsFile(effectsfile::SampleEffects());
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "effectsfile: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "effectsfile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
