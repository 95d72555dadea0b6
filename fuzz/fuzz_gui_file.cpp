// GUI files over arbitrary bytes: loaded into an environment (with and without a parent),
// drawn, and the tree written out again.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GUIFuzz.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_gui_file)
{
    using namespace vantry;
    std::vector<uint8_t> copy(data, data + size);
    gui::CGUIEnvironment* env = fuzzing::freshEnvironment();
    for (int pass = 0; pass < 2; ++pass) {
        io::IReadFile* file =
            io::createMemoryReadFile(copy.data(), long(size), "fuzz.xml", false);
        env->loadGUI(file, pass ? env->getRootGUIElement() : nullptr);
        file->drop();
    }
    env->drawAll();
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
    env->saveGUI(out);
    out->drop();
    static_cast<gui::IGUIEnvironment*>(env)->drop();
    return 0;
}
