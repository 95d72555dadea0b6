// The skin controller body of a model file (SSkin) and its checked view. A skin names its
// source mesh and its joints (scope ids) and carries the bind-shape matrix, one inverse bind
// matrix per joint, optional joint boxes and, per vertex of the source, up to four joint
// indices with their weights (in a removable block of skin data). Everything is outside input:
// CSkinData::init checks every vector against the loaded file before a skin technique reads
// it, and the joint indices of the vertex records are checked where they are used.
#pragma once

#include "engine/collada/SColladaRecords.h"
#include "engine/core/CMatrix4.h"

#include <vector>

namespace vantry {
namespace collada {

struct SSkin
{
    u32 unused0;
    res::ptr<f32> inverseBindMatrices; // jointCount matrices of 16 floats
    u32 unused1[2];
    f32 bindShapeMatrix[16];
    u32 unused2[8];
    String source; // "#" + the id of a geometry or controller of the same file
    res::vector<String> jointNames;
    u32 unused3;
    res::ptr<u8> vertexData; // the skin vertex records (removable block of kind 2)
    u32 unused4[2];
    s32 jointBoxCount;
    res::ptr<f32> jointBoxes; // 6 floats a box
    u32 vertexBuffer;         // run time (side table)
    u8 influenceCount;
    u8 pad[3];
};
static_assert(sizeof(SSkin) == 0x9C, "skin body");
static_assert(offsetof(SSkin, bindShapeMatrix) == 0x10, "bind shape at 0x10");
static_assert(offsetof(SSkin, source) == 0x70, "source at 0x70");
static_assert(offsetof(SSkin, vertexData) == 0x80, "vertex data at 0x80");
static_assert(offsetof(SSkin, jointBoxCount) == 0x8C, "joint boxes at 0x8C");
static_assert(offsetof(SSkin, influenceCount) == 0x98, "influence count at 0x98");

class CSkinData
{
public:
    // Reads the skin body of a controller of kind 0; `vertexCount` is the source mesh's vertex
    // count (the vertex records must cover it). False, with a log line naming the controller,
    // when a part of the body does not lie in the file or does not fit.
    bool init(const res::File& file, const SController& controller, u32 vertexCount);

    u32 getJointCount() const { return u32(m_jointNames.size()); }
    const char* getJointName(u32 j) const { return m_jointNames[j]; }
    const core::matrix4& getInverseBindMatrix(u32 j) const { return m_inverseBinds[j]; }
    const core::matrix4& getBindShapeMatrix() const { return m_bindShape; }
    // One box (min x, y, z, max x, y, z) per joint, or null when the skin has none.
    const f32* getJointBoxes() const { return m_jointBoxes; }
    u32 getInfluenceCount() const { return m_influenceCount; }
    const u8* getVertexData() const { return m_vertexData; }
    u32 getVertexCount() const { return m_vertexCount; }
    // The source reference without its "#".
    const char* getSourceId() const { return m_source; }
    const SSkin* getRecord() const { return m_record; }

private:
    const SSkin* m_record = nullptr;
    std::vector<const char*> m_jointNames;
    std::vector<core::matrix4> m_inverseBinds;
    core::matrix4 m_bindShape;
    const f32* m_jointBoxes = nullptr;
    const u8* m_vertexData = nullptr;
    u32 m_vertexCount = 0;
    u32 m_influenceCount = 0;
    const char* m_source = "";
};

// A controller's body as a skin, null when the controller is not a skin or the body does not lie
// in the file.
const SSkin* GetSkinRecord(const res::File& file, const SController& controller);

} // namespace collada
} // namespace vantry
