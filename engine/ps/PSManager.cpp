/*
 * Turns a run-time flag into one of two compile-time compositions for each particle record. The
 * two branches of a method name the same record and the same eight behaviour models and differ in
 * the render data alone, so a model replaced in one branch has to be replaced in the other too.
 */
#include "engine/ps/PSManager.h"

namespace vantry {
namespace ps {

IParticleSystem<SParticle>* PSManager::createClassicSystem(bool billboard)
{
    if (billboard)
        return createParticleSystem<SParticle, PGenerationModel, PSizeModel, PColorModel,
                                    PEmitterModel, PMotionModel, PForcesModel, PSpinModel,
                                    PLifeModel, PBillboardRenderData<SParticle>>();
    return createParticleSystem<SParticle, PGenerationModel, PSizeModel, PColorModel,
                                PEmitterModel, PMotionModel, PForcesModel, PSpinModel, PLifeModel,
                                PGenericRenderData<SParticle>>();
}

// PEmitterModel and PForcesModel also serve createClassicSystem, so a change to either template
// reaches both sets.
IParticleSystem<VNPSParticle>* PSManager::createVNPSSystem(bool billboard)
{
    if (billboard)
        return createParticleSystem<VNPSParticle, VNPSGenerationModel, VNPSSizeModel,
                                    VNPSColorModel, PEmitterModel, VNPSMotionModel, PForcesModel,
                                    VNPSSpinModel, VNPSLifeModel,
                                    PBillboardRenderData<VNPSParticle>>();
    return createParticleSystem<VNPSParticle, VNPSGenerationModel, VNPSSizeModel, VNPSColorModel,
                                PEmitterModel, VNPSMotionModel, PForcesModel, VNPSSpinModel,
                                VNPSLifeModel, PGenericRenderData<VNPSParticle>>();
}

} // namespace ps
} // namespace vantry
