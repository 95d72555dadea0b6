// CFpsParticleSystemSceneNode: the game's own particle system. One emitter, an ordered list of
// affectors and a fixed-capacity particle array, simulated once per frame in onAnimate and
// drawn as camera-facing textured quads in one draw (see _Render.cpp). Built from one
// particle-system record of the effects file by the effect component: construct, attach, Init,
// Deserialize, make visible. Life, restart and start delay control the emission; Pause and the
// process-wide m_bInterrupt freeze it. A record with an unknown emitter or affector kind stops
// being read there: the node keeps the default box emitter and the affectors read so far, and
// Deserialize answers false. At most 16384 particles are drawn (16-bit indices).
// Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/rect.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "game/render/FpsParticleAffectors.h"
#include "game/render/FpsParticleEmitters.h"

#include <list>
#include <string>

class CMemoryStream;

class IFpsParticleSystemSceneNode : public vantry::scene::ISceneNode
{
public:
    using ISceneNode::ISceneNode;
    virtual IFpsParticleEmitter* getEmitter() const = 0;
    // Installs emitter (taking a reference) and re-sizes the particle array from it; null is
    // refused.
    virtual void setEmitter(IFpsParticleEmitter* emitter) = 0;
    virtual void addAffector(IFpsParticleAffector* affector) = 0;
    virtual void removeAffector(IFpsParticleAffector* affector) = 0;
    virtual void removeAllAffectors() = 0;
    virtual bool Deserialize(CMemoryStream& stream) = 0;
};

class CFpsParticleSystemSceneNode : public IFpsParticleSystemSceneNode
{
public:
    // Quads are added to the buffers in chunks of this many.
    static constexpr vantry::u32 QuadChunk = 64;
    // 16-bit indices reach 65536 vertices: 16384 quads.
    static constexpr vantry::u32 MaxQuads = 16384;
    // True freezes every particle system (the application sets it outside the in-game state).
    static bool m_bInterrupt;

    CFpsParticleSystemSceneNode(bool createDefaultEmitter, vantry::s32 id,
                                const vantry::core::vector3df& position,
                                const vantry::core::vector3df& rotationRadians,
                                const vantry::core::vector3df& scale);
    ~CFpsParticleSystemSceneNode() override;

    // The default material ("Unlit Textured Blend") and the quad buffers.
    void Init();
    // Reads one particle-system record; false when it could not be read whole (see above).
    bool Deserialize(CMemoryStream& stream) override;

    IFpsParticleEmitter* getEmitter() const override { return m_emitter; }
    void setEmitter(IFpsParticleEmitter* emitter) override;
    void addAffector(IFpsParticleAffector* affector) override;
    void removeAffector(IFpsParticleAffector* affector) override;
    void removeAllAffectors() override;
    const std::list<IFpsParticleAffector*>& getAffectors() const { return m_affectors; }

    // New emitters and affectors, one reference for the caller; not installed.
    CFpsParticleBoxEmitter* createBoxEmitter(const vantry::core::aabbox3df& box,
                                             const vantry::core::vector3df& direction,
                                             vantry::u32 speedVariation, vantry::u32 minPps,
                                             vantry::u32 maxPps, vantry::f32 width, vantry::f32 height,
                                             vantry::s32 sizeVariation, vantry::video::SColor minColour,
                                             vantry::video::SColor maxColour, vantry::u32 minLife,
                                             vantry::u32 maxLife, vantry::s32 angleXY, vantry::s32 angleYZ,
                                             vantry::s32 angleXZ, vantry::s32 rotMin, vantry::s32 rotMax) const;
    CFpsParticleAttractionAffector* createAttractionAffector(const vantry::core::vector3df& point,
                                                             vantry::f32 speed, bool attract, bool x,
                                                             bool y, bool z) const;
    CFpsParticleFadeOutAffector* createFadeOutParticleAffector(vantry::video::SColor target,
                                                               vantry::f32 start, vantry::f32 end) const;
    CFpsParticleGravityAffector* createGravityAffector(const vantry::core::vector3df& gravity,
                                                       vantry::f32 start, vantry::f32 end) const;
    CFpsParticleRotationAffector* createRotationAffector(const vantry::core::vector3df& minSpeed,
                                                         const vantry::core::vector3df& maxSpeed,
                                                         const vantry::core::vector3df& pivot,
                                                         vantry::f32 start, vantry::f32 end);
    CFpsParticleSizeAffector* createSizeAffector(vantry::f32 width, vantry::f32 height,
                                                 vantry::u32 variation, vantry::f32 start,
                                                 vantry::f32 end) const;
    CFpsParticleSpinAffector* createSpinAffector(vantry::s32 minSpin, vantry::s32 maxSpin,
                                                 vantry::f32 start, vantry::f32 end) const;
    // A new node under the scene's root with this one's times, flags, material, affectors and
    // emitter (copied from their values); particles, UV rectangle and transparency are not.
    vantry::scene::ISceneNode* clone() override;

