// CGameTrophy's running part: the statistics other subsystems feed, the per-frame multi-kill
// windows, in-game and online checks, the pop-up's phases, and the end-of-game rows. The
// pop-up's animations play on the interface sprite's instance; without one (no sprite
// loaded) they count as ended as soon as they start, so only the 5000 ms hold takes time.
#include "game/script/CGameTrophy.h"

#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "online/COVLive.h"
#include "online/QorvexManager.h"

#include <algorithm>
#include <cstdint>

namespace {

// Library ids and values the statistics' rules name.
const int TrophyPlayerLibraryId = 15;
const int TrophyProtectedLibraryId = 15028;
const int TrophyTranquilImmuneLibraryId = 15018;
const int TrophyRocketLibraryId = 10011;
const int TrophyMineLibraryId = 2035;
const int TrophyDoubleKillSourceId = 9042;
const int TrophyPowerUpLibraryId = 4108;
const int TrophyHiddenCarLibraryId = 4001;
const int TrophyCarPhysicsType = 69;
const int TrophyTranquilDamageType = 7;
const int TrophySuicidalDamageType = 8;
// A multi-kill window that was reached keeps this value until the statistics are cleared.
const int TrophyWindowReached = 111;

// A value from the service: never below 0 (the service's "unset" is negative).
std::int64_t TrophyTotal(std::int32_t v)
{
    return v > 0 ? v : 0;
}

} // namespace

bool CGameTrophy::GiveOnlineReward()
{
    m_achievements[ONLINE_REWARD_ROW].enabled = 1;
    m_achievements[ONLINE_REWARD_ROW].SetDone(true);
    return Save();
}

void CGameTrophy::ReadMatch()
{
    MpManager* mp = MpManager::Singleton;
    if (mp == nullptr)
        return;
    m_match = SMatch();
    m_match.multiplayer = mp->IsMultiplayerGame();
    m_match.localNetwork = mp->IsLocal();
    if (const MpPlayer* own = m_match.multiplayer ? mp->GetPlayer(mp->m_nPlayerIdx) : nullptr) {
        m_match.kills = own->m_kills;
        m_match.headshots = own->m_headshots;
        m_match.unfreezes = own->m_unfreezes;
        m_match.flags = own->m_flagCaptures;
        m_match.xp = own->m_xp;
    }
}

void CGameTrophy::CheckEndGameTrophy()
{
    ReadMatch();
    if (!Counting() || m_match.multiplayer || CGameSettings::Singleton == nullptr)
        return;
    const int difficulty = CGameSettings::Singleton->m_difficulty;
    const int row = difficulty == 1 ? 20 : difficulty == 2 ? 21 : -1;
    if (row < 0)
        return;
    AchievementEnableByStringId(ACHIEV_ATTR[row].titleId);
    Earn(row);
}

// ---- Statistics ----

void CGameTrophy::OnPlayerShotHit(int damageType, int victimLibraryId)
{
    if (damageType == TrophyTranquilDamageType && victimLibraryId != TrophyTranquilImmuneLibraryId)
        Bump(m_nTranquilKills);
}

void CGameTrophy::OnProjectileMissed(int projectileLibraryId)
{
    Bump(m_nShotsMissed);
    if (projectileLibraryId == TrophyRocketLibraryId)
        Bump(m_nRocketMisses);
}

void CGameTrophy::OnExplosionKills(int explosiveLibraryId, int kills)
{
    if (explosiveLibraryId == TrophyMineLibraryId)
        m_nMineBestKills = std::max(m_nMineBestKills, kills);
}

void CGameTrophy::OnPowerUpTaken(int libraryId)
{
    if (libraryId == TrophyPowerUpLibraryId)
        Bump(m_nPowerUpTaken);
}

void CGameTrophy::OnPlayerHealth(float health, float maximum)
{
    if (health > 0.0f && health <= maximum * 0.3f) {
        m_bLowHealth = true;
    } else if (m_bLowHealth) {
        m_bLowHealth = false;
        Bump(m_nLowHealthRecoveries);
    }
}

void CGameTrophy::OnPlayerKill(bool headshot, bool bulletTime, int weaponId, bool knownWeapon)
{
    if (headshot && bulletTime)
        Bump(m_nBulletTimeHeadshots);
    if (headshot)
        Bump(m_nHeadshotKills);
    // A streak of ten is final: it earns its row and no longer moves.
    std::int32_t& streak = m_nHeadshotStreak;
    if (m_achievements[14].enabled && streak <= 9)
        streak = headshot ? streak + 1 : 0;
    Bump(m_nPlayerKills);
    if (knownWeapon)
        Bump(m_killsByWeapon[weaponId]);
}

void CGameTrophy::OnCarCreated(bool enabledAndVisible)
{
    if (enabledAndVisible)
        Bump(m_nCarsCreated);
}

void CGameTrophy::OnObjectEnabledByScript(int libraryId, bool wasVisible)
{
    if (libraryId == TrophyHiddenCarLibraryId && !wasVisible)
        Bump(m_nCarsEnabled);
}

