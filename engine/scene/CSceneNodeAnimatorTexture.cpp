/*
 * Picks a texture by time and sets it on the node's first material. getFrameIndex does the
 * choosing from StartTime, EndTime and TimePerFrame, and animateNode applies the result on each
 * step. EndTime depends on the number of textures and the time per frame, so the constructor and
 * deserializeAttributes both compute it from the complete list.
 */
#include "engine/scene/CSceneNodeAnimatorTexture.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/AnimatorAttributes.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/ITexture.h"

namespace vantry {
namespace scene {

CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(
    const std::vector<intrusive_ptr<video::ITexture>>& textures, s32 timePerFrame, bool loop,
    u32 startTime)
    : Textures(textures), TimePerFrame(u32(timePerFrame)), StartTime(startTime),
      EndTime(startTime + u32(timePerFrame) * u32(textures.size())), Loop(loop)
{
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture() { clearTextures(); }

void CSceneNodeAnimatorTexture::clearTextures() { Textures.clear(); }

u32 CSceneNodeAnimatorTexture::getFrameIndex(u32 timeMs) const
{
    const u32 n = u32(Textures.size());
    // An empty list has to leave here, since n - 1 would wrap and the modulo would divide by zero.
    if (n == 0)
        return 0;
    if (!Loop && timeMs >= EndTime)
        return n - 1;
    // A time per frame of 0 (possible from a scene file) has no frame sequence: show the first.
    if (TimePerFrame == 0)
        return 0;
    // Three textures of 100 ms from time 1000 end at 1300. Time 1250 gives index 2; at 1300 a loop
    // is back at 0, while a single run stays at 2.
    return ((timeMs - StartTime) / TimePerFrame) % n;
}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, u32 timeMs)
{
    // getFrameIndex returns 0 for an empty list, which would be no valid index below.
    if (!node || Textures.empty())
        return;
    const intrusive_ptr<video::ITexture>& texture = Textures[getFrameIndex(timeMs)];
    const intrusive_ptr<video::CMaterial> material = node->getMaterial(0);
    if (!material)
        return;
    const u16 id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    // An ID of 0xFFFF is taken to mean that the material has no such texture parameter, and it is
    // left unchanged.
    if (id != 0xFFFF)
        material->setParameter(id, 0, texture);
}

void CSceneNodeAnimatorTexture::serializeAttributes(io::IAttributes* out,
                                                    io::SAttributeReadWriteOptions* options) const
{
    out->addInt("TimePerFrame", s32(TimePerFrame), false);
    out->addBool("Loop", Loop, false);
    const u32 n = u32(Textures.size());
    // Editors get one extra entry with a null texture to fill in.
    const u32 count = writesEditorEntries(options) ? n + 1 : n;
    for (u32 i = 0; i < count; ++i)
        out->addTexture(indexedAttributeName("Texture", i + 1).c_str(),
                        i < n ? Textures[i] : intrusive_ptr<video::ITexture>(), false);
}

void CSceneNodeAnimatorTexture::deserializeAttributes(io::IAttributes* in,
                                                      io::SAttributeReadWriteOptions*)
{
    TimePerFrame = u32(in->getInt("TimePerFrame"));
    Loop = in->getBool("Loop");
    // The loop below appends, so old textures would otherwise stay in front.
    clearTextures();
    // The one-byte index repeats after 255 names, so reading stops there.
    for (u32 j = 1; j <= 255; ++j) {
        const std::string name = indexedAttributeName("Texture", j);
        if (!in->existsAttribute(name.c_str()))
            break;
        intrusive_ptr<video::ITexture> texture = in->getTexture(name.c_str());
        // Null entries are dropped and later textures move up. If the second of three is null, two
        // remain and a 100 ms frame time gives a run of 200 ms.
        if (texture)
            Textures.push_back(texture);
    }
    EndTime = StartTime + TimePerFrame * u32(Textures.size());
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone()
{
    // The copy shares the textures through its own references and shows the same frame at the same
    // time.
    return new CSceneNodeAnimatorTexture(Textures, s32(TimePerFrame), Loop, StartTime);
}

} // namespace scene
} // namespace vantry
