// The renderer registry, shared instances, the pink wire-frame fallback and the building
// sequence of renderers. Technique maps are in CMaterialRendererManager_TechniqueMaps.cpp.
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CGenericBaker.h"

#include "engine/collada/CColladaDatabase.h"

#include "engine/core/ProcessBufferScopes.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ShaderParameterValueTypes.h"
#include "engine/video/ShaderParameterGuessing.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vantry {
namespace video {

namespace {

typedef detail::SShaderParameterTypeInspection Inspection;
using detail::material_renderer_manager::STechniqueEntry;
using detail::material_renderer_manager::STechniqueList;

// Indexed by E_MATERIAL_TYPE, so the order has to follow the enumeration. Each text serves twice
// in createMaterialRenderer: as the name of the effect looked up in the default effects file and
// as the name the finished renderer must carry. Changing a text therefore changes which effect is
// loaded. The closing null lets a reader walk the list without a count.
const char* const MaterialTypeNames[] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "**** TODO ****",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Cube Map No Depth",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "Unlit Two Texture Lerp No Matrices",
    "Force Commit Texture",
    nullptr};
// Catches a name added or removed without its enumerator. Two names that change places still pass.
static_assert(sizeof(MaterialTypeNames) / sizeof(*MaterialTypeNames) == EMT_COUNT + 1,
              "one name per built-in material type and the end mark");

// Both the registration name under which the pink shader is looked up again and the mark by which
// createMaterialRenderer recognises a pass that fell back to it.
const char* const PinkShaderName = "Pink Bad Shader";
const char* const PinkVertexProgramName = "PinkBadShaderVS.glsl";
const char* const PinkFragmentProgramName = "PinkBadShaderFS.glsl";
// The pink shader's programs, held here so that the fallback needs no file of the data.
const char PinkVertexSource[] = "attribute highp   vec4 Vertex;\n"
                                "uniform   mediump mat4 WorldViewProjectionMatrix;\n"
                                "void main(void)\n"
                                "{\n"
                                "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                "}\n";
// The colour is fixed in the program and needs no parameter. finishRenderer sets the same pink as
// a default value for pink shaders that do take a colour.
const char PinkFragmentSource[] = "void main(void)\n"
                                  "{\n"
                                  "    gl_FragColor = vec4(0.8, 0.3, 0.5, 1.0);\n"
                                  "}\n";
// Indices run from 0 to 1015. The last one is kept for the terminator, so the last place a letter
// can take is 1014.
const std::size_t UniqueNameBufferSize = 1016;

void logError(const char* text)
{
    os::Printer::log(text, ELL_ERROR);
}

// The pink pass: the default block with front and back faces drawn as lines.
detail::renderpass::SRenderState makePinkRenderState()
{
    detail::renderpass::SRenderState state;
    state.setPolygonModeFront(EPM_LINE);
    state.setPolygonModeBack(EPM_LINE);
    return state;
}

// Appends or advances the capital-letter suffix that starts at index start: A .. Z, AA .. AZ,
// BAA .. BAZ, BBAA, ... False when a letter would have to go past index 1014.
bool advanceSuffix(char* buffer, std::size_t start)
{
    std::size_t end = std::strlen(buffer);
    // No suffix yet: the first one is a single A. With a base of 1014 characters the letter goes
    // to index 1014 and the terminator to 1015, which just fits.
    if (end == start) {
        if (end > UniqueNameBufferSize - 2)
            return false;
        buffer[end] = 'A';
        buffer[end + 1] = '\0';
        return true;
    }
    // Any last letter but Z simply moves on by one and the length stays the same, so no room check
    // is needed here.
    if (buffer[end - 1] != 'Z') {
        ++buffer[end - 1];
        return true;
    }
    if (end > UniqueNameBufferSize - 2)
        return false;
    // A last letter Z makes the suffix one letter longer. The new A goes to the end, and the run
    // of Zs before it is turned into As with a carry to the left: AZ becomes AZA, then AAA, then
    // BAA.
    buffer[end] = 'A';
    buffer[end + 1] = '\0';
    std::size_t i = end - 1;
    while (buffer[i] == 'Z') {
        buffer[i] = 'A';
        // The carry must stop at the first suffix letter, or it would change a base that itself
        // ends in Z. With the suffix Z alone, the text goes from Z to ZA to AA and ends here
        // without a carry.
        if (i == start)
            return true;
        --i;
    }
    // Reached when a letter other than Z stands before the run. In BAZ the middle A takes the
    // carry, which gives BBAA.
    ++buffer[i];
    return true;
}

// Copies base into buffer and makes it free with the smallest suffix; false when the base is
// too long for the buffer or no suffix fits.
template <class IsFree>
bool makeUniqueName(const char* base, char* buffer, IsFree isFree)
{
    const std::size_t length = std::strlen(base);
    // Accepts bases of up to 1014 characters, which leaves room for one suffix letter and the
    // terminator.
    if (length >= UniqueNameBufferSize - 1)
        return false; // names from data may be long: never copy past the buffer
    std::memcpy(buffer, base, length + 1);
    // The bare base is tried first, so a free name is kept as it is. For a taken "Rock" the next
    // tries are "RockA" and "RockB". The suffix is rewritten in place behind the base, whose
    // length stays the start index throughout.
    while (!isFree(buffer))
        if (!advanceSuffix(buffer, length))
            return false;
    return true;
}

// Parameters a caller may not bind. A texture bias is left out because finishRenderer later gives
// it the id of the texture it belongs to.
bool isAutomaticOrBias(unsigned type)
{
    return type == ESPT_TEXTURE_BIAS || detail::isAutomaticShaderParameterType(type);
}

} // namespace

// --- Creation state ---------------------------------------------------------------------------

struct SParameterDef
{
    // Has to stay the first member: bindParameter receives a pointer to this definition and casts
    // it back to the whole node.
    SShaderParameterDef Def;
    // Links the nodes in the order they were added. The map sorts by name, so this chain is what
    // gives the finished renderer its parameter order.
    SParameterDef* Next = nullptr;
    // Position in the finished renderer, given by finishRenderer. It stays 0xFFFF for a definition
    // that nothing binds.
    u16 FinalIndex = 0xFFFF;
    // Number of binding slots that point to this node. bindCore keeps it in step when a slot is
    // bound again, and finishRenderer drops nodes whose count is zero.
    u32 UseCount = 0;
    // The three flags record what the caller left open when the parameter was added. They stay set
    // after a deduction, so that deduceAndBindLate can compare later uses with the deduced value
    // and warn when they differ.
    bool SemanticUnknown = false;
    bool ValueTypeUnknown = false;
    bool ArraySizeUnknown = false;
};

// What feeds one bindable shader parameter. There are three states: Global set, with GlobalId
// valid; Global clear and Definition non-null, a material parameter; Global clear and Definition
// null, unbound. bindCore writes all three fields together so that the states do not mix.
struct CMaterialRendererManager::SBindingSlot
{
    u8 Global = 0;
    SParameterDef* Definition = nullptr;
    u16 GlobalId = 0xFFFF;
};

// The binding slots of one pass, laid out as slotIndex computes. Pass stays null while the
// technique is open, because the pending passes may still move; makeTechnique fills it in. Copying
// the struct copies the Slots pointer and not the array, so one holder at a time has to be
// responsible for releasing it.
struct CMaterialRendererManager::SPassSlots
{
    SRenderPass* Pass = nullptr;
    SBindingSlot* Slots = nullptr;
    u16 Count = 0;
};

// A binding of the pink colour put off until the technique ends. The pass is kept as an index
// because its final address does not exist before makeTechnique runs.
struct SPinkBind
{
    SParameterDef* Parameter;
    u8 Pass;
    u16 ShaderParameter;
};

// Everything known about the renderer under construction. beginMaterialRenderer places it in
// process buffer memory, and clearCreationState destroys it, either after finishRenderer has
// copied the result or when the manager goes. Temporary ids are addresses inside it and die with
// it.
struct CMaterialRendererManager::SCreationState
{
    typedef core::SProcessBufferAllocator<std::pair<const core::SSharedString, SParameterDef>>
        MapAllocator;
    // A map, because its nodes keep their address when others are added. The insertion chain, the
    // binding slots and the temporary parameter ids all hold such addresses, so a container that
    // moves its elements would break them.
    typedef std::map<core::SSharedString, SParameterDef, std::less<core::SSharedString>,
                     MapAllocator>
        ParameterMap;

