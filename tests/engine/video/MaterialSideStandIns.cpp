#include "MaterialSideStandIns.h"

#include "engine/core/ProcessBuffer.h"
#include "engine/core/vector2d.h"

#include <tuple>
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IImageLoader.h"
#include "engine/io/IFileSystem.h"

#include <new>

using namespace vantry;
using namespace vantry::video;

namespace standin {

namespace {

std::map<const CMaterialRenderer*, SRendererState>& renderers()
{
    static std::map<const CMaterialRenderer*, SRendererState> m;
    return m;
}

std::map<const CMaterial*, SMaterialState>& materials()
{
    static std::map<const CMaterial*, SMaterialState> m;
    return m;
}

class CStandInRenderer : public CMaterialRenderer
{
};

} // namespace

intrusive_ptr<CMaterialRenderer> makeRenderer(u8 passCount, IShader* shader, bool passDirty)
{
    CStandInRenderer* r = new CStandInRenderer();
    SRendererState& s = renderers()[r];
    s.PassCount = passCount;
    s.Shader = shader;
    s.PassDirty = passDirty;
    return intrusive_ptr<CMaterialRenderer>(r);
}

SRendererState& rendererState(const CMaterialRenderer* r) { return renderers().at(r); }
SMaterialState& materialState(const CMaterial* m) { return materials().at(m); }

int liveMaterials() { return int(materials().size()); }

int ClonesMade = 0;
int clonesMade() { return ClonesMade; }

int liveHeapClones()
{
    int n = 0;
    for (const auto& m : materials())
        n += m.second.HeapClone ? 1 : 0;
    return n;
}

} // namespace standin

