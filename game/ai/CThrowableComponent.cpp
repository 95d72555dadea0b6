/*
 * Keeps the owner's entry among the AI controller's throwables in step with this component: Init
 * adds it, a reset removes it, and the destructor removes it only if it is still registered.
 */
#include "game/ai/CThrowableComponent.h"

#include "game/ai/CAIController.h"

void CThrowableComponent::Init()
{
    if (CAIController::Singleton != nullptr)
        CAIController::Singleton->AddThrowableObject(m_owner);
    ReInit();
}

void CThrowableComponent::ResetComponent()
{
    if (CAIController::Singleton != nullptr)
        CAIController::Singleton->RemoveThrowableObject(m_owner);
}

CThrowableComponent::~CThrowableComponent()
{
    CAIController* ai = CAIController::Singleton;
    if (ai != nullptr && ai->IsThrowableRegistered(m_owner))
        ai->RemoveThrowableObject(m_owner);
}