    std::string RendererName;
    // Doubles as the flag for an open technique: a non-null text means that one has been begun and
    // not ended.
    core::SSharedString CurrentTechniqueName;
    STechniqueList Techniques;
    // Runs parallel to Techniques: TechniqueSlots[t][p] belongs to pass p of entry t. Both are
    // indexed with the same numbers throughout.
    SPassSlots* TechniqueSlots[STechniqueList::MaxTechniques] = {};
    // Passes of the open technique, parallel to PendingSlots. An entry has to be added to both,
    // since makeTechnique pairs them by index.
    std::vector<SRenderPass, core::SProcessBufferAllocator<SRenderPass>> PendingPasses;
    std::vector<SPassSlots, core::SProcessBufferAllocator<SPassSlots>> PendingSlots;
    std::vector<SPinkBind> PinkBinds;
    ParameterMap Parameters;
    SParameterDef* First = nullptr;
    SParameterDef* Last = nullptr;
    // Sum of the slot counts of the added passes. finishRenderer uses it as the size of the
    // flattened binding table.
    u32 TotalBindingSlots = 0;

    // Refusals of parameters that materials cannot hold; null when accepted.
    static const char* refusal(unsigned type)
    {
        // A material holds a light as one ESPT_LIGHT parameter. Its parts, such as the position,
        // are chosen when the light is bound, where bindCore accepts them as subtypes.
        if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES)
            return "Light parameter subtypes not allowed in materials, only in shaders.";
        if (detail::isAutomaticShaderParameterType(type))
            return "Can not add automatic parameters to materials.";
        if (type == ESPT_TEXTURE_BIAS)
            return "Can not add automatically bound parameters to materials.";
        return nullptr;
    }

    // Adds a node or finds the one of that name. With failIfExists false an existing node comes
    // back unchanged, and the type, value type and array size passed in have no effect on it. Null
    // is returned for a refused type, or for a duplicate when failIfExists is true.
    SParameterDef* addParameter(const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
                                    E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                    unsigned int arraySize, bool failIfExists)
    {
        if (const char* message = refusal(type)) {
            logError(message);
            return nullptr;
        }
        core::SScopedEnableProcessBufferHeapExcess excess;
        std::pair<ParameterMap::iterator, bool> added =
            Parameters.emplace(std::piecewise_construct, std::forward_as_tuple(name),
                               std::forward_as_tuple());
        SParameterDef& node = added.first->second;
        if (!added.second) {
            if (!failIfExists)
                return &node;
            const std::string text = std::string("Duplicate parameter name : ") +
                                     (name.c_str() ? name.c_str() : "");
            logError(text.c_str());
            return nullptr;
        }
        node.Def.Name = name;
        node.Def.Type = u16(type);
        node.Def.ValueType = u8(valueType);
        // Until a binding supplies the sub id of a shader parameter, 0xFF stands for none.
        // bindCore puts 0xFF back when the last use goes.
        node.Def.SubID = 0xFF;
        node.Def.ArraySize = arraySize;
        // A placeholder: offsets are given in finishRenderer, once the sizes of the parameters
        // before this one are known.
        node.Def.Offset = 0xFFFFFFFF;
        node.SemanticUnknown = type == ESPT_UNKNOWN;
        node.ValueTypeUnknown = valueType == ESPVT_UNKNOWN;
        node.ArraySizeUnknown = arraySize == 0xFFFFFFFF;
        if (Last)
            Last->Next = &node;
        else
            First = &node;
        Last = &node;
        return &node;
    }
};

namespace {

// Place of a shader parameter among the slots of its pass. The automatic parameters lead each
// stage and have no slot; the stages follow one another. With 5 parameters in stage 0, 2 of them
// automatic, and 1 automatic in stage 1, index 3 of stage 1 gives 3 - 1 = 2, plus 5 - 2 = 3, so
// slot 5. The index must not be below the stage's AutoCount.
u16 slotIndex(const IShader& shader, u16 index, E_SHADER_STAGE stage)
{
    u16 slot = u16(index - shader.getStage(stage).AutoCount);
    for (int s = 0; s < stage; ++s)
        slot = u16(slot + shader.getStage(E_SHADER_STAGE(s)).Count -
                   shader.getStage(E_SHADER_STAGE(s)).AutoCount);
    return slot;
}

} // namespace

// --- Registry --------------------------------------------------------------------------------

const char* const* getStringsInternal(E_MATERIAL_TYPE*)
{
    return MaterialTypeNames;
}

namespace detail {
namespace materialrenderermanager {

// Unlinks a built-in type from the renderer being removed, so that the next createMaterialRenderer
// for that type builds a new one instead of returning a dead id. Renderers without a built-in type
// have nothing to unlink.
void SProperties::onRemove(void* collection, unsigned short)
{
    if (BuiltInType >= EMT_COUNT)
        return;
    // The untyped pointer is first turned back into the collection and then into the manager, so
    // that the second cast can apply the offset of the base class.
    CMaterialRendererManager* manager = static_cast<CMaterialRendererManager*>(
        static_cast<CMaterialRendererManager::Collection*>(collection));
    manager->BuiltInIds[BuiltInType] = 0xFFFF;
}

} // namespace materialrenderermanager
} // namespace detail

CMaterialRendererManager::CMaterialRendererManager(IVideoDriver* driver) : Driver(driver)
{
    // 0xFFFF means that the type has not been built yet.
    for (u16& id : BuiltInIds)
        id = 0xFFFF;
}

CMaterialRendererManager::~CMaterialRendererManager()
{
    // A renderer still under construction is thrown away, together with the shader references its
    // passes hold.
    if (Creation)
        clearCreationState();
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        if (const intrusive_ptr<CMaterialRenderer>& renderer = get(it->second.ID))
            renderer->setVideoDriver(nullptr);
    // The driver gives up the technique map before the table is freed below. The comparison leaves
    // a map that belongs to another manager in place.
    if (Driver && Driver->getTechniqueRemapManager() == this)
        Driver->setTechniqueMap(nullptr, nullptr);
    freeTechniqueMapTable();
    MapNames.clear();
    GroupNames.clear();
}

u16 CMaterialRendererManager::createMaterialRenderer(E_MATERIAL_TYPE type)
{
    // The cast to unsigned turns a negative value into a large one, so one comparison covers both
    // ends of the range.
    if (unsigned(type) >= EMT_COUNT)
        return 0xFFFF;
    if (BuiltInIds[type] != 0xFFFF)
        return BuiltInIds[type];
    // Every missing built-in type is built in one pass over the default effects file. A type
    // whose effect the file lacks (or a file that cannot be read) gets a pink wire-frame
    // renderer under its own name, so every built-in id is set afterwards and each type is
    // removed and rebuilt on its own.
    collada::CColladaDatabase effects("./DefaultEffects.bdae",
                                      collada::CColladaDatabase::DefaultFactory);
    for (u16 t = 0; t < EMT_COUNT; ++t) {
        // Types that are still registered keep their renderer and id; the pass fills the gaps
        // alone.
        if (BuiltInIds[t] != 0xFFFF)
            continue;
        intrusive_ptr<CMaterialRenderer> renderer;
        if (effects.getEffect(MaterialTypeNames[t]))
            renderer = effects.constructEffect(Driver, MaterialTypeNames[t], nullptr);
        bool fallback = false;
        // The name is compared as well, since a renderer registered under another name is not the
        // one this type asks for. In that case the pink renderer takes its place.
        if (!renderer || std::strcmp(renderer->getName(), MaterialTypeNames[t]) != 0) {
            os::Printer::log("Effect could not be loaded, using pink wireframe.",
                             MaterialTypeNames[t], ELL_ERROR);
            renderer = createPinkWireFrameMaterialRenderer(MaterialTypeNames[t]);
            fallback = true;
        }
        // When even the pink renderer cannot be made, the id stays at 0xFFFF and the next request
        // for the type tries again.
        if (!renderer)
            continue;
        // An effect whose shader failed keeps its name, and its pass becomes a pink one (or is
        // left out when the driver has no pink shader): it stands in as well.
        if (renderer->getTechniqueCount() == 0 || renderer->getPassCount(0) == 0)
            fallback = true;
        for (u8 k = 0; k < renderer->getTechniqueCount() && !fallback; ++k)
            for (u8 p = 0; p < renderer->getPassCount(k); ++p) {
                const IShader* shader = renderer->getPass(k, p).Shader.get();
                if (shader && shader->getName() == PinkShaderName)
                    fallback = true;
            }
        // The link is kept on both sides: the id serves the lookup by type, and BuiltInType in the
        // properties lets onRemove clear that id again. Setting one without the other would leave
        // a stale id after a removal.
        BuiltInIds[t] = renderer->getID();
        getProperties(renderer->getID()).BuiltInType = t;
        getProperties(renderer->getID()).Fallback = fallback;
    }
    return BuiltInIds[type];
}

