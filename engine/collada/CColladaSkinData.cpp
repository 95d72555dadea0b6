/*
 * Turns a skin controller's body into a checked view for the skin techniques. init resolves the
 * parts against the file in turn (source reference, joint names, matrices, boxes, vertex records)
 * and stops with a logged reason at the first that does not fit. Names, boxes and vertex records
 * stay pointers into the file's data, which must therefore outlive the view; the matrices are
 * copied.
 */
#include "engine/collada/CColladaSkinData.h"

#include "engine/core/os.h"

#include <cstring>
#include <string>

namespace vantry {
namespace collada {

const SSkin* GetSkinRecord(const res::File& file, const SController& controller)
{
    if (controller.type != 0)
        return nullptr;
    return file.get(res::ptr<SSkin>{controller.body});
}

namespace {

core::matrix4 matrixAt(const f32* m, bool affine)
{
    core::matrix4 r;
    std::memcpy(&r[0], m, 16 * sizeof(f32));
    if (affine) { // the fourth row is not read
        r[3] = r[7] = r[11] = 0.f;
        r[15] = 1.f;
    }
    // The elements were copied in directly, so code that tests the flag must not take this matrix
    // for an identity.
    r.setIdentityFlag(false);
    return r;
}

bool fail(const res::File& file, const SController& controller, const char* why)
{
    const char* id = file.str(controller.id);
    os::Printer::log((std::string("Skin ") + (id ? id : "?") + ": " + why).c_str(),
                     ELL_ERROR);
    return false;
}

} // namespace

bool CSkinData::init(const res::File& file, const SController& controller, u32 vertexCount)
{
    *this = CSkinData();
    m_record = GetSkinRecord(file, controller);
    if (!m_record)
        return fail(file, controller, "no skin body");
    const SSkin& s = *m_record;
    const char* source = file.str(s.source);
    if (!source || source[0] != '#')
        return fail(file, controller, "no source reference");
    m_source = source + 1;
    if (s.influenceCount > 4)
        return fail(file, controller, "more than 4 influences a vertex");
    m_influenceCount = s.influenceCount;

    const s32 joints = file.count(s.jointNames);
    // A count in the record but none from the file means the name vector could not be resolved; a
    // skin that lists no joints passes.
    if (s.jointNames.count != 0 && joints == 0)
        return fail(file, controller, "joint names outside the file");
    for (s32 j = 0; j < joints; ++j) {
        const char* name = file.str(*file.at(s.jointNames, j));
        // A missing name still takes a slot, which keeps names and inverse bind matrices on the
        // same joint index.
        m_jointNames.push_back(name ? name : "");
    }
    const u64 matrixBytes = u64(joints) * 64;
    const f32* binds = joints ? static_cast<const f32*>(
                                    file.resolve(s.inverseBindMatrices.off, matrixBytes, 4))
                              : nullptr;
    if (joints && !binds)
        return fail(file, controller, "inverse bind matrices outside the file");
    for (s32 j = 0; j < joints; ++j)
        m_inverseBinds.push_back(matrixAt(binds + 16 * j, false));
    m_bindShape = matrixAt(s.bindShapeMatrix, true);

    // One box a joint when there are boxes at all: fewer would be read past their end.
    if (s.jointBoxCount != 0 && joints > 0) {
        if (s.jointBoxCount < joints)
            return fail(file, controller, "fewer joint boxes than joints");
        m_jointBoxes = static_cast<const f32*>(file.resolve(s.jointBoxes.off, u64(joints) * 24, 4));
        if (!m_jointBoxes)
            return fail(file, controller, "joint boxes outside the file");
    }

    // A vertex record takes four bytes per influence plus four more: 100 vertices with 4
    // influences need 100 * 5 * 4 = 2000 bytes. The product is 64 bits wide, so a large vertex
    // count cannot wrap it and pass the check.
    const u64 bytes = u64(vertexCount) * (m_influenceCount + 1) * 4;
    m_vertexData =
        vertexCount ? static_cast<const u8*>(file.resolve(s.vertexData.off, bytes, 4)) : nullptr;
    if (vertexCount && !m_vertexData)
        return fail(file, controller, "vertex records do not cover the source's vertices");
    m_vertexCount = vertexCount;
    return true;
}

} // namespace collada
} // namespace vantry
