/*
 * Builds a cylinder standing on z = 0 along the z axis and draws it as a debug shape, with opaque
 * and translucent triangles in separate index lists. Init has to come first: it creates the
 * streams and index buffers and sets the defaults. Each setter then stores its value and calls
 * rebuild, which regenerates vertices, indices or both. Vertices are made for all sectors, while
 * the indices pick which sectors and sides appear. A capacity of -1 tells the generators to size
 * their buffers again.
 */
#include "game/render/CCylinderSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/level/CLevel.h"
#include "game/render/GameNodeTypes.h"

#include <algorithm>
#include <cmath>

using namespace vantry;

namespace {

// An index list being written: its storage, count and room.
struct SList
{
    u16* Data;
    // Refers to the node's own counter, so each add also updates the count that render draws with.
    s32& Count;
    s32 Room;
    void add(s32 a, s32 b, s32 c)
    {
        // A triangle that does not fit is dropped whole. Room counts indices, not triangles: a
        // room of 24 holds eight triangles.
        if (Count + 3 > Room)
            return;
        Data[Count++] = u16(a);
        Data[Count++] = u16(b);
        Data[Count++] = u16(c);
    }
};

// Types 1, 2 and 3 act as front, back and both, which differ only in winding; other values produce
// no triangles.
bool back(s32 type) { return type == 2 || type == 3; }
bool front(s32 type) { return type == 1 || type == 3; }

} // namespace

CCylinderSceneNode::CCylinderSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

scene::E_SCENE_NODE_TYPE CCylinderSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::CYLINDER_SHAPE);
}

// Overwrites size, colours, face types and sector counts, so values set earlier are lost. Without
// a driver nothing changes.
void CCylinderSceneNode::Init()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    shape::InitMaterials(driver, m_materials);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    m_streams = shape::CreateStreams(driver, 0);
    m_opaqueIndices = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_translucentIndices = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    // The new buffers are empty: the generators size them whatever an earlier Init left.
    m_vertexCapacity = m_opaqueCapacity = m_translucentCapacity = -1;
    m_radius = 50;
    m_height = 100;
    m_closed = false;
    m_sectorsFaceType = m_topFaceType = m_bottomFaceType = 1;
    m_sectors = m_enabled = 8;
    m_topColour = m_bottomColour = video::SColor(0, 0, 255, 255);
    m_evenColour = video::SColor(255, 0, 255, 255);
    m_oddColour = video::SColor(0, 255, 255, 255);
    rebuild(true, true);
}

// The box is refreshed on every rebuild, although only radius and height affect it.
void CCylinderSceneNode::rebuild(bool vertices, bool indices)
{
    if (vertices)
        GenerateCylinderVertices();
    if (indices)
        GenerateCylinderIndices();
    UpdateVertexBuffer();
}

// The indices stay valid, since vertex numbers depend on the sector count and not on the size.
void CCylinderSceneNode::ChangeHeight(f32 height)
{
    m_height = height;
    rebuild(true, false);
}

void CCylinderSceneNode::ChangeRadius(f32 radius)
{
    m_radius = radius;
    rebuild(true, false);
}

// There are 6n + 2 vertices, so 10922 sectors give 65534 and a highest index of 65533, while 10923
// would give 65540. A refused n leaves the shape as it was.
void CCylinderSceneNode::ChangeNoSectors(int n)
{
    // Beyond 10922 sectors vertex indices pass 16 bits; without a sector there is no angle.
    if (n < 1 || n > MaxSectors)
        return;
    m_sectors = n;
    // The enabled count only shrinks here: going from 8 sectors to 4 and back to 8 leaves 4
    // enabled.
    m_enabled = std::min(m_enabled, n);
    // Makes both generators allocate for the new n; with the old sizes a larger n would write past
    // the vertex storage.
    m_vertexCapacity = m_opaqueCapacity = m_translucentCapacity = -1;
    rebuild(true, true);
}

// Clamped to 0 up to the sector count. The vertices of disabled sectors stay in the stream, so
// only the indices are rebuilt.
void CCylinderSceneNode::SetNoSectorsEnabled(int n)
{
    m_enabled = std::max(0, std::min(n, m_sectors));
    rebuild(false, true);
}

void CCylinderSceneNode::EnableClosed(bool closed)
{
    m_closed = closed;
    rebuild(false, true);
}

void CCylinderSceneNode::SetSectorsFaceType(int type)
{
    m_sectorsFaceType = type;
    rebuild(false, true);
}

void CCylinderSceneNode::SetTopFaceType(int type)
{
    m_topFaceType = type;
    rebuild(false, true);
}

void CCylinderSceneNode::SetBottomFaceType(int type)
{
    m_bottomFaceType = type;
    rebuild(false, true);
}

