// PSManager: builds particle systems as one object composed of nine models over one particle
// record (generation, size, colour, emitter, motion, forces, spin, life, render data). The
// owner configures the result by parameter name, calls init, then update once per frame, and
// deletes it through IParticleSystem. createClassicSystem and createVNPSSystem build the four
// compositions the engine uses (billboards or mesh particles). Main thread only.
#pragma once

#include "engine/ps/PClassicModels.h"
#include "engine/ps/PEmitterForcesModels.h"
#include "engine/ps/PRenderData.h"
#include "engine/ps/PVNPSModels.h"

namespace vantry {
namespace ps {

template <class T, template <class> class Generation, template <class> class Size,
          template <class> class Color, template <class> class Emitter,
          template <class> class Motion, template <class> class Forces,
          template <class> class Spin, template <class> class Life, class RenderData>
class PSComposition : public IParticleSystem<T>,
                      public Generation<T>,
                      public Size<T>,
                      public Color<T>,
                      public Emitter<T>,
                      public Motion<T>,
                      public Forces<T>,
                      public Spin<T>,
                      public Life<T>,
                      public RenderData
{
};

template <class T>
using PBillboardRenderData =
    PRenderDataBillboardModel<T, PSNullShaderParametersBaker, PSBillboardColorBaker<T>,
                              PSBillboardNormalBaker<T>, PSBillboardPositionBaker<T>,
                              PSBillboardTexCoordsBaker<T>>;
template <class T>
using PGenericRenderData =
    PRenderDataBillboardModel<T, PSNullShaderParametersBaker, PSNullColorBaker<T>,
                              PSGenericNormalBaker<T>, PSGenericPositionBaker<T>,
                              PSGenericTexCoordsBaker<T>>;

class PSManager
{
public:
    static PSManager& getInstance()
    {
        static PSManager manager;
        return manager;
    }

    // A new system of the composition; the caller owns it.
    template <class T, template <class> class Generation, template <class> class Size,
              template <class> class Color, template <class> class Emitter,
              template <class> class Motion, template <class> class Forces,
              template <class> class Spin, template <class> class Life, class RenderData>
    IParticleSystem<T>* createParticleSystem()
    {
        return new PSComposition<T, Generation, Size, Color, Emitter, Motion, Forces, Spin, Life,
                                 RenderData>();
    }

    // The classic set over SParticle, drawn as billboards or as copies of a mesh.
    IParticleSystem<SParticle>* createClassicSystem(bool billboard);
    // The newer set over VNPSParticle.
    IParticleSystem<VNPSParticle>* createVNPSSystem(bool billboard);

private:
    PSManager() {}
};

} // namespace ps
} // namespace vantry
