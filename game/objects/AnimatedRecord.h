// Record of the animation component (type 8): the model whose clips play, the start clip, the
// layer set-up and node filters. Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

struct CContainerFilterNode
{
    std::string m_nodeName;
    float m_weight = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_nodeName); v(m_weight);
    }
};

struct CContainerFilter
{
    std::vector<CContainerFilterNode> m_nodes;

    template <class V>
    void Fields(V& v)
    {
        v(m_nodes);
    }
};

class CComponentAnimated : public IComponentBase
{
public:
    std::string m_fileName;
    std::string m_defaultAnimation;
    float m_defaultSpeed = 0.0f;
    bool m_defaultLoop = false;
    bool m_mixLayers = false;
    bool m_blend = false;
    std::vector<CContainerFilter> m_filters; // filters 2i and 2i + 1 form filter set i
    bool m_saveState = false;
    bool m_updateCollision = false;
    bool m_releaseOnFinish = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_fileName); v(m_defaultAnimation); v(m_defaultSpeed); v(m_defaultLoop); v(m_mixLayers);
        v(m_blend); v(m_filters); v(m_saveState); v(m_updateCollision); v(m_releaseOnFinish);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
