#include "tools/sampledata/lib/SampleMatchPlayer.h"

#include "tools/golfile/lib/GolSamples.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include "game/objects/AnimatedRecord.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ProjectileRecords.h"

namespace sampledata {

namespace {

std::shared_ptr<CComponentTargetable> MatchRemoteBody()
{
    auto t = std::static_pointer_cast<CComponentTargetable>(golfile::MakeRecord(14));
    t->m_targetable = true;
    t->m_flag2 = true;
    for (const float* sphere : {MatchRemoteBodyLow, MatchRemoteBodyHigh}) {
        CContainerCapsule body;
        body.m_radius = sphere[0];
        body.m_position[2] = sphere[1];
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        t->m_bodies.push_back(body);
    }
    return t;
}

// The pistol entry of the remote-player record. The figure holds its own rifle in its right
// hand, so the weapon object carries no model; every move plays the figure's "idle" clip, whose
// root stays over the object's position (the "run" clip walks its root ahead, which would draw
// the body away from the place the shots are tested at).
CContainerWeapons MatchRemotePistolEntry()
{
    CContainerWeapons entry;
    entry.m_weaponType = MissionPistol;
    entry.m_remoteWeaponId = MatchRemotePistolTemplate;
    entry.m_attachNode = "rightHand";
    entry.m_secondWeaponId = 0;
    entry.m_available = true;
    entry.m_flag7 = true;
    // idle, forward, backward, (unused), (unused), side B, side A
    entry.m_anims.resize(7);
    for (CContainerAnims& anim : entry.m_anims)
        anim.m_name = "idle";
    return entry;
}

} // namespace

std::vector<golfile::STemplate> MatchRemotePlayerTemplates()
{
    using golfile::MakeRecord;
    auto base = golfile::BaseRecord(-1, 0.0f);  // a template's: no instance id
    auto [mesh, animated] = AnimatedModelRecords("soldier.bdae", "idle");
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MatchRemotePlayerHealth;
    auto remote = std::static_pointer_cast<CComponentRemotePlayer>(MakeRecord(34));
    remote->m_weapons = {MatchRemotePistolEntry()};
    // The death and the three power animations, in the record's order.
    remote->m_actionAnims = {"death", "crouch", "crouch", "crouch"};
    auto pistol = std::static_pointer_cast<CComponentRemoteWeapon>(MakeRecord(33));
    pistol->m_muzzleObjectId = -1;
    pistol->m_muzzleTime = 50;

    golfile::STemplate player;
    player.id = MatchRemotePlayerTemplate;
    player.name = "remote player";
    player.components = {{0, true, base},
                         {1, true, mesh},
                         {8, true, animated},
                         {13, true, health},
                         {14, true, MatchRemoteBody()},
                         {34, true, remote},
                         {35, true, MakeRecord(35)},
                         {44, true, SampleMatchPerksRecord()}};
    return {player, {MatchRemotePistolTemplate, "remote pistol", {}, {{33, true, pistol}}}};
}

} // namespace sampledata