// Builds the type first when it is missing, so a first call can read the effects file. A type
// without a live renderer counts as a fallback too.
bool CMaterialRendererManager::isBuiltInFallback(E_MATERIAL_TYPE type)
{
    const u16 id = createMaterialRenderer(type);
    return id == 0xFFFF || !isLive(id) || getProperties(id).Fallback;
}

// Makes a new material on each call, unlike getMaterialInstance, which hands out one shared by its
// callers.
intrusive_ptr<CMaterial> CMaterialRendererManager::createMaterialInstance(E_MATERIAL_TYPE type)
{
    const u16 id = createMaterialRenderer(type);
    const intrusive_ptr<CMaterialRenderer>& renderer = get(id);
    if (!renderer)
        return intrusive_ptr<CMaterial>();
    return CMaterial::allocate(renderer, nullptr, 0);
}

intrusive_ptr<CMaterial> CMaterialRendererManager::getMaterialInstance(u16 rendererId, bool reset)
{
    if (rendererId == 0xFFFF || !isLive(rendererId))
        return intrusive_ptr<CMaterial>();
    // A reference into the properties, so the assignment further down stores the new instance
    // there. If the allocation yields nothing, the entry stays empty and the next call tries
    // again.
    intrusive_ptr<CMaterial>& shared = getProperties(rendererId).SharedInstance;
    if (shared) {
        // The instance is shared, so a reset shows to everyone who holds it.
        if (reset)
            shared->reset(nullptr);
        return shared;
    }
    shared = CMaterial::allocate(get(rendererId), nullptr, 0);
    return shared;
}

void CMaterialRendererManager::clearUnusedInstance(u16 rendererId)
{
    if (!isLive(rendererId))
        return;
    intrusive_ptr<CMaterial>& shared = getProperties(rendererId).SharedInstance;
    // The renderer's two references are those of the registry and of the instance itself, and the
    // instance's one is this entry. Any higher count means that somebody else uses one of them,
    // and the instance is kept.
    if (shared && get(rendererId)->ReferenceCounter == 2 && shared->ReferenceCounter == 1)
        shared.reset();
}

void CMaterialRendererManager::clearUnusedInstances()
{
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        clearUnusedInstance(it->second.ID);
}

// Lets go of the shared instances whatever their counts. A material held elsewhere lives on until
// its holder releases it, but the next getMaterialInstance allocates a new one.
void CMaterialRendererManager::releaseSharedInstances()
{
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        getProperties(it->second.ID).SharedInstance.reset();
}

void CMaterialRendererManager::removeAllBatchBaker()
{
    // The global table of batch bakers, the bakers cached on the shaders, then the driver's
    // current baker and batch material.
    BakerMap().clear();
    // Reaches the shaders through the passes of the registered renderers. Passes without a shader
    // are skipped.
    for (NameIterator it = idBegin(); it != idEnd(); ++it) {
        const intrusive_ptr<CMaterialRenderer>& renderer = get(it->second.ID);
        if (!renderer)
            continue;
        for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
            for (u8 p = 0; p < renderer->getTechnique(t).PassCount; ++p)
                if (const IShader* shader = renderer->getPass(t, p).Shader.get())
                    shader->removeBatchBaker();
    }
    if (Driver)
        Driver->resetBatchMaterial(intrusive_ptr<CMaterial>(), 0);
}

// --- Pink wire-frame fallback ----------------------------------------------------------------

intrusive_ptr<IShader> CMaterialRendererManager::createPinkWireFrameShader()
{
    IShaderManager* shaders = Driver ? Driver->getShaderManager() : nullptr;
    if (!shaders)
        return intrusive_ptr<IShader>();
    const u32 kind = u32(Driver->getDriverType());
    if (kind & 0x7)
        return intrusive_ptr<IShader>();
    // Looked up before anything is created, so repeated fallbacks share the shader registered
    // first.
    const u16 existing = shaders->getId(PinkShaderName);
    if (existing != 0xFFFF)
        return shaders->get(existing);
    if (kind & 0x18) {
        // The programmable GL kinds compile the pink programs held above; the manager hands
        // back the registered shader once it exists, so one pink shader serves every renderer.
        CGLSLShaderManager* glsl = dynamic_cast<CGLSLShaderManager*>(shaders);
        if (!glsl)
            return intrusive_ptr<IShader>();
        // The length leaves out the terminating zero of the array, so the compiler is given the
        // program text alone. The memory is a static array.
        io::CMemoryReadFile* vertex =
            new io::CMemoryReadFile(const_cast<char*>(PinkVertexSource),
                                    long(sizeof(PinkVertexSource) - 1), PinkVertexProgramName,
                                    false);
        io::CMemoryReadFile* fragment =
            new io::CMemoryReadFile(const_cast<char*>(PinkFragmentSource),
                                    long(sizeof(PinkFragmentSource) - 1),
                                    PinkFragmentProgramName, false);
        intrusive_ptr<IShader> shader(glsl->createShader(PinkShaderName, PinkVertexProgramName, "",
                                                         PinkFragmentProgramName, "", vertex,
                                                         fragment)
                                          .get());
        // Gives back the references that came with new; whoever still needs the files must hold
        // its own.
        vertex->drop();
        fragment->drop();
        return shader;
    }
    // Of the driver kinds that get this far, the null driver is the one that still has a pink
    // shader.
    if (kind != EDT_NULL)
        return intrusive_ptr<IShader>();
    CNullShaderManager* nullShaders = dynamic_cast<CNullShaderManager*>(shaders);
    return nullShaders ? nullShaders->createShader(PinkShaderName) : intrusive_ptr<IShader>();
}

// Adds a pink pass to the open technique, so the caller must have checked that one is open. Where
// the shader takes a diffuse colour in its vertex stage, a material parameter is added for it too.
// Its types are left unknown, and deduceAndBindLate takes them from the shader.
void CMaterialRendererManager::createPinkWireFrameRenderPass()
{
    intrusive_ptr<IShader> shader = createPinkWireFrameShader();
    if (!shader) {
        // Asking for a pink pass again would never end: the technique stays without it.
        if (!ReportedNoPinkShader)
            os::Printer::log("No pink wire-frame shader for this driver, pass left out",
                             ELL_WARNING);
        ReportedNoPinkShader = true;
        return;
    }
    if (!addPassInternal(shader, makePinkRenderState()))
        return;
    // A pink shader without this parameter, such as one with its colour written into the program,
    // needs no binding and is finished here.
    const u16 diffuse = shader->getParameterID(ESPT_DIFFUSE_COLOR, ESS_VERTEX, 0);
    if (diffuse == 0xFFFF)
        return;
    STemporaryID parameter = addParameterInternal(core::SSharedString("invalid pink stuff"),
                                                  ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF, true);
    if (!parameter)
        return;
    // The pass just added is the last pending one, so its index is the size less one. The binding
    // itself waits for endTechnique, because findSlots cannot find a pass before makeTechnique has
    // given it an address.
    Creation->PinkBinds.push_back(SPinkBind{
        const_cast<SParameterDef*>(static_cast<const SParameterDef*>(parameter)),
        u8(Creation->PendingPasses.size() - 1), diffuse});
}

STemporaryID CMaterialRendererManager::createPinkWireFrameTechnique(const char* techniqueName)
{
    if (!beginTechnique(techniqueName, true))
        return nullptr;
    createPinkWireFrameRenderPass();
    // Without a pink shader the technique keeps no pass, and is kept anyway: nothing is drawn.
    const bool keepEmpty = Creation->PendingPasses.empty();
    // endTechnique would discard a technique without passes, so the empty one is closed directly.
    // There are no pink bindings to apply in that case.
    if (keepEmpty)
        return makeTechnique(true);
    return endTechnique(false, 0);
}

