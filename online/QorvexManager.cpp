#include "online/QorvexManager.h"

#include "online/CLobbySkin.h"

QorvexManager* QorvexManager::Singleton = nullptr;

QorvexManager::QorvexManager()
{
    Singleton = this;
}

QorvexManager::~QorvexManager()
{
    if (Singleton == this)
        Singleton = nullptr;
}

void QorvexManager::SetLobbySkin(std::unique_ptr<CLobbySkin> lobby)
{
    m_lobbySkin = std::move(lobby);
}
