// modelfile: writes model files from a short XML description and dumps any model file as a tree
// through the engine's own loader.
//
//   modelfile write <description.xml> <out.bdae> [--zip]
//   modelfile sample walking-skeleton <out.bdae>
//   modelfile dump <file.bdae>
//   modelfile effects <folder>   (DefaultEffects.bdae, ShadowVolume.bdae, PostEffect.bdae,
//                                 sphere_normal.tga and their shaders)
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/PostEffectsFile.h"
#include "tools/modelfile/lib/ModelText.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace mf = ov::modelfile;

namespace {

// Returns false only when the file cannot be opened, and then leaves out as it was.
bool readAll(const char* path, std::string& out)
{
    // Binary mode keeps the bytes as they are; text mode could change line ends and spoil a model
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: modelfile write <in.xml> <out.bdae> [--zip]\n"
                         "       modelfile sample walking-skeleton <out.bdae>\n"
                         "       modelfile dump <file.bdae>\n"
                         "       modelfile effects <folder>\n");
    // 2 tells a wrong command line from a run that failed, which returns 1.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "effects") {
        std::string error;
        // The second writer runs only if the first succeeded, so error holds the message of the
        // one that failed.
        if (!mf::WriteBuiltInEffects(argv[2], error) || !mf::WritePostEffects(argv[2], error)) {
            std::fprintf(stderr, "modelfile: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "dump") {
        std::string bytes;
        if (!readAll(argv[2], bytes)) {
            std::fprintf(stderr, "modelfile: cannot read %s\n", argv[2]);
            return 1;
        }
        // The tree goes to standard output and error messages to stderr, so a dump can be
        // redirected on its own.
        std::cout << mf::DumpModel(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return 0;
    }
    // The commands from here on also need an output path in argv[3]; effects and dump, with one
    // argument, have returned by now.
    if (argc < 4)
        return usage();
    mf::SModelDesc desc;
    if (command == "write") {
        std::string text, error;
        if (!readAll(argv[2], text) || !mf::ModelFromXml(text, desc, error)) {
            std::fprintf(stderr, "modelfile: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
    } else if (command == "sample" && std::string(argv[2]) == "walking-skeleton") {
        desc = mf::WalkingSkeleton();
    } else {
        return usage();
    }
    // Both commands meet here with a filled desc, so --zip works for sample as well as for write.
    // It counts only as the fourth argument, right after the output path.
    std::vector<uint8_t> bytes = mf::WriteModelFile(desc);
    if (argc > 4 && std::string(argv[4]) == "--zip")
        bytes = mf::WrapInZip(bytes);
    if (!mf::WriteBytes(argv[3], bytes)) {
        std::fprintf(stderr, "modelfile: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
