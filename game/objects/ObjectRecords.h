// Records that the object manager applies to the game object it builds, or hands to one of its
// components: placement (0), model (1), character skins (35), the zone link of a door (90) and
// cover points (117). Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Type 0: the object's instance id and placement.
class CComponentBase : public IComponentBase
{
public:
    int32_t m_id = 0;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_rotation[3] = {0.0f, 0.0f, 0.0f}; // degrees about X, Y, Z
    float m_scale[3] = {0.0f, 0.0f, 0.0f};
    bool m_visible = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_id); v(m_position); v(m_rotation); v(m_scale); v(m_visible);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 1: the object's model and how its materials are set up.
class CComponentMesh : public IComponentBase
{
public:
    std::string m_fileName;
    bool m_renderToTexture = false;
    bool m_scrollTexture = false;
    bool m_fadeIn = false;
    bool m_fadeOut = false;
    bool m_useMeshPool = false;
    bool m_requiresGLES2 = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_fileName); v(m_renderToTexture); v(m_scrollTexture); v(m_fadeIn); v(m_fadeOut);
        v(m_useMeshPool); v(m_requiresGLES2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerSkins
{
    std::string m_textureName;

    template <class V>
    void Fields(V& v)
    {
        v(m_textureName);
    }
};

// Type 35: texture skins of a player character, in skin-number order.
class CComponentSkin_Config : public IComponentBase
{
public:
    std::string m_textureParameter;
    std::vector<CContainerSkins> m_skins;

    template <class V>
    void Fields(V& v)
    {
        v(m_textureParameter); v(m_skins);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 90: the two zones a door joins (-1: none).
class CComponentZonesLink : public IComponentBase
{
public:
    int32_t m_zoneA = 0;
    int32_t m_zoneB = 0;
    bool m_portalFlag = false;
    int32_t m_reserved1 = 0;
    int32_t m_reserved2 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_zoneA); v(m_zoneB); v(m_portalFlag); v(m_reserved1); v(m_reserved2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerCoverPoint
{
    float m_position[3] = {0.0f, 0.0f, 0.0f}; // object space
    float m_heading = 0.0f;                    // degrees about the vertical axis
    float m_reserved[2] = {0.0f, 0.0f};
    bool m_flagA = false;
    bool m_flagB = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_position); v(m_heading); v(m_reserved); v(m_flagA); v(m_flagB);
    }
};

// Type 117: the object's cover points.
class CComponentBuiltinCover : public IComponentBase
{
public:
    std::vector<CContainerCoverPoint> m_coverPoints;

    template <class V>
    void Fields(V& v)
    {
        v(m_coverPoints);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
