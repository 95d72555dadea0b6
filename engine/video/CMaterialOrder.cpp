/*
 * Orders and matches materials by cached hash code first and looks at passes and values only when
 * the codes agree. Each function resolves the current technique once and uses it for every later
 * step.
 */
#include "engine/video/CMaterialOrder.h"

namespace vantry {
namespace video {

bool operator==(const CMaterial& a, const CMaterial& b)
{
    const u8 ta = a.getTechnique();
    const u8 tb = b.getTechnique();
    // Equal codes prove nothing, as multi-pass techniques share one code, so the full checks
    // follow.
    if (a.getHashCode(ta) != b.getHashCode(tb))
        return false;
    const CMaterialRenderer& ra = *a.getMaterialRenderer();
    const CMaterialRenderer& rb = *b.getMaterialRenderer();
    const u8 passes = ra.getPassCount(ta);
    if (passes != rb.getPassCount(tb))
        return false;
    for (u8 p = 0; p < passes; ++p) {
        const SRenderPass& pa = ra.getPass(ta, p);
        const SRenderPass& pb = rb.getPass(tb, p);
        if (pa.Shader != pb.Shader || !(pa.RenderState == pb.RenderState))
            return false;
    }
    return a.areParametersEqual(ta, passes, b, tb);
}

bool operator<(const CMaterial& a, const CMaterial& b)
{
    const u8 ta = a.getTechnique();
    const u8 tb = b.getTechnique();
    const u32 ha = a.getHashCode(ta);
    const u32 hb = b.getHashCode(tb);
    if (ha != hb)
        return ha < hb;
    const u8 pa = a.getMaterialRenderer()->getPassCount(ta);
    const u8 pb = b.getMaterialRenderer()->getPassCount(tb);
    if (pa != pb)
        return pa < pb;
    // This order reads only the low byte of the render state, so two materials can tie here and
    // still differ under operator==.
    return a.compare(ta, pa, b, tb);
}

bool isTransparent(const CMaterial& material)
{
    const u8 t = material.getTechnique();
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    // A technique out of range or without passes counts as solid.
    if (t >= renderer.getTechniqueCount() || renderer.getPassCount(t) == 0)
        return false;
    return renderer.getPass(t, 0).RenderState.getBlendEnable() != 0;
}

} // namespace video
} // namespace vantry