intrusive_ptr<CMaterialRenderer>
CMaterialRendererManager::createPinkWireFrameMaterialRenderer(const char* rendererName)
{
    // The flag keeps endMaterialRenderer from answering an empty pink renderer with yet another
    // pink one, which would never end. A nested call finds the flag set and leaves it for the
    // outermost call to clear.
    const bool outer = !BuildingPinkRenderer;
    BuildingPinkRenderer = true;
    if (beginMaterialRenderer(rendererName, true))
        createPinkWireFrameTechnique("invalid");
    // Called even when the begin was refused: if the name was already registered, this returns the
    // id of the renderer that has it.
    const u16 id = endMaterialRenderer();
    if (outer)
        BuildingPinkRenderer = false;
    return get(id);
}

// --- Building: names, techniques, passes ------------------------------------------------------

bool CMaterialRendererManager::beginMaterialRenderer(const char* name, bool exactName)
{
    // Forgets an id left by an earlier begin, so that the matching end cannot return a renderer
    // from another sequence.
    ExistingId = 0xFFFF;
    if (Creation) {
        logError("Trying to create a newly material renderer while already creating one");
        return false;
    }
    std::string chosen;
    if (exactName) {
        const char* exact = name ? name : "MaterialRenderer";
        ExistingId = getId(exact);
        // With an exact name a registered renderer is reused. Nothing is built, and the remembered
        // id is what endMaterialRenderer will return. The result is false here, so the caller adds
        // no techniques.
        if (ExistingId != 0xFFFF) {
            os::Printer::log("Material renderer name exists already", exact, ELL_INFORMATION);
            return false;
        }
        chosen = exact;
    } else {
        core::SScopedEnableProcessBufferHeapExcess excess;
        core::SScopedProcessArray<char> buffer(
            static_cast<char*>(core::allocProcessBuffer(int(UniqueNameBufferSize))));
        if (!makeUniqueName(name ? name : "MaterialRenderer", buffer.get(),
                            [this](const char* n) { return getId(n) == 0xFFFF; })) {
            logError("Could not generate a unique material name");
            return false;
        }
        // Copied into a string because the buffer goes back at the end of this block, before the
        // creation state is allocated.
        chosen = buffer.get();
    }
    core::SScopedEnableProcessBufferHeapExcess excess;
    // Constructed in place in raw memory, so it cannot be deleted. clearCreationState calls the
    // destructor by hand and then releases the block.
    void* block = core::allocAlignedProcessBuffer(sizeof(SCreationState), alignof(SCreationState));
    Creation = new (block) SCreationState();
    Creation->RendererName = chosen;
    return true;
}

bool CMaterialRendererManager::beginTechnique(const char* name, bool exactName)
{
    if (!Creation) {
        logError("Trying to create a technique with no renderer in construction");
        return false;
    }
    // Techniques do not nest: the pending passes belong to the one that is open.
    if (Creation->CurrentTechniqueName.c_str()) {
        logError("Trying to create a technique while already creating one");
        return false;
    }
    if (Creation->Techniques.Count >= STechniqueList::MaxTechniques) {
        os::Printer::logf(ELOG_LEVEL(5),
                          "creating material renderer %s: can not add technique %s, maximum "
                          "number of techniques reached (%d)",
                          Creation->RendererName.c_str(), name ? name : "",
                          int(Creation->Techniques.Count));
        return false;
    }
    // A null name asks for the default name, whereas an empty one is refused.
    if (name && !*name) {
        logError("Empty technique name");
        return false;
    }
    if (exactName) {
        const char* exact = name ? name : "Technique";
        // Compares with the finished techniques of this renderer. Other renderers may use the same
        // technique name.
        if (getTechniqueID(exact)) {
            logError("Technique name exists already in material renderer under construction");
            return false;
        }
        Creation->CurrentTechniqueName = exact;
        return true;
    }
    core::SScopedEnableProcessBufferHeapExcess excess;
    core::SScopedProcessArray<char> buffer(
        static_cast<char*>(core::allocProcessBuffer(int(UniqueNameBufferSize))));
    if (!makeUniqueName(name ? name : "Technique", buffer.get(),
                        [this](const char* n) { return getTechniqueID(n) == nullptr; })) {
        logError("Could not generate a unique technique name within material renderer under "
                 "construction");
        return false;
    }
    Creation->CurrentTechniqueName = buffer.get();
    return true;
}

// Without a renderer under construction the answer is false and nothing is logged. The message is
// for the case where a renderer is begun but no technique is, and it may be null for a silent
// question.
bool CMaterialRendererManager::isCreatingTechnique(const char* message) const
{
    if (!Creation)
        return false;
    if (Creation->CurrentTechniqueName.c_str())
        return true;
    if (message)
        logError(message);
    return false;
}

STemporaryID CMaterialRendererManager::getTechniqueID(const char* name) const
{
    if (!Creation || !name)
        return nullptr;
    // Asks for the shared entry of the name without creating one. If there is none, no technique
    // can carry the name; otherwise equal names share one entry and comparing pointers is enough.
    const core::SSharedString::SData* entry = core::SSharedString::SData::get(name, false);
    if (!entry)
        return nullptr;
    for (u8 t = 0; t < Creation->Techniques.Count; ++t)
        if (Creation->Techniques.Entries[t].Name.data() == entry)
            return &Creation->Techniques.Entries[t];
    return nullptr;
}

bool CMaterialRendererManager::addRenderPass(const intrusive_ptr<const IShader>& shader,
                                             const detail::renderpass::SRenderState& passState,
                                             const detail::material::SRenderState&)
{
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    // A missing shader still adds a pass, the pink one, when the driver has a shader for it. The
    // result is false all the same, so false does not tell the caller that the technique is
    // unchanged.
    if (!shader) {
        createPinkWireFrameRenderPass();
        return false;
    }
    return addPassInternal(shader, passState);
}

bool CMaterialRendererManager::addRenderPass(unsigned short shaderId,
                                             const detail::renderpass::SRenderState& passState,
                                             const detail::material::SRenderState& materialState)
{
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    IShaderManager* shaders = Driver ? Driver->getShaderManager() : nullptr;
    intrusive_ptr<const IShader> shader;
    if (shaders)
        shader = shaders->get(shaderId);
    // The search goes on with a null shader after the message, so that the overload above puts the
    // pink pass in its place.
    if (!shader)
        logError("could not find shader");
    return addRenderPass(shader, passState, materialState);
}

bool CMaterialRendererManager::addRenderPass(const char* shaderName,
                                             const detail::renderpass::SRenderState& passState,
                                             const detail::material::SRenderState& materialState)
{
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    IShaderManager* shaders = Driver ? Driver->getShaderManager() : nullptr;
    // An unknown or null name travels on as 0xFFFF, which leaves the message and the pink pass to
    // the overload that takes an id.
    const u16 id = (shaders && shaderName) ? shaders->getId(shaderName) : 0xFFFF;
    return addRenderPass(id, passState, materialState);
}

bool CMaterialRendererManager::addPassInternal(const intrusive_ptr<const IShader>& shader,
                                               const detail::renderpass::SRenderState& passState)
{
    // The pass count of a finished technique is a u8, so 255 is the most it can hold.
    if (Creation->PendingPasses.size() >= 255) {
        logError("Adding a renderpass beyond 255 passes in one technique");
        return false;
    }
    core::SScopedEnableProcessBufferHeapExcess excess;
    const u16 n = getBindableParameterCount(shader.get());
    SPassSlots slots;
    // A shader without bindable parameters gets no array; its slots stay null with a count of
    // zero, and finishRenderer skips it.
    if (n) {
        void* block = core::allocAlignedProcessBuffer(n * sizeof(SBindingSlot));
        slots.Slots = static_cast<SBindingSlot*>(block);
        for (u16 i = 0; i < n; ++i)
            new (&slots.Slots[i]) SBindingSlot();
    }
    slots.Count = n;
    Creation->TotalBindingSlots += n;
    SRenderPass pass;
    pass.RenderState = passState;
    // The pass keeps a non-const pointer, and through it bindCore may later change the semantic of
    // a shader parameter.
    pass.Shader = const_cast<IShader*>(shader.get());
    pass.Dirty = 1;
    // The two lists grow together. The slots go in without a pass address, because this vector may
    // still move its elements.
    Creation->PendingPasses.push_back(pass);
    Creation->PendingSlots.push_back(slots);
    return true;
}

// --- Building: parameters and bindings --------------------------------------------------------

