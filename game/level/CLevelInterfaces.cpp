#include "game/level/CLevelInterfaces.h"

#include "game/app/Application.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/ControlSchemes.h"
#include "game/level/CLevel.h"
#include "game/player/PlayerComponent.h"

CBaseControlScheme* CLevelInterfaceHostAdaptor::GetBuiltControlScheme(int order)
{
    return order >= 0 && order < int(m_schemes.size()) ? m_schemes[std::size_t(order)] : nullptr;
}

void CLevelInterfaceHostAdaptor::DrawNumericText(int digits, const char* text)
{
    m_level.WriteHudDigits(digits, text);
}

CHud* CLevelInterfaceHostAdaptor::GetHud()
{
    return m_level.GetHud();
}

bool CLevelInterfaceHostAdaptor::IsCurrentInterface(const ILevelInterface* i) const
{
    return i != nullptr && i == m_level.m_currentInterface;
}

int CLevelInterfaceHostAdaptor::GetCinematicAlpha() const
{
    return m_level.GetCinematicAlpha();
}

bool CLevelInterfaceHostAdaptor::HasPlayer() const
{
    return m_level.GetPlayer() != nullptr;
}

void CLevelInterfaceHostAdaptor::PlayerInteract()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->Interact();
}

void CLevelInterfaceHostAdaptor::PlayerUnInteract()
{
    if (PlayerComponent* player = m_level.GetPlayerComponent())
        player->UnInteract();
}

CLevelInterfaces::CLevelInterfaces(CLevel& level)
    : m_host(level, m_schemes)
{
    m_ownedSchemes[0].reset(new ControlScheme());
    m_ownedSchemes[1].reset(new ControlScheme1());
    m_ownedSchemes[2].reset(new ControlScheme2());
    m_ownedSchemes[3].reset(new ControlScheme3());
    m_ownedSchemes[4].reset(new ControlScheme4());
    m_ownedSchemes[5].reset(new ControlScheme5());
    m_ownedSchemes[6].reset(new ControlScheme7());
    m_ownedSchemes[7].reset(new ControlScheme8());
    for (std::size_t i = 0; i < m_ownedSchemes.size(); ++i) {
        m_schemes[i] = m_ownedSchemes[i].get();
        m_schemes[i]->SetEnabled(false);
    }

    const bool gles2 = Application::HasInstance() && Application::GetInstance()->isOpenGLES2();
    m_normal.reset(new CLevelInterfaceNormal(&m_host));
    m_normal->EnableControls(false);
    m_machineGun.reset(new CLevelInterfaceMachineGun(&m_host));
    m_machineGun->EnableControls(false);
    m_sniper.reset(new CLevelInterfaceSniper(&m_host));
    m_sniper->EnableControls(false);
    m_mech.reset(new CLevelInterfaceMech(&m_host));
    m_mech->EnableControls(false);
    m_bike.reset(new CLevelInterfaceBike(&m_host, gles2));
    m_bike->EnableControls(false);
}

CLevelInterfaces::~CLevelInterfaces() = default;

CBaseControlScheme* CLevelInterfaces::Scheme(int order) const
{
    return order >= 0 && order < int(m_schemes.size()) ? m_schemes[std::size_t(order)] : nullptr;
}
