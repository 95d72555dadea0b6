/*
 * Keeps a match's non-owning list of objects, plus two queues of timed entries that refer to
 * objects by instance id rather than by pointer. A consumed power-up waits in the respawn queue
 * until the per-frame update looks its id up among the registered objects, enables it and has the
 * manager announce it. Dropped pick-ups wait in the other queue, whose expired ids are handed back
 * for the caller to act on. Both queues compare the caller's millisecond clock with the time
 * stored in the entry.
 */
#include "game/multiplayer/MpMatchObjects.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpManagerLink.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerUpComponent.h"

#include <algorithm>

void MpMatchObjects::SetFlagHome(int team, const vantry::core::vector3df& home, int flagId)
{
    m_flagHome[TeamIndex(team)] = home;
    m_flagId[TeamIndex(team)] = flagId;
}

void MpMatchObjects::Register(CGameObject* object)
{
    if (object != nullptr && std::find(m_objects.begin(), m_objects.end(), object) == m_objects.end())
        m_objects.push_back(object);
}

void MpMatchObjects::Unregister(CGameObject* object)
{
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return;
    // The id is read from the object itself, so it must still be alive here; an object that was
    // never registered returns above and leaves the respawns untouched.
    const int id = object->GetID();
    m_objects.erase(it);
    m_respawns.erase(std::remove_if(m_respawns.begin(), m_respawns.end(),
                                    [id](const SRespawn& r) { return r.id == id; }),
                     m_respawns.end());
}

CGameObject* MpMatchObjects::Find(int instanceId) const
{
    for (CGameObject* object : m_objects)
        if (object->GetID() == instanceId)
            return object;
    return nullptr;
}

void MpMatchObjects::AddRespawn(int instanceId, std::uint32_t now, int respawnSeconds)
{
    // With a delay of zero or less nothing is queued, so the object does not come back through
    // this list.
    if (respawnSeconds <= 0)
        return;
    SRespawn r;
    r.id = instanceId;
    r.time = now;
    r.delay = std::uint32_t(respawnSeconds) * 1000u;
    m_respawns.push_front(r);
}

void MpMatchObjects::UpdateRespawns(std::uint32_t now, MpManager& manager)
{
    for (auto it = m_respawns.begin(); it != m_respawns.end();) {
        // Unsigned subtraction stays right when the clock wraps: stored 4294967290 and now 10 give
        // 16 ms. A delay of 5000 still waits at exactly 5000 and ends at 5001.
        if (now - it->time <= it->delay) {
            ++it;
            continue;
        }
        // Neither call may add or remove respawns, since that would invalidate the deque iterator
        // held here. An id no longer registered is dropped without an announcement.
        if (CGameObject* object = Find(it->id)) {
            object->Enable(true);
            manager.MP_ServerAddMpPowerUpMessage(object, -1);
        }
        it = m_respawns.erase(it);
    }
}

static_assert(MpMatchObjects::FIRST_DROPPED_ID == CPowerUpComponent::FIRST_DROPPED_ID,
              "dropped pick-ups take the ids the pick-ups count as dropped");

void MpMatchObjects::AddDropped(int instanceId, std::uint32_t now)
{
    SDropped d;
    d.id = instanceId;
    d.time = now;
    m_dropped.push_front(d);
}

void MpMatchObjects::RemoveDropped(int instanceId)
{
    m_dropped.erase(std::remove_if(m_dropped.begin(), m_dropped.end(),
                                   [instanceId](const SDropped& d) { return d.id == instanceId; }),
                    m_dropped.end());
}

std::vector<int> MpMatchObjects::TakeExpiredDrops(std::uint32_t now)
{
    std::vector<int> expired;
    // New drops go in front, so the back is the oldest and the loop can stop at the first one
    // still within its time. This relies on AddDropped receiving times in order.
    while (!m_dropped.empty() && now - m_dropped.back().time > DROPPED_MS) {
        expired.push_back(m_dropped.back().id);
        m_dropped.pop_back();
    }
    return expired;
}

void MpMatchObjects::Clear()
{
    for (int i = 0; i < TEAMS; ++i) {
        m_flagHome[i] = vantry::core::vector3df();
        m_flagId[i] = 0;
    }
    m_objects.clear();
    m_respawns.clear();
    m_dropped.clear();
    m_nextDroppedId = FIRST_DROPPED_ID;
}

void MpMatchObjects::PutBackInScene(CGameObject* object)
{
    vantry::scene::ISceneNode* node = object != nullptr ? object->GetSceneNode() : nullptr;
    if (node == nullptr)
        return;
    // Under the root of the level's scene, whatever the node hung in: a flag left under a body
    // whose tree is no longer drawn, or under nothing, would otherwise lie on the ground unseen.
    // Without a level scene (no level loaded) the root of the node's own tree stands in for it.
    CLevel* level = CLevel::GetLevel();
    vantry::scene::ISceneNode* root =
        level != nullptr && level->GetSceneManager() != nullptr ? level->GetSceneManager()->getRootSceneNode() : nullptr;
    if (root == nullptr) {
        if (node->getParent() == nullptr)
            return;
        root = node->getParent();
        while (root->getParent() != nullptr)
            root = root->getParent();
    }
    // A node already directly under the root stays as it is.
    if (root != node->getParent())
        root->addChild(node);
}

MpManager* MpManagerLink::Manager() const
{
    return m_linkedManager != nullptr ? m_linkedManager : MpManager::Singleton;
}