    void Restart(bool clearParticles);
    bool IsEnded() const;
    void Pause(bool paused) { m_paused = paused; }
    void SetRandomLifeTime();

    void setParticlesAreGlobal(bool on) { m_particlesAreGlobal = on; }
    bool getParticlesAreGlobal() const { return m_particlesAreGlobal; }
    void setDirectionalRotation(bool on) { m_directionalRotation = on; }
    bool getDirectionalRotation() const { return m_directionalRotation; }
    void setProjectDirection(bool on) { m_projectDirection = on; }
    bool getProjectDirection() const { return m_projectDirection; }
    void setSysMinLifeTime(vantry::s32 t) { m_sysMinLifeTime = t; }
    void setSysMaxLifeTime(vantry::s32 t) { m_sysMaxLifeTime = t; }
    void setRestartTimeMin(vantry::s32 t) { m_restartTimeMin = t; }
    void setRestartTimeMax(vantry::s32 t) { m_restartTimeMax = t; }
    void setStartDelay(vantry::s32 t) { m_startDelay = t; }
    vantry::s32 getSysMinLifeTime() const { return m_sysMinLifeTime; }
    vantry::s32 getSysMaxLifeTime() const { return m_sysMaxLifeTime; }
    vantry::s32 getRestartTimeMin() const { return m_restartTimeMin; }
    vantry::s32 getRestartTimeMax() const { return m_restartTimeMax; }
    vantry::s32 getStartDelay() const { return m_startDelay; }
    const vantry::core::rect<vantry::f32>& GetUVMapping() const { return m_uvMapping; }
    void SetUVMapping(const vantry::core::rect<vantry::f32>& uv);
    void setTransparency(vantry::f32 t) { m_transparency = t; }
    void setBillboardType(int type) { m_billboardType = type; }
    void setMaterial(const vantry::intrusive_ptr<vantry::video::CMaterial>& m) { m_material = m; }
    const std::string& GetMaterialBDAEPath() const { return m_materialBDAEPath; }
    void SetMaterialBDAEPath(const std::string& path) { m_materialBDAEPath = path; }
    vantry::u32 getNumberOfParticles() const { return m_particles.size(); }
    CParticleArray& getParticles() { return m_particles; }
    vantry::u32 getBufferCapacity() const { return m_bufferCapacity; }
    const vantry::intrusive_ptr<vantry::video::CVertexStreams>& getVertexStreams() const
    {
        return m_vertexStreams;
    }
    const vantry::intrusive_ptr<vantry::video::IBuffer>& getIndexBuffer() const { return m_indexBuffer; }

    bool onRegisterSceneNode() override;
    void onAnimate(vantry::u32 timeMs) override;
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_boundingBox; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override
    {
        return m_material;
    }
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;

    // The simulation step of one frame at frame time now (ms).
    void doParticleSystem(vantry::u32 now);
    // Makes the buffers hold the live particles (and one more chunk when asked), rewriting the
    // texture coordinates of every quad when asked.
    void reallocateBuffers(bool addChunk, bool rewriteAll);
    // The screen position of point by m_viewProjection; false (out untouched) behind the camera.
    bool project3DTo2D(const vantry::core::vector3df& point, vantry::core::vector2d<vantry::f32>& out) const;

    vantry::core::CMatrix4<vantry::f32> m_viewProjection;
    vantry::s32 m_halfViewportWidth = 0;
    vantry::s32 m_halfViewportHeight = 0;

private:
    bool readMaterial(const std::string& materialName, const std::string& modelPath);
    void readTexture(const std::string& textureName);
    void writeTexCoords(vantry::u8* vertices, vantry::u32 firstQuad, vantry::u32 endQuad) const;

    std::list<IFpsParticleAffector*> m_affectors;
    IFpsParticleEmitter* m_emitter = nullptr;
    CParticleArray m_particles;
    vantry::u32 m_lastTime = 0;
    vantry::core::rect<vantry::f32> m_uvMapping{0, 0, 1, 1};
    bool m_directionalRotation = true;
    bool m_projectDirection = false;
    vantry::s32 m_sysMinLifeTime = -1;
    vantry::s32 m_sysMaxLifeTime = -1;
    vantry::s32 m_restartTimeMin = -1;
    vantry::s32 m_restartTimeMax = -1;
    vantry::s32 m_startDelay = 0;
    vantry::u32 m_sysTime = 0;
    vantry::u32 m_sysLifeTime = 0;
    vantry::u32 m_restartTime = 0;
    vantry::u32 m_restartElapsed = 0;
    vantry::s32 m_delayElapsed = 0;
    bool m_paused = false;
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_vertexBuffer;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_vertexStreams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    vantry::u32 m_bufferCapacity = 0;
    vantry::core::aabbox3df m_boundingBox{-1, -1, -1, 1, 1, 1};
    int m_billboardType = 0;
    bool m_particlesAreGlobal = true;
    vantry::f32 m_transparency = 1.0f;
    std::string m_materialBDAEPath;
};