STemporaryID CMaterialRendererManager::addParameterInternal(const core::SSharedString& name,
                                                            E_SHADER_PARAMETER_TYPE type,
                                                            E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                                            unsigned int arraySize,
                                                            bool failIfExists)
{
    if (!Creation)
        return nullptr;
    // A sampler value goes with the texture semantic and with no other, and the reverse. A sampler
    // with ESPT_UNKNOWN is refused as well, while an unknown value type passes and is deduced
    // later.
    if (valueType != ESPVT_UNKNOWN &&
        detail::isSamplerValueType(valueType) != (type == ESPT_TEXTURE)) {
        logError("texture parameter type and value type mismatch");
        return nullptr;
    }
    return Creation->addParameter(name, type, valueType, arraySize, failIfExists);
}

STemporaryID CMaterialRendererManager::getParameterIDInternal(const core::SSharedString& name) const
{
    if (!Creation)
        return nullptr;
    SCreationState::ParameterMap::iterator it = Creation->Parameters.find(name);
    return it == Creation->Parameters.end() ? nullptr : &it->second;
}

const STechniqueEntry* CMaterialRendererManager::getTechnique(STemporaryID id) const
{
    // A technique id is the address of its entry, cast back without a check. A parameter id must
    // not be passed here, because both kinds have the same untyped form.
    return (Creation && id) ? static_cast<const STechniqueEntry*>(id) : nullptr;
}

const SShaderParameterDef* CMaterialRendererManager::getParameterDef(STemporaryID id) const
{
    return (Creation && id) ? &static_cast<const SParameterDef*>(id)->Def : nullptr;
}

CMaterialRendererManager::SPassSlots* CMaterialRendererManager::findSlots(const SRenderPass& pass)
{
    if (!Creation)
        return nullptr;
    // Passes are compared by address, so the argument has to be the pass inside the technique; a
    // copy of it finds nothing.
    for (u8 t = 0; t < Creation->Techniques.Count; ++t)
        for (u8 p = 0; p < Creation->Techniques.Entries[t].PassCount; ++p)
            if (Creation->TechniqueSlots[t][p].Pass == &pass)
                return &Creation->TechniqueSlots[t][p];
    for (SPassSlots& slots : Creation->PendingSlots)
        if (slots.Pass == &pass)
            return &slots;
    return nullptr;
}

bool CMaterialRendererManager::bindParameter(const SShaderParameterDef* definition,
                                             unsigned short globalId,
                                             E_SHADER_PARAMETER_TYPE type, SRenderPass& pass,
                                             unsigned short shaderParameter, E_SHADER_STAGE stage)
{
    SPassSlots* slots = findSlots(pass);
    if (!slots || !definition)
        return false;
    // A parameter definition of the renderer under construction is the first field of its node.
    void* node = nullptr;
    // Without a global id the definition must be one handed out by this construction, since the
    // cast reaches past it to the fields of its node. For a global parameter the node stays null
    // and bindCore does not touch it.
    if (globalId == 0xFFFF)
        node = reinterpret_cast<SParameterDef*>(const_cast<SShaderParameterDef*>(definition));
    return bindCore(definition, node, globalId, type, pass, *slots, shaderParameter, stage);
}

// The one place where slots are written; the other binding methods end up here. All checks come
// before the slot is changed, so a refused binding leaves the earlier one in force.
bool CMaterialRendererManager::bindCore(const SShaderParameterDef* definition,
                                        void* materialDefinition, unsigned short globalId,
                                        E_SHADER_PARAMETER_TYPE type, SRenderPass& pass,
                                        SPassSlots& slots, unsigned short i, E_SHADER_STAGE s)
{
    const IShader* shader = pass.Shader.get();
    // Valid indices run from AutoCount up to Count. An automatic parameter has no slot, and
    // slotIndex would compute a wrong one for it.
    if (!shader || i >= shader->getStage(s).Count || i < shader->getStage(s).AutoCount) {
        logError("invalid shader parameter id");
        return false;
    }
    SShaderParameterDef& sp = shader->getStage(s).Parameters[i];
    const unsigned defType = definition->Type;
    if (sp.Type == ESPT_TEXTURE && defType != ESPT_TEXTURE && defType != ESPT_UNKNOWN) {
        logError("texture parameter type mismatch");
        return false;
    }
    // A whole light may feed any of its parts, so a definition of type ESPT_LIGHT can be bound as,
    // say, ESPT_LIGHT_POSITION. In other cases the type asked for has to be that of the
    // definition.
    const bool lightSubtype = defType == ESPT_LIGHT && type >= ESPT_LIGHT_POSITION &&
                              type <= ESPT_LIGHT_CONE_ANGLES && sp.Type != ESPT_TEXTURE;
    if (unsigned(type) != defType && !lightSubtype) {
        logError("invalid subtype");
        return false;
    }
    // The second half covers a definition that is still unknown: it would otherwise take on the
    // type of an automatic parameter when the types are deduced.
    if (isAutomaticOrBias(type) || (defType == ESPT_UNKNOWN && isAutomaticOrBias(sp.Type))) {
        logError("parameter type is not bindable");
        return false;
    }
    if (type != ESPT_UNKNOWN && unsigned(type) != sp.Type) {
        // A semantic that merely matches the guess from the parameter's name can be replaced. One
        // that differs from the guess was set on purpose, and the binding is refused. The
        // replacement is written to the shader itself, so it shows in every pass that uses this
        // shader.
        if (sp.Type != unsigned(guessShaderParameterType(sp.Name.c_str()))) {
            logError("subtype mismatch with shader parameter type");
            return false;
        }
        sp.Type = u16(type); // a guessed semantic yields to the one asked for
    }
    if (definition->ValueType != ESPVT_UNKNOWN) {
        const bool lightValue = detail::isLightShaderParameterType(sp.Type) &&
                                definition->ValueType == ESPVT_LIGHT;
        // The row is chosen by the shader's value type and the bit by the definition's: a
        // definition of value type 3 needs bit 8 set in the row. The range test comes first to
        // keep the index inside the table. Lights are accepted separately above, since a light is
        // no plain value to convert.
        const bool convertible = sp.ValueType < ESPVT_COUNT &&
                                 (Inspection::Convertions[sp.ValueType] &
                                  (1u << definition->ValueType)) != 0;
        if (!lightValue && !convertible) {
            logError("parameter value type mismatch");
            return false;
        }
    }
    // 0xFFFFFFFF is a size still to be deduced and fits any shader parameter.
    if (definition->ArraySize != 0xFFFFFFFF && definition->ArraySize != sp.ArraySize) {
        logError("parameter array size mismatch");
        return false;
    }
    SBindingSlot& slot = slots.Slots[slotIndex(*shader, i, s)];
    // A slot that is bound again first gives up its old definition. If the new one is the same
    // node with a single use, the count goes from 1 to 0 and back to 1, and the sub id is cleared
    // and then set again below.
    if (!slot.Global && slot.Definition) {
        if (--slot.Definition->UseCount == 0)
            slot.Definition->Def.SubID = 0xFF;
    }
    if (globalId != 0xFFFF) {
        slot.Global = 1;
        slot.Definition = nullptr;
        slot.GlobalId = globalId;
    } else {
        SParameterDef* node = static_cast<SParameterDef*>(materialDefinition);
        slot.Global = 0;
        slot.Definition = node;
        slot.GlobalId = 0xFFFF;
        ++node->UseCount;
        // With several uses the sub id is that of the parameter bound last.
        node->Def.SubID = sp.SubID;
    }
    return true;
}

