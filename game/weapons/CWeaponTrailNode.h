// CWeaponTrailNode: what the tracer, rail-trail and laser-beam nodes share. One material, a
// client-side array of 24-byte vertices (position, texture coordinate, RGBA) uploaded to a
// vertex buffer at each draw, a fixed 16-bit index buffer, a bounding box that the owner sets
// (automatic culling against the frustum box), registration for render pass 3 on the last
// layer. The geometry of each node is computed into the array by plain code, so tests read it
// without a driver. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"

#include <string>
#include <vector>

struct SWeaponTrailVertex
{
    float Position[3];
    float TexCoord[2];
    vantry::u8 Colour[4];
};
static_assert(sizeof(SWeaponTrailVertex) == 24, "24-byte interleaved vertices");

// The texture of a name from weapon and projectile records, through the level's driver; empty
// for a name outside the data folder (refused with a message) or one that does not load.
vantry::intrusive_ptr<vantry::video::ITexture> WeaponTexture(const std::string& name);

class CWeaponTrailNode : public vantry::scene::ISceneNode
{
public:
    // The node joins parent (when not null) as a child; the parent holds it.
    CWeaponTrailNode(vantry::scene::ISceneNode* parent, int vertexCount, const std::vector<vantry::u16>& indices);
    ~CWeaponTrailNode() override;

    bool onRegisterSceneNode() override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    virtual void setBoundingBox(const vantry::core::aabbox3df& box) { m_box = box; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override { return m_material; }
    vantry::u32 getMaterialCount() const override { return 1; }

    const std::vector<SWeaponTrailVertex>& GetVertices() const { return m_vertices; }
    const std::vector<vantry::u16>& GetIndices() const { return m_indices; }

protected:
    // The material's first texture parameter (or the named one) gets the texture.
    void SetMaterialTexture(const vantry::intrusive_ptr<vantry::video::ITexture>& texture, const char* name);
    // Uploads the vertices and draws the indices; world = the transformation to use.
    // keepCulling: the face-culling switch is left alone instead of off for the draw.
    void DrawVertices(const vantry::core::CMatrix4<float>& world, bool keepCulling);
    void SetVertexPosition(int i, const vantry::core::vector3df& p);
    // The active camera's absolute position; the origin without one.
    vantry::core::vector3df CameraPosition() const;

    vantry::core::aabbox3df m_box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_vertexBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    std::vector<SWeaponTrailVertex> m_vertices;
    std::vector<vantry::u16> m_indices;
};

// CBulletSceneNode: the streak of a flying bullet, one quad from the node back along minus
// the direction, turned about it to face the camera.
class CBulletSceneNode : public CWeaponTrailNode
{
public:
    static constexpr vantry::u32 TYPE = 0x6C62766E;  // n, v, b, l

    explicit CBulletSceneNode(vantry::scene::ISceneNode* parent);
    void initNode(const vantry::intrusive_ptr<vantry::video::ITexture>& texture, int halfWidth, int length);
    // The box becomes (direction - w) to direction, w the half width.
    void setDirection(const vantry::core::vector3df& direction);
    // Writes the four positions for a camera at `camera` (world space).
    void UpdateGeometry(const vantry::core::vector3df& camera);
    void render(void* renderData) override;
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::scene::E_SCENE_NODE_TYPE(TYPE); }
    float GetHalfWidth() const { return m_halfWidth; }
    float GetLength() const { return m_length; }
    const vantry::core::vector3df& GetDirection() const { return m_direction; }

private:
    float m_length = 0.0f;
    float m_halfWidth = 0.0f;
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
};

// CBulletRailGunSceneNode: the trail of a rail shot, a band of a head cap, a middle and a tail
// cap (so the texture keeps its scale whatever the length), scrolling, with nearly
// transparent ends, faded out by its owner.
class CBulletRailGunSceneNode : public CWeaponTrailNode
{
public:
    static constexpr vantry::u32 TYPE = 0x6772766E;  // n, v, r, g
    static constexpr int VERTEX_COUNT = 12;

    explicit CBulletRailGunSceneNode(vantry::scene::ISceneNode* parent);
    void initNode(const vantry::intrusive_ptr<vantry::video::ITexture>& texture, int halfWidth, int length);
    // The length becomes |direction|; full opacity again.
    void setDirection(const vantry::core::vector3df& direction);
    // Lowers every alpha by amount (one below it becomes 0 and counts as faded); false when all
    // 12 counted as faded in this call.
    bool FadeOut(int amount);
    // Scroll offset from the engine time (ms): one texture width every 128 ms.
    void onAnimate(vantry::u32 timeMs) override;
    // Writes the world positions for a camera at `camera`.
    void UpdateGeometry(const vantry::core::vector3df& camera);
    void render(void* renderData) override;
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::scene::E_SCENE_NODE_TYPE(TYPE); }
    float GetLength() const { return m_length; }
    // The cap length: L / 2 below 512, else 256.
    float GetCapLength() const;
    float GetMiddleRepeat() const;  // (L - 2c) / 128
    float GetTextureOffset() const { return m_offset; }

private:
    void WriteTexCoords();
    void RestoreAlphas();

    float m_length = 0.0f;
    float m_halfWidth = 0.0f;
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
    float m_offset = 0.0f;
};

// CLaserRaySceneNode: an additive beam from the node to a target point its owner keeps up to
// date; the end wanders a little around the target, and the texture may scroll.
class CLaserRaySceneNode : public CWeaponTrailNode
{
public:
    static constexpr vantry::u32 TYPE = 0x79726C6E;  // n, l, r, y

    // Joins parent, or the scene's root node when parent is null.
    CLaserRaySceneNode(vantry::scene::ISceneNode* parent, bool scrolling);
    void SetTexture(const vantry::intrusive_ptr<vantry::video::ITexture>& texture);
    void SetWidth(int width);
    void SetColor(const vantry::video::SColor& colour);
    // Nothing calls it: the beam runs to its target point, and the length it stores is read by
    // nothing.
    void SetLength(float length);
    void UpdateBox(const vantry::core::vector3df& end, int margin);
    void UpdateTexCoord(float offset);
    // The world point the beam aims at; owned by the caller, which keeps it up to date.
    void SetTarget(const vantry::core::vector3df* target) { m_target = target; }
    void onAnimate(vantry::u32 timeMs) override;
    // One jitter step (random draws from the game generator) and the four positions for a
    // camera at `camera` (world space).
    void UpdateGeometry(const vantry::core::vector3df& camera);
    void render(void* renderData) override;
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::scene::E_SCENE_NODE_TYPE(TYPE); }
    const vantry::core::vector3df& GetEnd() const { return m_end; }
    const vantry::core::vector3df& GetJitter() const { return m_jitter; }
    float GetHalfWidth() const { return m_halfWidth; }

private:
    const vantry::core::vector3df* m_target = nullptr;
    vantry::core::vector3df m_end{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_jitterTarget{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_jitter{0.0f, 0.0f, 0.0f};
    float m_halfWidth = 0.0f;
    float m_length = 1.0f;
    float m_textureWidth = 1.0f;
    bool m_scrolling = false;
};