namespace vantry {
namespace video {

// Renderers and materials ------------------------------------------------------------------

CMaterialRenderer::CMaterialRenderer() {}
u8 CMaterialRenderer::getTechniqueCount() const { return 1; }
u8 CMaterialRenderer::getPassCount(u8) const { return standin::rendererState(this).PassCount; }
IShader* CMaterialRenderer::getPassShader(u8, u8) const { return standin::rendererState(this).Shader; }
bool CMaterialRenderer::isPassDirty(u8, u8) const { return standin::rendererState(this).PassDirty; }
u16 CMaterialRenderer::getParameterID(u32, u16) const { return 0xFFFF; }
s32 CMaterialRenderer::getReferenceCount() const { return standin::rendererState(this).References; }

void intrusive_ptr_add_ref(const CMaterialRenderer* r) { ++standin::rendererState(r).References; }

void intrusive_ptr_release(const CMaterialRenderer* r)
{
    if (--standin::rendererState(r).References != 0)
        return;
    standin::renderers().erase(r);
    delete static_cast<const standin::CStandInRenderer*>(r);
}

CMaterial::CMaterial() {}

CMaterial::~CMaterial() { standin::materials().erase(this); }

intrusive_ptr<CMaterial> CMaterial::allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                             const char*, unsigned char)
{
    CMaterial* m = new CMaterial();
    standin::materials()[m].Renderer = renderer;
    return intrusive_ptr<CMaterial>(m);
}

const intrusive_ptr<CMaterialRenderer>& CMaterial::getMaterialRenderer() const
{
    return standin::materialState(this).Renderer;
}
u8 CMaterial::getTechnique() const { return standin::materialState(this).Technique; }
u8 CMaterial::getDirtyMask() const { return standin::materialState(this).DirtyMask; }
void CMaterial::setDirtyMask(u8 mask) { standin::materialState(this).DirtyMask = mask; }
u8 CMaterial::getHashDirtyMask() const { return standin::materialState(this).HashDirtyMask; }

void CMaterial::updateParametersHashCode(u8) const
{
    ++standin::materialState(this).HashUpdates;
}

CMaterial* CMaterial::cloneHeap(const char*) const
{
    void* memory = core::allocProcessBuffer(int(sizeof(CMaterial)));
    CMaterial* copy = new (memory) CMaterial();
    standin::SMaterialState s = standin::materialState(this);
    s.References = 0;
    s.HeapClone = true;
    ++standin::ClonesMade;
    standin::materials()[copy] = s;
    return copy;
}

template <class T>
bool CMaterial::setParameter(u16 id, u32, const T& value)
{
    standin::materialState(this).Textures[id] = value.get();
    return true;
}
template bool CMaterial::setParameter<intrusive_ptr<ITexture>>(u16, u32,
                                                               const intrusive_ptr<ITexture>&);

void intrusive_ptr_add_ref(const CMaterial* m) { ++standin::materialState(m).References; }

void intrusive_ptr_release(const CMaterial* m)
{
    if (--standin::materialState(m).References == 0)
        delete m;
}

// Texture object ----------------------------------------------------------------------------

s32 ResumeManagerCount = 1;

namespace {
const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle", nullptr};
} // namespace

const char* const* getStringsInternal(E_TEXTURE_TYPE*) { return TextureTypeNames; }

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : ResumeID(ResumeManagerCount++), Name(name), Width(s32(desc.Width)), Height(s32(desc.Height)),
      Depth(desc.Type == ETT_3D ? desc.Depth : 1), Data(nullptr), LevelTable(nullptr),
      Driver(driver), Desc((desc.Type & 3) | ((desc.PixelFormat & 0x3F) << 4)), ID(0xFFFF),
      MipmapLevelCount(1), StateFlags(desc.IsRenderTarget ? ESF_IS_RENDER_TARGET : 0),
      DirtyFlags(0x1FFD), MapState(0), MapTarget(0), Anisotropy(1.f), LODBias(0.f), MinLOD(0.f),
      MaxLOD(0.f)
{
}

ITexture::~ITexture() {}

// Managers ----------------------------------------------------------------------------------

CTextureManager::CTextureManager(IVideoDriver* driver) : Driver(driver) {}
CTextureManager::~CTextureManager() { removeAll(false); }
void CTextureManager::clearDriverSpecificResources() {}
void CTextureManager::clearPlaceHolders() {}

void detail::materialrenderermanager::SProperties::onRemove(void*, unsigned short) {}
CMaterialRendererManager::CMaterialRendererManager(IVideoDriver* driver) : Driver(driver) {}
CMaterialRendererManager::~CMaterialRendererManager() {}
void CMaterialRendererManager::removeAllBatchBaker() {}
void CMaterialRendererManager::clearUnusedInstances() {}
u16 CMaterialRendererManager::createMaterialRenderer(E_MATERIAL_TYPE) { return 0; }

intrusive_ptr<CMaterial> CMaterialRendererManager::getMaterialInstance(u16, bool)
{
    // The forced texture commit's instance: one pass, no shader.
    return CMaterial::allocate(standin::makeRenderer(1, nullptr, false), "Force Commit Texture", 0);
}

namespace {

// Values of global parameters by (manager, id, element), one table per value type.
template <class T>
std::map<std::tuple<const void*, u16, u32>, T>& values()
{
    static std::map<std::tuple<const void*, u16, u32>, T> m;
    return m;
}

} // namespace

void detail::globalmaterialparametermanager::SPropeties::onRemove(void*, unsigned short) {}

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : Driver(driver)
{
}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager() { clearParameters(); }

unsigned short CGlobalMaterialParameterManager::addParameter(const char* name,
                                                             E_SHADER_PARAMETER_TYPE type,
                                                             E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                                             unsigned int arraySize,
                                                             unsigned char subId)
{
    const unsigned short existing = getId(name);
    if (existing != 0xFFFF)
        return existing;
    SShaderParameterDef def;
    def.Name = name;
    def.Type = u16(type);
    def.ValueType = u8(valueType);
    def.SubID = subId;
    def.ArraySize = arraySize;
    def.Offset = 0;
    const unsigned short id = getNextId();
    insert(def.Name.c_str(), def, false);
    return id;
}

void CGlobalMaterialParameterManager::grabInternal(unsigned short id) { ++getProperties(id).UseCount; }
void CGlobalMaterialParameterManager::dropInternal(unsigned short id) { --getProperties(id).UseCount; }

void CGlobalMaterialParameterManager::clearParameters()
{
    for (auto it = values<intrusive_ptr<CLight>>().begin();
         it != values<intrusive_ptr<CLight>>().end();) {
        if (std::get<0>(it->first) == this)
            it = values<intrusive_ptr<CLight>>().erase(it);
        else
            ++it;
    }
}

template <class T>
bool CGlobalMaterialParameterManager::setParameter(unsigned short id, u32 index, const T& value)
{
    values<T>()[std::make_tuple(static_cast<const void*>(this), id, index)] = value;
    return true;
}

template <class T>
bool CGlobalMaterialParameterManager::getParameter(unsigned short id, u32 index, T& value) const
{
    auto it = values<T>().find(std::make_tuple(static_cast<const void*>(this), id, index));
    if (it == values<T>().end())
        return false;
    value = it->second;
    return true;
}

template bool CGlobalMaterialParameterManager::setParameter<intrusive_ptr<CLight>>(
    unsigned short, u32, const intrusive_ptr<CLight>&);
template bool CGlobalMaterialParameterManager::setParameter<SColor>(unsigned short, u32,
                                                                    const SColor&);
template bool CGlobalMaterialParameterManager::setParameter<float>(unsigned short, u32,
                                                                   const float&);
template bool CGlobalMaterialParameterManager::setParameter<core::vector2d<float>>(
    unsigned short, u32, const core::vector2d<float>&);
template bool CGlobalMaterialParameterManager::getParameter<SColor>(unsigned short, u32,
                                                                    SColor&) const;
template bool CGlobalMaterialParameterManager::getParameter<float>(unsigned short, u32,
                                                                   float&) const;
template bool CGlobalMaterialParameterManager::getParameter<core::vector2d<float>>(
    unsigned short, u32, core::vector2d<float>&) const;

const void* CGlobalMaterialParameterManager::getParameterStorage(unsigned short id, u32 index) const
{
    return &values<intrusive_ptr<CLight>>()[std::make_tuple(static_cast<const void*>(this), id, index)];
}

// Lights ------------------------------------------------------------------------------------

CLight::CLight(STransformationSource** source)
{
    if (source) {
        Transformation.Attached = true;
        *source = &Transformation;
    } else {
        Transformation.Matrix = new core::CMatrix4<float>();
    }
}

CLight::~CLight()
{
    if (!Transformation.Attached)
        delete Transformation.Matrix;
}

intrusive_ptr<CLight> CLight::allocate(STransformationSource** source)
{
    return intrusive_ptr<CLight>(new CLight(source));
}

void intrusive_ptr_add_ref(const CLight* light) { ++light->ReferenceCounter; }

void intrusive_ptr_release(const CLight* light)
{
    if (--light->ReferenceCounter == 0)
        delete light;
}

} // namespace video
} // namespace vantry
