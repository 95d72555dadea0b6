/*
 * Keeps a chain of pooled segments stretched from an anchor node towards a target node. Starting
 * it places one segment, measures the gap between that segment's two joints and puts a root object
 * on the anchor. Each update then re-aims the chain, reseats it from the anchor outward, advances
 * the grown length, and removes or adds segments until the last one can show the remainder as a
 * scale. The code depends on fresh absolute positions: a segment is placed on the tip of the one
 * before it, so that one must be moved, scaled and refreshed first.
 */
#include "game/ai/CTentacleAIComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/ai/AISceneRoot.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"

#include <algorithm>
#include <cmath>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// A tentacle longer than this many segments cannot be meant: positions gone astray would
// otherwise drain the segment pool (which grows on demand) without end.
constexpr size_t kTentacleMaxSegments = 256;

vector3df TentacleNodePosition(vantry::scene::ISceneNode* node)
{
    return node != nullptr ? node->getAbsolutePosition() : vector3df(0.0f, 0.0f, 0.0f);
}

} // namespace

CTentacleAIComponent::~CTentacleAIComponent()
{
    // The level may already have freed the pooled parts at its teardown: they are only
    // forgotten here; the pools reclaim them when they reset.
    m_parts.clear();
    m_root = nullptr;
}

quaternion CTentacleAIComponent::AimRotation(const vector3df& d)
{
    const vector3df a(0.0f, -1.0f, 0.0f);
    const float c = d.dotProduct(a);
    quaternion q;
    if (c >= 1.0f) {
        q.X = q.Y = q.Z = 0.0f;
        q.W = 1.0f;
    } else if (c <= -1.0f) {
        // A half turn about an axis perpendicular to d.
        vector3df axis = vector3df(1.0f, 0.0f, 0.0f).crossProduct(d);
        if (axis.getLengthSQ() < 1e-12f)
            axis = vector3df(0.0f, 0.0f, 1.0f).crossProduct(d);
        // With a unit d this branch means d is about (0, 1, 0), so the axis is (0, 0, 1). The
        // general formula would divide by s = 0 here.
        axis.normalize();
        q.X = axis.X;
        q.Y = axis.Y;
        q.Z = axis.Z;
        q.W = 0.0f;
    } else {
        const float s = std::sqrt(2.0f * (1.0f + c));
        const vector3df v = d.crossProduct(a);
        q.X = v.X / s;
        q.Y = v.Y / s;
        q.Z = v.Z / s;
        q.W = s / 2.0f;
    }
    return q;
}

quaternion CTentacleAIComponent::CurrentAim()
{
    vector3df d = TentacleNodePosition(m_targetNode) - TentacleNodePosition(m_anchorNode);
    if (d.getLengthSQ() > 0.0f)
        d.normalize();
    return AimRotation(d);
}

// The refresh is immediate because TipOf may read this part's joints later in the same step.
void CTentacleAIComponent::PlaceOn(CGameObject* part, const vector3df& at) const
{
    part->SetPosition(at);
    if (part->GetSceneNode() != nullptr)
        part->GetSceneNode()->updateAbsolutePosition(true);
}

// On success the new segment is the last of m_parts; on null the chain is unchanged.
CGameObject* CTentacleAIComponent::NewSegment(const vector3df& at, const quaternion& aim)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* segment = level != nullptr ? level->GetElementById(SEGMENT_TEMPLATE) : nullptr;
    if (segment == nullptr)
        return nullptr;
    vantry::scene::ISceneNode* root = AIWorldSceneRoot();
    if (root != nullptr && segment->GetSceneNode() != nullptr)
        root->addChild(segment->GetSceneNode());
    // A pooled segment may still carry the partial stretch of its last use, and Init measures the
    // joints at full scale.
    segment->SetScale(vector3df(1.0f, 1.0f, 1.0f));
    segment->SetRotationQauternion(aim);
    PlaceOn(segment, at);
    m_parts.push_back(segment);
    return segment;
}

vector3df CTentacleAIComponent::TipOf(CGameObject* segment) const
{
    const vantry::scene::ISceneNode* node = segment->GetSceneNode();
    vantry::scene::ISceneNode* tip =
        node != nullptr && m_record ? GetColladaNodeFromVisualScene(m_record->m_segmentTipNode.c_str(), node) : nullptr;
    return tip != nullptr ? tip->getAbsolutePosition() : segment->GetPosition();
}