void CGameTrophy::UpdateOnHurt(const CGameObject* victim, int source, int damageType)
{
    (void)source;
    (void)damageType;
    ReadMatch();
    if (victim != nullptr)
        OnHurt(victim->GetTemplateID());
}

void CGameTrophy::UpdateOnDeath(const CGameObject* victim, int source, int damageType)
{
    ReadMatch();
    if (victim != nullptr)
        OnDeath(victim->GetTemplateID(), victim->GetComponent(TrophyCarPhysicsType) != nullptr, source,
                damageType);
}

void CGameTrophy::OnHurt(int victimLibraryId)
{
    if (m_match.multiplayer)
        return;
    if (m_achievements[18].enabled && victimLibraryId == TrophyPlayerLibraryId)
        Bump(m_nPlayerHurts);
}

void CGameTrophy::OnDeath(int victimLibraryId, bool victimIsCar, int source, int damageType)
{
    if (m_match.multiplayer)
        return;
    const Achievement* a = m_achievements;
    if (a[2].enabled && victimLibraryId == TrophyProtectedLibraryId)
        Bump(m_nProtectedDeaths);
    if (a[3].enabled && victimLibraryId == TrophyPlayerLibraryId)
        Bump(m_nPlayerDeaths);
    if (a[5].enabled && victimIsCar)
        Bump(m_nCarsDestroyed);
    if (a[12].enabled && damageType == TrophySuicidalDamageType)
        Bump(m_nSuicidalKills);
    if (a[13].enabled && source == TrophyMineLibraryId)
        Bump(m_nMineFrameKills);
    if (a[17].enabled && source == TrophyDoubleKillSourceId)
        Bump(m_nDoubleFrameKills);
}

// ---- Per frame ----

void CGameTrophy::Update()
{
    Update(Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0);
}

void CGameTrophy::Update(int frameMs)
{
    ReadMatch();
    UpdateMultiKillWindow(13, MINE_FRAME_KILLS, 4);
    UpdateMultiKillWindow(17, DOUBLE_FRAME_KILLS, 2);
    if (Counting()) {
        if (!m_match.multiplayer)
            CheckIngameTrophy();
        else if (!m_match.localNetwork)
            CheckOnlineTrophy(LeaderboardTotals());
    }
    if (m_popupShowing)
        UpdatePopup(frameMs);
    else
        StartNextPopup();
}

// Kills of one kind count between two updates: `needed` of them reach the window, fewer start
// it again from 0.
void CGameTrophy::UpdateMultiKillWindow(int row, ECounter counter, int needed)
{
    const Achievement& a = m_achievements[row];
    std::int32_t& kills = m_counters[counter];
    if (a.enabled && !a.done && kills != TrophyWindowReached)
        kills = kills >= needed ? TrophyWindowReached : 0;
}

void CGameTrophy::CheckIngameTrophy()
{
    const struct {
        int index;
        bool holds;
    } checks[] = {
        {0, m_nMechsKilled >= 2},
        {1, m_nTranquilKills >= 11},
        {6, m_nMineBestKills >= 2},
        {9, m_nLowHealthRecoveries >= 5},
        {11, m_nBulletTimeHeadshots >= 6},
        {12, m_nSuicidalKills >= 11},
        {13, m_nMineFrameKills == TrophyWindowReached},
        {14, m_nHeadshotStreak >= 10},
        {17, m_nDoubleFrameKills >= 2},
    };
    for (const auto& check : checks)
        if (check.holds && m_achievements[check.index].SetDone(false))
            m_earnedThisLevel.push_back(check.index);
}

CGameTrophy::SOnlineTotals CGameTrophy::LeaderboardTotals()
{
    SOnlineTotals t;
    const QorvexManager* manager = QorvexManager::Singleton;
    const COnline* online = manager != nullptr ? manager->GetOnline() : nullptr;
    const QorvexLeaderBoard* board = online != nullptr ? online->GetLeaderBoard() : nullptr;
    if (board == nullptr)
        return t;
    int death = 0, point = 0;
    board->getCurrentPlayerLeaderboardInfo(t.matches, t.kills, death, point, t.xp, t.wins, t.headshots,
                                           t.flags, t.unfreezes);
    for (int mode = 0; mode < 5; ++mode)
        t.playedByMode[mode] = board->getCurrentPlayerLeaderboardPlayedMatches(mode);
    return t;
}

