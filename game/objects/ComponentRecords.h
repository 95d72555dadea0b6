// Every component configuration record class, and the table of type ids 0 to 117 that maps an
// id to its class. WithComponentRecordType lets the dispatcher (and tests) act on the class of
// an id without a table of function pointers per operation.
#pragma once

#include "game/objects/AnimatedRecord.h"
#include "game/objects/BossRecords.h"
#include "game/objects/CinematicRecord.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/MenuRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/SceneRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/objects/WorldRecords.h"

// Number of component type ids; valid ids are 0 to kComponentTypeCount - 1.
constexpr int kComponentTypeCount = 118;

// X(id, record class) for every type id, in id order.
#define COMPONENT_RECORD_TYPES(X)                                                                \
    X(0, CComponentBase) X(1, CComponentMesh) X(2, CComponentZonesOcclusion)                     \
    X(3, CComponentMetaZone) X(4, CComponentLevelSplit) X(5, CComponentTrigger)                  \
    X(6, CComponentWaypoint) X(7, CComponentMenuAnimation) X(8, CComponentAnimated)              \
    X(9, CComponentCollision) X(10, CComponentLight) X(11, CComponentActorsCollision)            \
    X(12, CComponentStateSet) X(13, CComponentHealth) X(14, CComponentTargetable)                \
    X(15, CComponentBreakable) X(16, CComponentMotion) X(17, CComponentRunScript)                \
    X(18, CComponentAwareness) X(19, CComponentAIController) X(20, CComponentThrowable)          \
    X(21, CComponentGruntAI) X(22, CComponentGruntAI_Config)                                     \
    X(23, CComponentAlienCommanderAI) X(24, CComponentAlienCommanderAI_Config)                   \
    X(25, CComponentAlienBossAI) X(26, CComponentMechAI) X(27, CComponentJump)                   \
    X(28, CComponentGrenade) X(29, CComponentEnemyGroup) X(30, CComponentProjectile)             \
    X(31, CComponentPlayerBaseComponent) X(32, CComponentPlayerComponent)                        \
    X(33, CComponentRemoteWeapon) X(34, CComponentRemotePlayer) X(35, CComponentSkin_Config)     \
    X(36, CComponentPlayerBikeComponent) X(37, CComponentPlayerBikeConfig)                       \
    X(38, CComponentPlayerCaughtComponent) X(39, CComponentPlayerCarComponent)                   \
    X(40, CComponentPlayerMachineGunComponent) X(41, CComponentPlayerMechComponent)              \
    X(42, CComponentPlayerControlledFlyComponent) X(43, CComponentPlayerControl)                 \
    X(44, CComponentMPPerks) X(45, CComponentThrowMotion) X(46, CComponentFireTrailAI)           \
    X(47, CComponentTutorial) X(48, CComponentDifficultyLevels) X(49, CComponentLensFlare)       \
    X(50, CComponentDroneAI) X(51, CComponentLaserTurretAI) X(52, CComponentCannonAI)            \
    X(53, CComponentCinematic) X(54, CComponentTentacleAI) X(55, CComponentMachineGunAI)         \
    X(56, CComponentInteractive) X(57, CComponentWeaponManager) X(58, CComponentWeapon)          \
    X(59, CComponentNPCWeapon) X(60, CComponentPowerManager) X(61, CComponentPowerUp)            \
    X(62, CComponentNPC) X(63, CComponentNPC_Config) X(64, CComponentNPCStatic)                  \
    X(65, CComponentAI) X(66, CComponentLevelProperties) X(67, CComponentGameLevels)             \
    X(68, CComponentMPLevels) X(69, CComponentCarPhysics) X(70, CComponentCarAI)                 \
    X(71, CComponentCarAI_Config) X(72, CComponentLevelPool) X(73, CComponentDoorAI)             \
    X(74, CComponentSpawnManager) X(75, CComponentElevatorAI) X(76, CComponentJumpPad)           \
    X(77, CComponentTeleport) X(78, CComponentSoundEmitter) X(79, CComponentFlag)                \
    X(80, CComponentHomeBase) X(81, CComponentDamageEmitter) X(82, CComponentMenuFonts)          \
    X(83, CComponentMenuSprites) X(84, CComponentMenuTableProps)                                 \
    X(85, CComponentMenuSweepFrames) X(86, CComponentMenuSweepStrings)                           \
    X(87, CComponentMenuMultiOptionTexts) X(88, CComponentMenuColor) X(89, CComponentAlign)      \
    X(90, CComponentZonesLink) X(91, CComponentUpgradeObject) X(92, CComponentUpgradesManager)  \
    X(93, CComponentMPXPGain) X(94, CComponentMPPowerUp) X(95, CComponentMPGameMode)             \
    X(96, CComponentGrenadeData) X(97, CComponentGrenadeTrigger) X(98, CComponentEnemyGrenades) \
    X(99, CComponentMPUnlockTableWeapons) X(100, CComponentMPUnlockTableItems)                   \
    X(101, CComponentMPUnlockTablePerks) X(102, CComponentMPLevelXPTable)                        \
    X(103, CComponentMPRankLevel) X(104, CComponentMPMusics) X(105, CComponentBuiltinBox)        \
    X(106, CComponentBuiltinPlane) X(107, CComponentBuiltinCylinder)                             \
    X(108, CComponentBuiltinSkyBox) X(109, CComponentBuiltinNavMesh)                             \
    X(110, CComponentBuiltinNavMeshAuto) X(111, CComponentBuiltinTerrain)                        \
    X(112, CComponentBuiltinEffect) X(113, CComponentBuiltinCollisionBox)                        \
    X(114, CComponentBuiltinCollisionPlane) X(115, CComponentBuiltinColors)                      \
    X(116, CComponentBuiltinWaypointBox) X(117, CComponentBuiltinCover)

// Calls f(static_cast<R*>(nullptr)) with R the record class of the type id and returns true;
// returns false without calling f for ids outside 0 to 117.
template <class F>
bool WithComponentRecordType(int type, F&& f)
{
    // The id is known only at run time while the class must be known at compile time, so the
    // switch holds one call of f for each class and runs the one that matches. Type 5 calls f with
    // a null CComponentTrigger pointer. That pointer carries nothing but the type: f may take the
    // class from it, for example to create a record, but must not read through it. Since the calls
    // for all the classes are compiled, f has to accept each of them, as a generic lambda does.
    switch (type) {
// Turns one table entry into one case. The return inside it keeps a matching id from running on
// into the next class's call, so f runs at most once. Whatever f returns is dropped, and true
// means only that the id has a class. A caller that loads a record through f must carry the
// success of the load out itself, for example in a variable the lambda captures by reference.
#define COMPONENT_RECORD_CASE(id, R)                                                             \
    case id:                                                                                     \
        f(static_cast<R*>(nullptr));                                                             \
        return true;
        // Expands to 118 cases, ids 0 to 117. An id entered twice in the table does not compile,
        // because a switch cannot hold two equal cases, but an id left out compiles and ends in
        // the default branch. The switch does not look at kComponentTypeCount: adding an entry for
        // id 118 makes this function accept 118, while the constant still gives 117 as the last
        // valid id until it is raised to 119. Both have to change together.
        COMPONENT_RECORD_TYPES(COMPONENT_RECORD_CASE)
#undef COMPONENT_RECORD_CASE
    default:
        // Negative ids and ids from 118 up arrive here, so a type number read from data needs no
        // range check before the call. Because f has not run, variables it would have set still
        // hold their earlier values; the caller should give them a starting value or test the
        // result before using them.
        return false;
    }
}