void CTentacleAIComponent::Init(vantry::scene::ISceneNode* anchor, vantry::scene::ISceneNode* target)
{
    // Runs before the null check, so restarting never strands old parts and a null node still
    // clears the chain.
    RemoveParts();
    m_anchorNode = anchor;
    m_targetNode = target;
    m_length = 0.0f;
    m_segmentLength = 0.0f;
    m_distance = 0.0f;
    if (anchor == nullptr || target == nullptr)
        return;
    anchor->updateAbsolutePosition(false);
    target->updateAbsolutePosition(false);
    const vector3df from = anchor->getAbsolutePosition();
    m_distance = from.getDistanceFrom(target->getAbsolutePosition());
    const quaternion aim = CurrentAim();
    if (CGameObject* segment = NewSegment(from, aim)) {
        const vantry::scene::ISceneNode* node = segment->GetSceneNode();
        if (node != nullptr && m_record) {
            vantry::scene::ISceneNode* base = GetColladaNodeFromVisualScene(m_record->m_segmentBaseNode.c_str(), node);
            vantry::scene::ISceneNode* tip = GetColladaNodeFromVisualScene(m_record->m_segmentTipNode.c_str(), node);
            if (base != nullptr && tip != nullptr)
                m_segmentLength = base->getAbsolutePosition().getDistanceFrom(tip->getAbsolutePosition());
        }
    }
    CLevel* level = CLevel::GetLevel();
    m_root = level != nullptr ? level->GetElementById(ROOT_TEMPLATE) : nullptr;
    if (m_root != nullptr) {
        vantry::scene::ISceneNode* root = AIWorldSceneRoot();
        if (root != nullptr && m_root->GetSceneNode() != nullptr)
            root->addChild(m_root->GetSceneNode());
        PlaceOn(m_root, from);
    }
}

// Needs at least one part and a positive segment length. With 3 parts of length 10 and a grown
// length of 25, the result is (25 - 20) / 10 = 0.5; above 1 means another segment is due.
float CTentacleAIComponent::ScaleFraction() const
{
    const float whole = static_cast<float>(m_parts.size() - 1) * m_segmentLength;
    return (m_length - whole) / m_segmentLength;
}

void CTentacleAIComponent::Update(int dt)
{
    if (m_anchorNode == nullptr || m_targetNode == nullptr)
        return;
    m_anchorNode->updateAbsolutePosition(false);
    m_targetNode->updateAbsolutePosition(false);
    const vector3df from = m_anchorNode->getAbsolutePosition();
    if (m_root != nullptr)
        PlaceOn(m_root, from);
    m_distance = from.getDistanceFrom(m_targetNode->getAbsolutePosition());
    const quaternion aim = CurrentAim();

    // Front to back matters: going the other way would seat segments on last step's tips.
    for (size_t i = 0; i < m_parts.size(); ++i) {
        CGameObject* part = m_parts[i];
        part->SetRotationQauternion(aim);
        PlaceOn(part, i == 0 ? from : TipOf(m_parts[i - 1]));
    }

    const double speed = m_record ? static_cast<double>(m_record->m_growSpeed) : 0.0;
    m_length = static_cast<float>(static_cast<double>(m_length) + speed * static_cast<double>(dt) * 0.001);
    // A shrinking speed from data never makes the length negative.
    m_length = std::max(m_length, 0.0f);
    if (m_length > m_distance) {
        // Assigning the distance itself is what lets the exact comparison in ReachedDestination
        // succeed. With 4 segments of 10 and a distance of 20, two are dropped and the last is
        // drawn whole.
        m_length = m_distance;
        // Whole segments beyond the length go; the first one always stays.
        while (m_parts.size() > 1 && static_cast<float>(m_parts.size() - 1) * m_segmentLength >= m_length) {
            m_parts.back()->ReqInvalidate();
            m_parts.pop_back();
        }
    }
    // Leaves before ScaleFraction would divide by zero.
    if (m_segmentLength <= 0.0f) {
        if (!m_parts.empty())
            m_parts.back()->SetScale(vector3df(1.0f, 1.0f, 1.0f));
        return;
    }
    if (m_parts.empty() && NewSegment(from, aim) == nullptr)
        return;
    float f = ScaleFraction();
    while (f > 1.0f && m_parts.size() < kTentacleMaxSegments) {
        CGameObject* last = m_parts.back();
        // The last segment may still be partly stretched; it must be full and refreshed before its
        // tip can seat the next. From one segment of 10 and a length of 25, f goes 2.5, 1.5, 0.5.
        last->SetScale(vector3df(1.0f, 1.0f, 1.0f));
        if (last->GetSceneNode() != nullptr)
            last->GetSceneNode()->updateAbsolutePosition(true);
        if (NewSegment(TipOf(last), aim) == nullptr)
            break;
        f = ScaleFraction();
    }
    // f stays above 1 when the pool gave nothing or the cap was reached, hence the limit.
    m_parts.back()->SetScale(vector3df(1.0f, std::min(f, 1.0f), 1.0f));
}

void CTentacleAIComponent::RemoveParts()
{
    for (CGameObject* part : m_parts)
        part->ReqInvalidate();
    m_parts.clear();
    if (m_root != nullptr)
        m_root->ReqInvalidate();
    m_root = nullptr;
}