bool CMaterialRendererManager::bindParameter(STemporaryID parameter,
                                             E_SHADER_PARAMETER_TYPE type, STemporaryID technique,
                                             unsigned char pass, unsigned short shaderParameter,
                                             E_SHADER_STAGE stage)
{
    if (!Creation || !parameter || !technique)
        return false;
    const STechniqueEntry* entry = static_cast<const STechniqueEntry*>(technique);
    if (pass >= entry->PassCount) {
        logError("invalid pass");
        return false;
    }
    // The position of the entry gives the index into the parallel slot table, so the id has to
    // come from the renderer now under construction.
    const u8 t = u8(entry - Creation->Techniques.Entries);
    SParameterDef* node =
        const_cast<SParameterDef*>(static_cast<const SParameterDef*>(parameter));
    return bindCore(&node->Def, node, 0xFFFF, type, entry->Passes[pass],
                    Creation->TechniqueSlots[t][pass], shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalOnPass(unsigned short globalId,
                                                E_SHADER_PARAMETER_TYPE type, SRenderPass& pass,
                                                unsigned short shaderParameter,
                                                E_SHADER_STAGE stage)
{
    CGlobalMaterialParameterManager* globals =
        Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    const SShaderParameterDef* def = globals ? globals->getParameterDef(globalId) : nullptr;
    SPassSlots* slots = findSlots(pass);
    if (!def || !slots) {
        logError("invalid global parameter");
        return false;
    }
    // No node is passed: bindCore needs one for material parameters alone, which it tells by a
    // global id of 0xFFFF.
    return bindCore(def, nullptr, globalId, type, pass, *slots, shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(unsigned short globalId,
                                                   E_SHADER_PARAMETER_TYPE type,
                                                   STemporaryID technique, unsigned char pass,
                                                   unsigned short shaderParameter,
                                                   E_SHADER_STAGE stage)
{
    CGlobalMaterialParameterManager* globals =
        Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    if (!globals || !globals->getParameterDef(globalId)) {
        logError("invalid global parameter");
        return false;
    }
    if (!Creation || !technique) {
        logError("invalid technique");
        return false;
    }
    const STechniqueEntry* entry = static_cast<const STechniqueEntry*>(technique);
    if (pass >= entry->PassCount) {
        logError("invalid pass");
        return false;
    }
    if (!entry->Passes[pass].Shader) {
        logError("no shader in render pass");
        return false;
    }
    return bindGlobalOnPass(globalId, type, entry->Passes[pass], shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(unsigned short globalId,
                                                   STemporaryID technique, unsigned char pass,
                                                   unsigned short shaderParameter,
                                                   E_SHADER_STAGE stage)
{
    CGlobalMaterialParameterManager* globals =
        Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    const SShaderParameterDef* def = globals ? globals->getParameterDef(globalId) : nullptr;
    if (!def) {
        logError("invalid global parameter");
        return false;
    }
    E_SHADER_PARAMETER_TYPE type = E_SHADER_PARAMETER_TYPE(def->Type);
    // A light cannot be bound under its own type to a shader parameter that wants one of its
    // parts. The type is therefore read from the shader parameter, which bindCore then accepts as
    // a subtype. Other globals are bound under the type of their definition.
    if (def->Type == ESPT_LIGHT) {
        if (!Creation || !technique) {
            logError("invalid technique");
            return false;
        }
        const STechniqueEntry* entry = static_cast<const STechniqueEntry*>(technique);
        const IShader* shader =
            pass < entry->PassCount ? entry->Passes[pass].Shader.get() : nullptr;
        if (!shader || shaderParameter >= shader->getStage(stage).Count) {
            logError("invalib global bind parameters");
            return false;
        }
        type = E_SHADER_PARAMETER_TYPE(shader->getStage(stage).Parameters[shaderParameter].Type);
    }
    return bindGlobalParameter(globalId, type, technique, pass, shaderParameter, stage);
}

// Finds a source for one shader parameter by its semantic: a material light or a dynamic one, the
// scene's ambient light, a fog value, or else a material parameter of the same name. Returns the
// number of material lights created so far, which the caller passes to the next call. A parameter
// that finds no source stays unbound.
unsigned short CMaterialRendererManager::autoAddAndBindParameter(SRenderPass& pass,
                                                                 unsigned short i,
                                                                 E_SHADER_STAGE s,
                                                                 unsigned short lightCounter,
                                                                 unsigned short materialLights)
{
    const IShader* shader = pass.Shader.get();
    if (!shader || i >= shader->getStage(s).Count)
        return lightCounter;
    const SShaderParameterDef& sp = shader->getStage(s).Parameters[i];
    const char* spName = sp.Name.c_str() ? sp.Name.c_str() : "";
    CGlobalMaterialParameterManager* globals =
        Driver ? Driver->getGlobalMaterialParameterManager() : nullptr;
    const E_SHADER_PARAMETER_TYPE type = E_SHADER_PARAMETER_TYPE(sp.Type);

    if (detail::isLightShaderParameterType(type)) {
        // The first materialLights lights become material parameters, later ones use the driver's
        // dynamic lights. The late call passes 0 for both numbers and so gets dynamic lights
        // throughout.
        if (lightCounter >= materialLights) {
            const u16 maxLights = Driver ? Driver->getMaxDynamicLightCount() : 0;
            if (maxLights == 0) {
                os::Printer::log(spName, "no dynamic light to bind, parameter left unbound",
                                 ELL_WARNING);
                return lightCounter;
            }
            // Position of the light counted from the lowest light of the shader. With two material
            // lights, sub id 5 and lowest id 1 give r = 4 and dynamic light 2. If the driver
            // allows two, that is cut to the last one, number 1.
            const u8 r = u8(sp.SubID - shader->getLowestLightSubID());
            u32 n;
            if (r < materialLights) {
                os::Printer::log(spName,
                                 "binding dynamic light with ID value less than IDs of lights in "
                                 "material instance",
                                 ELL_WARNING);
                n = 0;
            } else {
                n = r - materialLights;
                if (n >= maxLights) {
                    os::Printer::log(spName, "light ID exceeds max dynamic light count",
                                     ELL_WARNING);
                    n = maxLights - 1u;
                }
            }
            char name[64];
            std::snprintf(name, sizeof(name), "%s%u", IVideoDriver::DynamicLightParameterNamePrefix,
                          n);
            const u16 id = globals ? globals->getId(name) : 0xFFFF;
            bindGlobalOnPass(id, type, pass, i, s);
            return lightCounter;
        }
        // The parts of one light are meant to share a definition, so the name is that of the light
        // where one can be derived from the parameter's name. Otherwise the parameter's own name
        // serves.
        core::SSharedString lightName = getLightParameterName(spName);
        if (!lightName.c_str())
            lightName = sp.Name;
        STemporaryID def = getParameterIDInternal(lightName);
        if (!def) {
            // Counts new definitions: a further part of a light already added finds its node above
            // and leaves the count alone.
            ++lightCounter;
            def = addParameterInternal(lightName, ESPT_LIGHT, ESPVT_LIGHT, 0xFFFFFFFF, false);
        }
        if (def) {
            SParameterDef* node =
                const_cast<SParameterDef*>(static_cast<const SParameterDef*>(def));
            if (SPassSlots* slots = findSlots(pass))
                bindCore(&node->Def, node, 0xFFFF, type, pass, *slots, i, s);
        }
        return lightCounter;
    }
    if (type == ESPT_SCENE_AMBIENT_LIGHT) {
        const u16 id = Driver ? Driver->getSceneAmbientLightID() : 0xFFFF;
        const SShaderParameterDef* def = globals ? globals->getParameterDef(id) : nullptr;
        // The type comes from the global definition because bindCore refuses a type that differs
        // from it. The shader's type is the substitute when there is no definition.
        bindGlobalOnPass(id, def ? E_SHADER_PARAMETER_TYPE(def->Type) : type, pass, i, s);
        return lightCounter;
    }
    if (type == ESPT_FOG_COLOR || type == ESPT_FOG_DENSITY || type == ESPT_FOG_START_END) {
        if (sp.SubID > 3) {
            os::Printer::log(spName, "fog index beyond the driver's four fogs, parameter left "
                                     "unbound",
                             ELL_WARNING);
            return lightCounter;
        }
        const u16 colour = Driver ? Driver->getFogColorID(sp.SubID) : 0xFFFF;
        // The three values of a fog have consecutive ids: colour at 40 means density at 41 and
        // start and end at 42. A missing fog must stay 0xFFFF, since adding 1 would wrap to 0,
        // which is another id.
        const u16 id = colour == 0xFFFF
                           ? 0xFFFF
                           : u16(colour + (type == ESPT_FOG_DENSITY ? 1 : 0) +
                                 (type == ESPT_FOG_START_END ? 2 : 0));
        const SShaderParameterDef* def = globals ? globals->getParameterDef(id) : nullptr;
        bindGlobalOnPass(id, def ? E_SHADER_PARAMETER_TYPE(def->Type) : type, pass, i, s);
        return lightCounter;
    }
    // Left unbound without a message, and deduceAndBindLate is silent about it as well.
    if (type == ESPT_CLIP_PLANE)
        return lightCounter;
    // Anything else becomes a material parameter under the shader's own name. An existing one of
    // that name is reused, so the same name in several passes or stages leads to one value in the
    // material. New ones start unknown and get their types at the end.
    STemporaryID def =
        addParameterInternal(sp.Name, ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF, false);
    if (def) {
        SParameterDef* node =
            const_cast<SParameterDef*>(static_cast<const SParameterDef*>(def));
        if (SPassSlots* slots = findSlots(pass))
            bindCore(&node->Def, node, 0xFFFF, E_SHADER_PARAMETER_TYPE(node->Def.Type), pass,
                     *slots, i, s);
    }
    return lightCounter;
}

// --- Building: ending techniques and renderers ------------------------------------------------

STemporaryID CMaterialRendererManager::makeTechnique(bool keepEmpty)
{
    if (!Creation->CurrentTechniqueName.c_str()) {
        logError("Ending an inexisting technique definition");
        return nullptr;
    }
    const std::size_t count = Creation->PendingPasses.size();
    if (count == 0 && !keepEmpty) {
        Creation->CurrentTechniqueName = core::SSharedString();
        return nullptr;
    }
    core::SScopedEnableProcessBufferHeapExcess excess;
    const u8 t = Creation->Techniques.Count;
    // Asks for at least one element, so that an empty technique still has a valid block that can
    // be released like the others.
    SRenderPass* passes = static_cast<SRenderPass*>(
        core::allocAlignedProcessBuffer((count ? count : 1) * sizeof(SRenderPass),
                                        alignof(SRenderPass)));
    SPassSlots* slots = static_cast<SPassSlots*>(
        core::allocAlignedProcessBuffer((count ? count : 1) * sizeof(SPassSlots)));
    for (std::size_t p = 0; p < count; ++p) {
        new (&passes[p]) SRenderPass(Creation->PendingPasses[p]);
        slots[p] = Creation->PendingSlots[p];
        // The passes have reached their final place, and from here on findSlots can match them by
        // address.
        slots[p].Pass = &passes[p];
    }
    // The slot arrays now belong to the technique. Left in the pending list, they would be
    // released twice by clearCreationState.
    Creation->PendingPasses.clear();
    Creation->PendingSlots.clear();
    STechniqueEntry& entry = Creation->Techniques.Entries[t];
    entry.Name = Creation->CurrentTechniqueName;
    entry.PassCount = u8(count);
    entry.Passes = passes;
    Creation->TechniqueSlots[t] = slots;
    Creation->Techniques.Count = u8(t + 1);
    Creation->CurrentTechniqueName = core::SSharedString();
    return &entry;
}

STemporaryID CMaterialRendererManager::endTechnique(bool autoBind, unsigned short materialLights)
{
    if (!isCreatingTechnique("Ending a technique when none is begun"))
        return nullptr;
    STemporaryID handle = makeTechnique(false);
    if (!handle) {
        Creation->PinkBinds.clear();
        return nullptr;
    }
    const STechniqueEntry* entry = static_cast<const STechniqueEntry*>(handle);
    if (autoBind) {
        // One count runs through all passes and stages of the technique, so the material lights
        // are the first ones met in that order and not the first of each pass.
        u16 lightCounter = 0;
        for (u8 p = 0; p < entry->PassCount; ++p) {
            SRenderPass& pass = entry->Passes[p];
            if (!pass.Shader)
                continue;
            for (int s = 0; s < ESS_COUNT; ++s) {
                const IShader::SStage& stage = pass.Shader->getStage(E_SHADER_STAGE(s));
                for (u16 i = stage.AutoCount; i < stage.Count; ++i) {
                    if (isAutomaticOrBias(stage.Parameters[i].Type))
                        continue;
                    lightCounter = autoAddAndBindParameter(pass, i, E_SHADER_STAGE(s),
                                                           lightCounter, materialLights);
                }
            }
        }
    }
    // Comes after the automatic binding and therefore wins: bindCore takes the slot away from the
    // parameter bound before. If that was its only use, finishRenderer leaves it out.
    for (const SPinkBind& bind : Creation->PinkBinds) {
        if (!bind.Parameter || bind.Pass >= entry->PassCount)
            continue;
        SRenderPass& pass = entry->Passes[bind.Pass];
        if (SPassSlots* slots = findSlots(pass))
            bindCore(&bind.Parameter->Def, bind.Parameter, 0xFFFF,
                     E_SHADER_PARAMETER_TYPE(bind.Parameter->Def.Type), pass, *slots,
                     bind.ShaderParameter, ESS_VERTEX);
    }
    Creation->PinkBinds.clear();
    return handle;
}

// The last step before the layout: binds what is still unbound and fills in what the callers left
// unknown. It goes through the uses in technique, pass, stage and index order. The first use
// decides; a later one that differs gets a warning and changes nothing.
void CMaterialRendererManager::deduceAndBindLate()
{
    for (u8 t = 0; t < Creation->Techniques.Count; ++t) {
        const STechniqueEntry& entry = Creation->Techniques.Entries[t];
        for (u8 p = 0; p < entry.PassCount; ++p) {
            SRenderPass& pass = entry.Passes[p];
            SPassSlots& slots = Creation->TechniqueSlots[t][p];
            const IShader* shader = pass.Shader.get();
            if (!shader)
                continue;
            for (int s = 0; s < ESS_COUNT; ++s) {
                const IShader::SStage& stage = shader->getStage(E_SHADER_STAGE(s));
                for (u16 i = stage.AutoCount; i < stage.Count; ++i) {
                    const SShaderParameterDef& sp = stage.Parameters[i];
                    // Kept as a reference on purpose: the automatic binding below writes into this
                    // same slot, which is then tested again.
                    SBindingSlot& slot = slots.Slots[slotIndex(*shader, i, E_SHADER_STAGE(s))];
                    // A bias gets its id in finishRenderer, and a global parameter has a complete
                    // definition of its own.
                    if (sp.Type == ESPT_TEXTURE_BIAS || slot.Global)
                        continue;
                    if (!slot.Definition) {
                        if (!(sp.Type >= ESPT_LIGHT && sp.Type <= ESPT_CLIP_PLANE)) {
                            const std::string text =
                                std::string("unbound parameter ") +
                                (sp.Name.c_str() ? sp.Name.c_str() : "") + " for shader " +
                                shader->getName().c_str();
                            os::Printer::log(text.c_str(), ELL_WARNING);
                        }
                        autoAddAndBindParameter(pass, i, E_SHADER_STAGE(s), 0, 0);
                        if (slot.Global || !slot.Definition)
                            continue;
                    }
                    SParameterDef& node = *slot.Definition;
                    if (node.SemanticUnknown) {
                        if (node.Def.Type == ESPT_UNKNOWN)
                            node.Def.Type = sp.Type;
                        else if (node.Def.Type != sp.Type)
                            os::Printer::log("parameter type deduction ambiguous", ELL_WARNING);
                    }
                    // A light keeps the light value type although the shader parameter it feeds
                    // may be a vector or a number. Other definitions take the value type of their
                    // first use.
                    if (node.ValueTypeUnknown) {
                        if (node.Def.Type == ESPT_LIGHT)
                            node.Def.ValueType = ESPVT_LIGHT;
                        else if (node.Def.ValueType == ESPVT_UNKNOWN)
                            node.Def.ValueType = sp.ValueType;
                        else if (node.Def.ValueType != sp.ValueType)
                            os::Printer::log("parameter value type deduction ambiguous",
                                             ELL_WARNING);
                    }
                    // If the first use has size 4 and a later one 8, the size stays 4 and the
                    // warning is logged.
                    if (node.ArraySizeUnknown) {
                        if (node.Def.ArraySize == 0xFFFFFFFF)
                            node.Def.ArraySize = sp.ArraySize;
                        else if (node.Def.ArraySize != sp.ArraySize)
                            os::Printer::logf(ELL_WARNING,
                                              "finalizing renderer %s: parameter %s array size "
                                              "deduction ambiguous",
                                              Creation->RendererName.c_str(),
                                              node.Def.Name.c_str() ? node.Def.Name.c_str() : "");
                    }
                }
            }
        }
    }
}

namespace {

// Key that pairs a texture with its bias: same technique, same pass, same sub id. The stage is
// left out, so the two may be in different stages.
struct SPassIdentifier
{
    u8 Technique, Pass, SubId, Zero;
    bool operator<(const SPassIdentifier& o) const
    {
        // Compares field by field, as the map needs a strict order in which two keys are equal
        // only when all fields are.
        if (Technique != o.Technique)
            return Technique < o.Technique;
        if (Pass != o.Pass)
            return Pass < o.Pass;
        if (SubId != o.SubId)
            return SubId < o.SubId;
        return Zero < o.Zero;
    }
};

} // namespace

namespace {

// Types whose values are held as pointers (matrices, textures, lights).
bool isReferenceValueType(unsigned valueType)
{
    return valueType == ESPVT_FLOAT4X4 || detail::isSamplerValueType(valueType) ||
           valueType == ESPVT_LIGHT;
}

} // namespace

// Numbers and places the used definitions, flattens the slots into one table of ids, allocates the
// renderer and registers it. The numbering has to come first because the table stores the final
// indices. The creation state is gone afterwards, whether or not the allocation succeeded.
u16 CMaterialRendererManager::finishRenderer()
{
    // Numbering: used definitions in insertion order, values packed without gaps.
    std::vector<const SShaderParameterDef*> used;
    u32 blockSize = 0;
    for (SParameterDef* node = Creation->First; node; node = node->Next) {
        if (node->UseCount == 0)
            continue;
        if (node->Def.ValueType >= ESPVT_COUNT || node->Def.ArraySize == 0xFFFFFFFF) {
            // Nothing told its layout: it takes no room and no value can be set.
            node->Def.ValueType = ESPVT_UNKNOWN == node->Def.ValueType ? u8(ESPVT_UBYTE)
                                                                      : node->Def.ValueType;
            node->Def.ArraySize = node->Def.ArraySize == 0xFFFFFFFF ? 0 : node->Def.ArraySize;
        }
        node->FinalIndex = u16(used.size());
        // Values held as pointers sit at pointer-aligned places (a float before one would
        // leave it misaligned on a 64-bit host); everything else is packed without gaps.
        if (isReferenceValueType(node->Def.ValueType))
            blockSize = (blockSize + u32(alignof(void*)) - 1) & ~(u32(alignof(void*)) - 1);
        // The rounding above turns a block size of 4 into 8 with 8-byte pointers, while 8 stays 8.
        // Each definition then starts at the current size and adds its element size times its
        // array size.
        node->Def.Offset = blockSize;
        blockSize += node->Def.ArraySize * Inspection::ValueTypeSize[node->Def.ValueType];
        used.push_back(&node->Def);
    }

    // Flattening: technique, pass, stage, index. 0xFFFF marks a shader parameter left unbound.
    std::vector<u16> table(Creation->TotalBindingSlots ? Creation->TotalBindingSlots : 1, 0xFFFF);
    std::map<SPassIdentifier, u16> textures;
    std::vector<std::pair<SPassIdentifier, u32>> biases;
    // Advances over the slots in the order in which slotIndex lays them out, so the ids of one
    // pass are contiguous and the passes follow one another.
    u32 position = 0;
    for (u8 t = 0; t < Creation->Techniques.Count; ++t) {
        const STechniqueEntry& entry = Creation->Techniques.Entries[t];
        for (u8 p = 0; p < entry.PassCount; ++p) {
            SRenderPass& pass = entry.Passes[p];
            SPassSlots& slots = Creation->TechniqueSlots[t][p];
            pass.ParameterIds = nullptr;
            if (!pass.Shader || slots.Count == 0)
                continue;
            // Points into the local table, which lives until this method returns. allocate copies
            // the ids, and the temporary passes are destroyed before the table goes.
            pass.ParameterIds = &table[position];
            for (int s = 0; s < ESS_COUNT; ++s) {
                const IShader::SStage& stage = pass.Shader->getStage(E_SHADER_STAGE(s));
                for (u16 i = stage.AutoCount; i < stage.Count; ++i, ++position) {
                    const SBindingSlot& slot =
                        slots.Slots[slotIndex(*pass.Shader, i, E_SHADER_STAGE(s))];
                    // The high bit tells the two kinds apart: global 5 is stored as 0x8005,
                    // material parameter 5 as 5. An unbound slot leaves the 0xFFFF the table was
                    // filled with.
                    if (slot.Global)
                        table[position] = u16(slot.GlobalId | 0x8000);
                    else if (slot.Definition)
                        table[position] = slot.Definition->FinalIndex;
                    const SPassIdentifier key = {t, p, stage.Parameters[i].SubID, 0};
                    if (stage.Parameters[i].Type == ESPT_TEXTURE)
                        textures[key] = table[position];
                    else if (stage.Parameters[i].Type == ESPT_TEXTURE_BIAS)
                        biases.push_back(std::make_pair(key, position));
                }
            }
        }
    }
    // Done after the walk, because a bias may come before its texture. It gets the texture's id
    // and so follows whatever feeds that texture; without a matching texture it stays unbound.
    for (const std::pair<SPassIdentifier, u32>& bias : biases) {
        std::map<SPassIdentifier, u16>::const_iterator it = textures.find(bias.first);
        table[bias.second] = it == textures.end() ? 0xFFFF : it->second;
    }

    intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::allocate(
        Driver, getNextId(), Creation->RendererName.c_str(), Creation->Techniques,
        u16(used.size()), used.data(), blockSize, u16(Creation->TotalBindingSlots), table.data());
    // Has to wait until allocate has copied the names, passes and definitions, since the used list
    // points into the nodes destroyed here.
    clearCreationState();
    if (!renderer)
        return 0xFFFF;
    const u16 id = insert(renderer->getName(), renderer, false);
    const u16 pink = renderer->getParameterID("invalid pink stuff", 0);
    // Present when a pink shader took a colour parameter. The value matches the pink of the
    // built-in program: 0.8 times 255 is 204, and 0.3 and 0.5 give 76.5 and 127.5, cut to 76 and
    // 127.
    if (pink != 0xFFFF)
        renderer->setParameterCvt(pink, 0u, SColor(204, 76, 127, 255));
    return id;
}

u16 CMaterialRendererManager::endMaterialRenderer()
{
    // The begin found the name registered, and that renderer is the result. The id is used once,
    // and if the renderer has been removed in the meantime the method goes on as if nothing had
    // been found.
    if (ExistingId != 0xFFFF) {
        const u16 id = ExistingId;
        ExistingId = 0xFFFF;
        if (isLive(id))
            return id;
    }
    if (!Creation)
        return 0xFFFF;
    // A renderer without a finished technique gets a pink one, so that materials made from it have
    // something to draw where the driver has a pink shader.
    if (Creation->Techniques.Count == 0)
        createPinkWireFrameTechnique("**invalid**");
    core::SScopedEnableProcessBufferHeapExcess excess;
    deduceAndBindLate();
    // Copied because finishRenderer destroys the creation state, and the name is needed again for
    // the replacement.
    const std::string name = Creation->RendererName;
    const u16 id = finishRenderer();
    const intrusive_ptr<CMaterialRenderer>& renderer = get(id);
    if (renderer && renderer->getTechniqueCount() == 0 && !BuildingPinkRenderer) {
        os::Printer::logf(ELL_ERROR, "MaterialRenderer is not valid, using pink wireframe.");
        // The unusable renderer is removed before the pink one is built. Otherwise the exact name
        // would be found in the registry and the old renderer returned again. The reference
        // obtained above points into the registry and must not be used after the removal.
        clearUnusedInstance(id);
        Collection::remove(id, true);
        intrusive_ptr<CMaterialRenderer> pink = createPinkWireFrameMaterialRenderer(name.c_str());
        return pink ? pink->getID() : 0xFFFF;
    }
    return id;
}

// Frees the construction, finished or not. Objects built in place need their destructors called by
// hand before their memory is released. Does nothing when no construction is open.
void CMaterialRendererManager::clearCreationState()
{
    if (!Creation)
        return;
    for (u8 t = 0; t < Creation->Techniques.Count; ++t) {
        STechniqueEntry& entry = Creation->Techniques.Entries[t];
        for (u8 p = 0; p < entry.PassCount; ++p) {
            core::releaseAlignedProcessBuffer(Creation->TechniqueSlots[t][p].Slots);
            // Gives up the reference the pass holds on its shader. The slots need no such call, as
            // they hold plain pointers and numbers.
            entry.Passes[p].~SRenderPass();
        }
        core::releaseAlignedProcessBuffer(entry.Passes);
        core::releaseAlignedProcessBuffer(Creation->TechniqueSlots[t]);
        entry = STechniqueEntry();
    }
    // Slots of a technique that was begun but not ended. Its passes are members of a vector and go
    // with the creation state.
    for (SPassSlots& slots : Creation->PendingSlots)
        core::releaseAlignedProcessBuffer(slots.Slots);
    Creation->~SCreationState();
    core::releaseAlignedProcessBuffer(Creation);
    // Null is the sign that nothing is under construction, which lets beginMaterialRenderer start
    // again.
    Creation = nullptr;
}

} // namespace video
} // namespace vantry
