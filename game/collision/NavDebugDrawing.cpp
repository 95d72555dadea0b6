/*
 * Builds and fills the client-memory buffers behind the navigation debug shapes. MakeStreams and
 * MakeIndexBuffer create empty buffers; afterwards Coloured turns points into vertices, Upload
 * replaces a buffer's contents, and BoxOf gives the bounds. Upload does not touch the vertex count
 * in the streams, so the caller has to set it after filling.
 */
#include "game/collision/NavDebugDrawing.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"

#include <cstring>

using namespace vantry;

namespace navdebug {

video::IVideoDriver* DriverOf(const scene::ISceneNode* node)
{
    scene::CSceneManager* manager = node->getSceneManager();
    // A node without a manager of its own falls back to the game's, which may also be null.
    if (!manager)
        manager = g_sceneManager;
    return manager ? manager->getVideoDriver() : nullptr;
}

namespace {

void Bind(video::CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute, const intrusive_ptr<video::IBuffer>& buffer,
          u32 offset, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type, u16 count)
{
    video::SVertexStream* s = streams.getStream(attribute);
    s->Buffer = buffer;
    s->Offset = offset;
    s->ValueType = u16(type);
    s->Count = count;
    s->Stride = sizeof(SVertex);
    streams.updateHomogeneityInternal(false);
}

} // namespace

intrusive_ptr<video::IBuffer> MakeStreams(video::IVideoDriver* driver, intrusive_ptr<video::CVertexStreams>& streams)
{
    streams = video::CVertexStreams::allocate(video::EVAM_COLOR0);
    // Debug geometry stays in client memory, as the other debug shapes do: the driver draws it
    // from there and never uploads it, however often it is refilled or recoloured.
    intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    // Both attributes read the same interleaved buffer, so one Upload refreshes positions and
    // colours together.
    Bind(*streams, video::EVA_POSITION, buffer, 0, video::EVAVT_FLOAT, 3);
    Bind(*streams, video::EVA_COLOR0, buffer, 12, video::EVAVT_UBYTE, 4);
    streams->setVertexCount(0);
    return buffer;
}

intrusive_ptr<video::IBuffer> MakeIndexBuffer(video::IVideoDriver* driver)
{
    return driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
}

void Upload(const intrusive_ptr<video::IBuffer>& buffer, const void* data, u32 bytes)
{
    if (!buffer)
        return;
    // The buffer frees its memory as bytes.
    u8* copy = new u8[bytes > 0 ? bytes : 1];
    // With zero bytes nothing is read, so data may then be null.
    if (bytes > 0)
        std::memcpy(copy, data, bytes);
    // The copy is handed over and not freed here; the caller keeps its own data and may change it
    // at once.
    buffer->reset(bytes, copy, true);
}

std::vector<SVertex> Coloured(const std::vector<core::vector3df>& points, video::SColor colour)
{
    std::vector<SVertex> out;
    out.reserve(points.size());
    // Order is kept, so indices into the points also fit the vertices.
    for (const core::vector3df& p : points)
        out.push_back(SVertex{{p.X, p.Y, p.Z}, {colour.r, colour.g, colour.b, colour.a}});
    return out;
}

core::aabbox3df BoxOf(const std::vector<core::vector3df>& points)
{
    if (points.empty())
        return core::aabbox3df(-1, -1, -1, 1, 1, 1);
    // Starting from the first point keeps the origin out of the box: (5,5,5) and (7,6,5) give a
    // box from 5 to 7 in x.
    core::aabbox3df box(points[0]);
    for (const core::vector3df& p : points)
        box.addInternalPoint(p);
    return box;
}

} // namespace navdebug
