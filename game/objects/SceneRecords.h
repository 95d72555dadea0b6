// Records of physical parts of placed objects (collision 9, actor collision 11, jump pad 76),
// of built-in level content (108 to 116) and of the lens flare (49). Field lists are in stream
// order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// One entry of CComponentCollision::m_links. It has no Load because it is read as part of the
// record that holds it, so the order of its two fields belongs to that record's layout.
struct CContainerCollisionLink
{
    std::string m_nodeName;
    int32_t m_key = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_nodeName); v(m_key);
    }
};

// Type 9. In a per-instance stream m_triangleCount triangles follow the record; they are read
// by the collision component, not by the record.
class CComponentCollision : public IComponentBase
{
public:
    bool m_explodeMines = false;
    bool m_static = false;
    bool m_enabled = false;
    bool m_flag4 = false;
    bool m_transparent = false;
    std::string m_name;
    std::vector<CContainerCollisionLink> m_links;
    // Must stay the last field: the triangles begin right after it, so a field added behind it
    // would swallow the first bytes of the first triangle.
    int32_t m_triangleCount = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_explodeMines); v(m_static); v(m_enabled); v(m_flag4); v(m_transparent); v(m_name);
        v(m_links); v(m_triangleCount);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 11.
class CComponentActorsCollision : public IComponentBase
{
public:
    float m_radius = 0.0f;
    float m_height = 0.0f;
    float m_damage = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_radius); v(m_height); v(m_damage);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 76.
class CComponentJumpPad : public IComponentBase
{
public:
    // A whole number, unlike the float m_radius of CComponentActorsCollision. The member's type
    // decides how the bytes are read: an integer 5 taken as a float would be about 7e-45.
    int32_t m_radius = 0;
    int32_t m_angle = 0; // degrees above the horizontal
    std::string m_sound;
    int32_t m_targetWaypoint = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_radius); v(m_angle); v(m_sound); v(m_targetWaypoint);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 108.
class CComponentBuiltinSkyBox : public IComponentBase
{
public:
    std::string m_model;

    template <class V>
    void Fields(V& v)
    {
        v(m_model);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Records without fields: nothing is read for them.
class CComponentNoFields : public IComponentBase
{
public:
    // Nothing is visited, but the method has to exist because the shared reader works through
    // Fields.
    template <class V>
    void Fields(V&)
    {
    }
    // Here *this has the type CComponentNoFields, even when called on a derived record. A derived
    // class that gains fields therefore needs its own Load as well as its own Fields, or they
    // would be skipped.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
// Derived classes rather than aliases, so the four records stay distinct types while sharing one
// Fields and one Load.
class CComponentBuiltinNavMesh : public CComponentNoFields {};     // type 109
class CComponentBuiltinNavMeshAuto : public CComponentNoFields {}; // type 110
class CComponentBuiltinColors : public CComponentNoFields {};      // type 115
class CComponentBuiltinWaypointBox : public CComponentNoFields {}; // type 116

// Type 111.
class CComponentBuiltinTerrain : public IComponentBase
{
public:
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    int32_t m_value3 = 0;
    int32_t m_value4 = 0;
    float m_value5 = 0.0f;
    std::string m_text;

    template <class V>
    void Fields(V& v)
    {
        v(m_value1); v(m_value2); v(m_value3); v(m_value4); v(m_value5); v(m_text);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 113.
class CComponentBuiltinCollisionBox : public IComponentBase
{
public:
    float m_floatValues[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_intValues[7] = {0, 0, 0, 0, 0, 0, 0};

    // Each array goes to the visitor whole, so its bound is part of the layout: three floats, then
    // seven integers. Changing a bound shifts everything read after it.
    template <class V>
    void Fields(V& v)
    {
        v(m_floatValues); v(m_intValues);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 114.
class CComponentBuiltinCollisionPlane : public IComponentBase
{
public:
    float m_floatValues[2] = {0.0f, 0.0f};
    int32_t m_intValues[2] = {0, 0};

    template <class V>
    void Fields(V& v)
    {
        v(m_floatValues); v(m_intValues);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 49.
class CComponentLensFlare : public IComponentBase
{
public:
    bool m_flag = false;
    float m_value = 0.0f;
    std::string m_text;
    // The array type fixes the number of strings at three, whereas a vector such as
    // CComponentCollision::m_links takes its size from the data.
    std::string m_texts[3];

    template <class V>
    void Fields(V& v)
    {
        v(m_flag); v(m_value); v(m_text); v(m_texts);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