// Colour changes rebuild the indices too, because a colour's opacity decides which of the two
// lists its triangles go to.
void CCylinderSceneNode::ChangeOddFacesColor(const video::SColor& c)
{
    m_oddColour = c;
    rebuild(true, true);
}

void CCylinderSceneNode::ChangeEvenFacesColor(const video::SColor& c)
{
    m_evenColour = c;
    rebuild(true, true);
}

void CCylinderSceneNode::ChangeTopColor(const video::SColor& c)
{
    m_topColour = c;
    rebuild(true, true);
}

void CCylinderSceneNode::ChangeBottomColor(const video::SColor& c)
{
    m_bottomColour = c;
    rebuild(true, true);
}

// Layout: top centre at 0, top ring from 1, bottom centre at n + 1, bottom ring from n + 2, then
// four corners per sector from 2n + 2. With 8 sectors that is 0, 1-8, 9, 10-17 and 18-49, 50
// vertices in all. The index generator relies on the same numbering.
void CCylinderSceneNode::GenerateCylinderVertices()
{
    if (!m_streams)
        return;
    const s32 n = m_sectors;
    m_vertexCount = 6 * n + 2;
    if (m_vertexCapacity == -1) {
        shape::ResizeVertices(*m_streams, u32(m_vertexCount));
        m_vertexCapacity = m_vertexCount;
    }
    shape::SVertex* v = shape::Vertices(*m_streams);
    std::vector<f32> cs(static_cast<size_t>(n)), sn(static_cast<size_t>(n));
    for (s32 k = 0; k < n; ++k) {
        const f64 angle = f64(f32(k) * 360.0f / f32(n)) * 0.017453292519943295;
        cs[size_t(k)] = f32(std::cos(angle)) * m_radius;
        sn[size_t(k)] = f32(std::sin(angle)) * m_radius;
    }
    auto put = [v](s32 i, f32 x, f32 y, f32 z, video::SColor c) {
        v[i].Position[0] = x;
        v[i].Position[1] = y;
        v[i].Position[2] = z;
        v[i].Colour = c;
    };
    put(0, 0, 0, m_height, m_topColour);
    put(n + 1, 0, 0, 0, m_bottomColour);
    for (s32 k = 0; k < n; ++k) {
        put(1 + k, cs[size_t(k)], sn[size_t(k)], m_height, m_topColour);
        put(n + 2 + k, cs[size_t(k)], sn[size_t(k)], 0, m_bottomColour);
        // The sides have corners of their own because ring vertices carry the cap colours. Their
        // order is top k, top next, bottom next, bottom k.
        const s32 b = 2 * n + 2 + 4 * k;
        // Wraps the last sector back to angle 0, so the side closes without a gap.
        const s32 next = (k + 1) % n;
        const video::SColor c = (k % 2 == 0) ? m_evenColour : m_oddColour;
        put(b, cs[size_t(k)], sn[size_t(k)], m_height, c);
        put(b + 1, cs[size_t(next)], sn[size_t(next)], m_height, c);
        put(b + 2, cs[size_t(next)], sn[size_t(next)], 0, c);
        put(b + 3, cs[size_t(k)], sn[size_t(k)], 0, c);
    }
}

