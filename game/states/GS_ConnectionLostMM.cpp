/*
 * Shows on a menu screen why a connection failed, and leaves multiplayer once the player confirms.
 * The constructor switches the menus to that screen and looks up its text box; Update sets the
 * text and handles the queued menu events. MessageStringId also serves GS_ConnectionLost.
 */
#include "game/states/GS_ConnectionLostMM.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTexts.h"
#include "game/multiplayer/MpManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <iterator>

GS_ConnectionLostMM::GS_ConnectionLostMM(int reason) : m_reason(reason)
{
    if (CMenuManager* menus = CMenuManager::Singleton) {
        menus->SendGoToMenuEvent(SCREEN);
        m_messageBox = dynamic_cast<CMenuTextBox*>(menus->FindObject(MESSAGE_BOX));
    }
}

int GS_ConnectionLostMM::MessageStringId(int reason)
{
    // The reason is the index, so the order matters: reason 2 gives 401, reason 6 gives 867, and 7
    // or -1 gives -1.
    static const int messages[] = {403, 402, 401, 404, 405, 144, 867};
    static_assert(std::size(messages) == 7, "one message per reason 0 to 6");
    return reason >= 0 && reason < int(std::size(messages)) ? messages[reason] : -1;
}

int GS_ConnectionLostMM::Create()
{
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->StopAllSFX();
    return 1;
}

void GS_ConnectionLostMM::Update()
{
    GS_NewBaseMenu::Update();
    // Reason 6 belongs to the in-game screen only.
    if (m_messageBox && m_reason >= 0 && m_reason <= 5)
        m_messageBox->SetStringById(MessageStringId(m_reason));
    // The events move to a local list because PopToState deletes this state, and m_events with it,
    // while the loop still runs over them.
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e != "ReturnToMainMenu")
            continue;
        if (MpManager* mp = MpManager::Singleton) {
            mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = false;
            mp->MP_EndCommunication();
        }
        if (QorvexManager::Singleton && QorvexManager::Singleton->GetLobbySkin())
            QorvexManager::Singleton->SetLobbySkin(nullptr);
        if (CMenuManager::Singleton)
            CMenuManager::Singleton->Reset();
        if (Application::HasInstance())
            Application::GetInstance()->PopToState(GSK_MENU);  // deletes this state
        return;
    }
}
