/*
 * Wraps one ILevelMessage and forwards the level's calls to it, after the constructor has hooked
 * two callbacks that reach back into the level.
 */
#include "game/level/CLevelMessageBox.h"

#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CLevel.h"
#include "game/player/PlayerComponent.h"

CLevelMessageBox::CLevelMessageBox(CLevel& level) : m_level(level), m_message(std::make_unique<ILevelMessage>())
{
    // Evaluated at each call, so a player created later is still seen.
    m_message->m_isPlayerInCinematic = [this] {
        const PlayerComponent* player = m_level.GetPlayerComponent();
        return player != nullptr && player->GetState() == PlayerComponent::STATE_CINEMATIC;
    };
    m_message->m_onOpened = [this] {
        // The cast gives null for a missing or different interface, and then no button moves.
        if (auto* normal = dynamic_cast<CLevelInterfaceNormal*>(m_level.m_normalInterface))
            normal->MoveInteractButtonUp();
    };
}

CLevelMessageBox::~CLevelMessageBox() = default;

void CLevelMessageBox::Update(int dt)
{
    m_message->Update(dt);
}

bool CLevelMessageBox::Init(const std::vector<int>& stringIds, const std::vector<int>& keys, int param)
{
    return m_message->Init(stringIds, keys, float(param));
}

void CLevelMessageBox::Draw()
{
    m_message->Draw();
}

void CLevelMessageBox::Reset()
{
    m_message->Reset();
}