void CCylinderSceneNode::GenerateCylinderIndices()
{
    if (!m_opaqueIndices || !m_translucentIndices)
        return;
    const s32 n = m_sectors, e = m_enabled;
    if (m_opaqueCapacity == -1) {
        // Either list can hold the whole shape: two-sided caps and side take 24 indices per
        // sector, two bytes each. Closing adds 24 more, but only when at least one sector is
        // disabled, so 24n still suffices.
        m_opaqueIndices->reset(u32(48 * n), new u8[48 * n + 1](), true);
        m_opaqueCapacity = 24 * n;
    }
    if (m_translucentCapacity == -1) {
        m_translucentIndices->reset(u32(48 * n), new u8[48 * n + 1](), true);
        m_translucentCapacity = 24 * n;
    }
    m_opaqueCount = m_translucentCount = 0;
    SList opaque{static_cast<u16*>(m_opaqueIndices->getData()), m_opaqueCount, m_opaqueCapacity};
    SList translucent{static_cast<u16*>(m_translucentIndices->getData()), m_translucentCount,
                      m_translucentCapacity};
    auto listOf = [&](bool isOpaque) -> SList& { return isOpaque ? opaque : translucent; };
    const s32 t = m_topFaceType, bf = m_bottomFaceType, s = m_sectorsFaceType;

    if (t >= 1) {
        SList& l = listOf(shape::IsOpaque(m_topColour));
        for (s32 i = 1; i <= e; ++i) {
            // The top ring runs from 1 to n, so n is followed by 1.
            const s32 next = i == n ? 1 : i + 1;
            if (back(t))
                l.add(0, next, i);
            if (front(t))
                l.add(0, i, next);
        }
    }
    if (bf >= 1) {
        SList& l = listOf(shape::IsOpaque(m_bottomColour));
        for (s32 j = 0; j < e; ++j) {
            // The bottom ring starts at n + 2: with 8 sectors, j = 7 joins vertex 17 back to 10.
            // The front winding is reversed against the top cap because this one faces down.
            const s32 c = n + 1, v = n + 2 + j, w = j == n - 1 ? n + 2 : n + 3 + j;
            if (back(bf))
                l.add(c, v, w);
            if (front(bf))
                l.add(c, w, v);
        }
    }
    // Each side is two triangles sharing the diagonal from b to b + 2.
    for (s32 k = 0; k < e; ++k) {
        const s32 b = 2 * n + 2 + 4 * k;
        SList& l = listOf(shape::IsOpaque(k % 2 == 0 ? m_evenColour : m_oddColour));
        if (back(s))
            l.add(b, b + 1, b + 2);
        if (front(s))
            l.add(b, b + 2, b + 1);
        if (back(s))
            l.add(b + 2, b + 3, b);
        if (front(s))
            l.add(b + 2, b, b + 3);
    }
    // Walls from the axis to the rim close the two cut edges. A full cylinder has no cut and an
    // empty one has nothing to close.
    if (m_closed && e >= 1 && e < n) {
        // A wall mixes cap and sector vertices, so it counts as opaque only when all the colours
        // involved are.
        const bool discsOpaque = shape::IsOpaque(m_topColour) && shape::IsOpaque(m_bottomColour);
        // The last enabled sector is e - 1, so e = 3 ends on sector 2, which has the even colour.
        const video::SColor last = (e % 2 == 0) ? m_oddColour : m_evenColour;
        SList& first = listOf(discsOpaque && shape::IsOpaque(last));
        // The far corners of the last enabled sector: n = 8 and e = 3 give base 26, te 27 and be
        // 28.
        const s32 base = 2 * n + 2 + 4 * (e - 1), te = base + 1, be = base + 2;
        if (back(s))
            first.add(te, 0, be);
        if (front(s))
            first.add(te, be, 0);
        if (back(s))
            first.add(0, n + 1, be);
        if (front(s))
            first.add(0, be, n + 1);
        SList& second = listOf(discsOpaque && shape::IsOpaque(m_evenColour));
        // The near corners of sector 0, top and bottom, where the opening begins; with n = 8 they
        // are 18 and 21.
        const s32 t0 = 2 * n + 2, b0 = 2 * n + 5;
        if (back(s))
            second.add(t0, b0, 0);
        if (front(s))
            second.add(t0, 0, b0);
        if (back(s))
            second.add(0, b0, n + 1);
        if (front(s))
            second.add(0, n + 1, b0);
    }
}

// Touches no vertices, only the box, which spans the full cylinder even when some sectors are
// disabled.
void CCylinderSceneNode::UpdateVertexBuffer()
{
    setBoundingBox(core::aabbox3df(-m_radius, -m_radius, 0, m_radius, m_radius, m_height));
}

// With both debug flags off it returns before the base call, so nothing is registered from here.
// The data values 1 and 2 tell render which list to draw.
bool CCylinderSceneNode::onRegisterSceneNode()
{
    if (!(CLevel::s_bDebugCol || CLevel::s_bDebugColLevel) || !SceneManager)
        return false;
    if (m_opaqueCount > 0)
        SceneManager->registerNodeForRendering(this, m_materials[0], reinterpret_cast<void*>(1),
                                               scene::ESNRP_AUTOMATIC, nullptr, scene::ESNRP_NODE_LAYER);
    if (m_translucentCount > 0)
        SceneManager->registerNodeForRendering(this, m_materials[1], reinterpret_cast<void*>(2),
                                               scene::ESNRP_AUTOMATIC, nullptr, scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CCylinderSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !m_streams)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    const uintptr_t which = reinterpret_cast<uintptr_t>(renderData);
    // Null render data draws both lists, opaque first.
    if (which == 0 || which == 1)
        shape::DrawList(driver, m_materials[0], m_streams, m_opaqueIndices, m_opaqueCount);
    if (which == 0 || which == 2)
        shape::DrawList(driver, m_materials[1], m_streams, m_translucentIndices, m_translucentCount);
}

// Reads the index lists, so disabled sectors and undrawn faces contribute nothing, while a
// two-sided face is passed on in both windings.
void CCylinderSceneNode::CollectTriangles(std::vector<core::triangle3d<f32>>& out) const
{
    if (!m_streams)
        return;
    shape::CollectTriangles(getAbsoluteTransformation(), *m_streams, m_opaqueIndices, m_opaqueCount, out);
    shape::CollectTriangles(getAbsoluteTransformation(), *m_streams, m_translucentIndices,
                            m_translucentCount, out);
}
