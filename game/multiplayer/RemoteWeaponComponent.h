// RemoteWeaponComponent (type 33): the weapon model another player holds on this device. It
// keeps the weapon's ammunition as the host reports it and shows a muzzle flash for a while
// when that player fires; it fires nothing itself (the host decides shots, hits and damage).
// The remote-player component drives it and sets its three ammunition parameters from the
// weapon's own record. Counts of -1 mean unlimited (reserve) or no cap (maximum). Main
// thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/ProjectileRecords.h"

#include <cstdint>

namespace vantry {
namespace scene {
class ISceneNode;
}
} // namespace vantry

class RemoteWeaponComponent : public IComponent
{
public:
    static constexpr int TYPE = 33;

    explicit RemoteWeaponComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    ~RemoteWeaponComponent() override;

    // With a stream a private record (flash object id, two names, two integers); else the
    // library's. False when the stream's record did not read.
    bool Load(CMemoryStream* stream) override;
    // Ammunition from the initial amount (a full magazine first, the rest in reserve); the
    // flash object, when the library and the owner's model offer it, hangs hidden under the
    // record's node.
    void Init() override;
    // A shown flash hides once its time runs out.
    void Update(int dt) override;

    // The magazine refilled from the reserve (all of it when short; the reserve untouched when
    // unlimited).
    void DoReload();
    void InitWeapon() { DoReload(); }
    // The reserve set to n (capped at the maximum); the amount it grew by (0 when it was
    // already full).
    int SetTotalAmmo(int n);
    void SetAmmo(int n) { m_magazine = n; }
    void ResetWeapon();
    // spend: one cartridge fewer (the host's count may go below 0 here: only shown). flash: the
    // flash shows for the record's time.
    void DoFire(bool spend, bool flash);
    void StopMuzzleEffect();

    void SetInitialAmo(int n) { m_initialAmmo = n; }
    void SetMaxRechargeAmo(int n) { m_magazineSize = n; }
    void SetMaxAmo(int n) { m_maxAmmo = n; }
    int GetInitialAmo() const { return m_initialAmmo; }
    int GetMaxRechargeAmo() const { return m_magazineSize; }
    int GetMaxAmo() const { return m_maxAmmo; }
    int GetAmmo() const { return m_magazine; }
    int GetTotalAmmo() const { return m_totalAmmo; }
    std::int32_t GetFlashTime() const { return m_flashTime; }
    bool IsFlashShown() const { return m_flashShown; }
    CGameObject* GetMuzzleObject() const { return m_muzzle; }
    // Tests and tools without a library give the flash object themselves (not owned).
    void SetMuzzleObject(CGameObject* muzzle) { m_muzzle = muzzle; }
    const CComponentRemoteWeapon* GetRecord() const { return m_record.Get(); }

private:
    void ShowFlash(bool show);

    TComponentRecord<CComponentRemoteWeapon> m_record;
    std::int32_t m_totalAmmo = 0;
    std::int32_t m_magazine = 0;
    std::int32_t m_maxAmmo = -1;
    std::int32_t m_magazineSize = 0;
    std::int32_t m_initialAmmo = 0;
    // Made from the library by Init (then owned and deleted here) or given.
    CGameObject* m_muzzle = nullptr;
    bool m_ownsMuzzle = false;
    vantry::scene::ISceneNode* m_attachNode = nullptr;
    std::int32_t m_flashTime = -1;
    bool m_flashShown = false;
};
