// Technique-maps files over arbitrary bytes, read into a registry of two renderers whose
// techniques the rules name; then every material technique is translated through every row.
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterialRendererManager.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <vector>

namespace {

using namespace vantry;
using namespace vantry::video;

// Techniques go into the list in argument order, so a technique's index is its position in the
// call: for {"A", "C", "*"}, "C" gets index 1. Each one has zero passes, because only names and
// indices matter here.
intrusive_ptr<CMaterialRenderer> makeRenderer(const char* name,
                                              std::initializer_list<const char*> techniques)
{
    detail::material_renderer_manager::STechniqueList list;
    for (const char* t : techniques) {
        list.Entries[list.Count].Name = t;
        list.Entries[list.Count].PassCount = 0;
        ++list.Count;
    }
    return CMaterialRenderer::allocate(nullptr, 0, name, list, 0, nullptr, 0, 0, nullptr);
}

struct SEngine
{
    SEngine() { vantry::init(); }
};

} // namespace

OV_FUZZ_TARGET(fuzz_technique_maps)
{
    // A function-local static, so the engine is initialised once, on the first input and ahead of
    // the manager below, which is new for each input.
    static SEngine engine;
    CMaterialRendererManager manager(nullptr);
    intrusive_ptr<CMaterialRenderer> r = makeRenderer("R", {"A", "B"});
    // Shares "A" with the first renderer but has "C" at index 1 where that one has "B", plus a
    // third technique.
    intrusive_ptr<CMaterialRenderer> s = makeRenderer("S", {"A", "C", "*"});
    manager.insert(r->getName(), r, false);
    manager.insert(s->getName(), s, false);
    std::vector<char> bytes(data, data + size);
    io::CMemoryReadFile file(bytes.data(), long(bytes.size()), "maps.xml", false);
    manager.loadMaterialTechniqueMaps(&file, nullptr);
    unsigned sum = 0;
    // The loader's result is not checked, so the tables are walked even after input it refused. A
    // null row table or a null row is skipped.
    for (u32 map = 0; map < manager.getTechniqueMapCount(); ++map) {
        const u8* const* rows = manager.getTechniqueMapRows(map);
        for (u32 g = 0; rows && g < manager.getTechniqueMapGroupCount(); ++g)
            for (u32 c = 0; rows[g] && c < manager.getTechniqueMapColumnCount(); ++c)
                sum += rows[g][c];
    }
    // Returning something that depends on the sum keeps the reads from being optimised away.
    // Reaching 0xFFFFFFFF would take at least 16843009 entries of 255.
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