// Sums are 64-bit: the totals come from the service and need not leave room for the match's.
void CGameTrophy::CheckOnlineTrophy(const SOnlineTotals& t)
{
    const std::int64_t kills = TrophyTotal(t.kills) + TrophyTotal(m_match.kills);
    const std::int64_t matches = TrophyTotal(t.matches);
    const std::int64_t headshots = TrophyTotal(t.headshots) + TrophyTotal(m_match.headshots);
    const std::int64_t wins = TrophyTotal(t.wins);
    const std::int64_t flags = TrophyTotal(t.flags) + TrophyTotal(m_match.flags);
    const std::int64_t unfreezes = TrophyTotal(t.unfreezes) + TrophyTotal(m_match.unfreezes);
    const std::int64_t xp = std::min<std::int64_t>(TrophyTotal(t.xp) + TrophyTotal(m_match.xp), INT32_MAX);
    const MpManager* mp = MpManager::Singleton;
    const int level = m_levelOfXP != nullptr ? m_levelOfXP(int(xp))
                      : mp != nullptr        ? mp->GetLevel(int(xp), mp->m_evolveCount)
                                             : 0;
    bool everyMode = true;
    for (std::int32_t played : t.playedByMode)
        everyMode = everyMode && played >= 10;
    const struct {
        int index;
        bool holds;
    } checks[] = {
        {23, kills >= 20},        {24, kills >= 1000},      {25, matches >= 20},
        {26, matches >= 1000},    {27, everyMode},          {28, headshots >= 100},
        {29, wins >= 10},         {30, wins >= 1000},       {31, level >= 15},
        {32, level >= 72},        {33, kills >= 2000},      {34, kills >= 5000},
        {35, kills >= 10000},     {36, headshots >= 200},   {37, headshots >= 500},
        {42, flags >= 10},        {43, flags >= 50},        {44, unfreezes >= 10},
        {45, unfreezes >= 50},
    };
    for (const auto& check : checks)
        if (check.holds)
            m_achievements[check.index].SetDone(true);
}

// True when `n` consecutive times of the list lie within the window.
// The times are the real clock's milliseconds in 32 bits, which wrap (every 49.7 days, and pass
// from the largest to the smallest int32 half way): the span is their difference modulo 2^32,
// right across either wrap; times out of order make a span too large to count.
static bool TrophyKillsWithin(const std::int32_t* times, int count, int n)
{
    for (int first = 0; first + n <= count; ++first) {
        const std::uint32_t span = std::uint32_t(times[first + n - 1]) - std::uint32_t(times[first]);
        if (span <= std::uint32_t(CGameTrophy::INSTAGIB_WINDOW_MS))
            return true;
    }
    return false;
}

void CGameTrophy::CheckInstagibKillTimes(const std::int32_t* times, int count)
{
    if (times == nullptr || count <= 0)
        return;
    if (count > 10) {
        times += count - 10;
        count = 10;
    }
    if (TrophyKillsWithin(times, count, 5))
        m_achievements[46].SetDone(true);
    if (TrophyKillsWithin(times, count, 10))
        m_achievements[47].SetDone(true);
}

// ---- Pop-up ----

void CGameTrophy::UpdatePopup(int frameMs)
{
    if (m_popupInstance)
        m_popupInstance->Update();
    switch (m_popupPhase) {
    case 1:
        StartPopupAnim(POPUP_ANIM_OPEN);
        m_popupPhase = 2;
        break;
    case 2:
        if (PopupAnimEnded()) {
            StartPopupAnim(POPUP_ANIM_SHOW);
            m_popupPhase = 3;
        }
        break;
    case 3:
        if (m_popupCountdown > 0)
            m_popupCountdown -= frameMs;
        else
            m_popupPhase = 4;
        break;
    case 4:
        StartPopupAnim(POPUP_ANIM_CLOSE);
        m_popupPhase = 5;
        break;
    default:
        if (PopupAnimEnded())
            m_popupShowing = false;
        break;
    }
}

void CGameTrophy::StartPopupAnim(int anim)
{
    if (m_popupInstance && m_popupInstance->m_sprite &&
        anim < m_popupInstance->m_sprite->GetAnimCount())
        m_popupInstance->SetAnim(anim);
}

// An animation the interface sprite lacks, or one whose frame never advances, would hold the
// pop-up on screen for good: it counts as ended.
bool CGameTrophy::PopupAnimEnded() const
{
    const CSpriteInstance* p = m_popupInstance.get();
    if (!p || !p->m_sprite)
        return true;
    const CSprite* sprite = p->m_sprite;
    if (p->m_anim < 0 || p->m_anim >= sprite->GetAnimCount() ||
        sprite->GetAnimFrameCount(p->m_anim) <= 0 ||
        sprite->GetAFrameDuration(p->m_anim, p->m_aframe) <= 0)
        return true;
    return p->IsAnimEnded();
}

// Rows from 23 up are match achievements: they pop up only in an online match, where they were
// earned, and are enabled again for their icon.
void CGameTrophy::StartNextPopup()
{
    const bool online = m_match.multiplayer && !m_match.localNetwork;
    for (int i = 0; i < ACHIEVEMENT_COUNT; ++i) {
        Achievement& a = m_achievements[i];
        if (!a.enabled || !a.done || a.shown)
            continue;
        if (i > 22) {
            if (!online)
                continue;
            AchievementEnableByStringId(ACHIEV_ATTR[i].titleId);
        }
        m_popupShowing = true;
        m_popupIndex = i;
        m_popupPhase = 1;
        m_popupCountdown = POPUP_MS;
        a.shown = 1;
        return;
    }
}
