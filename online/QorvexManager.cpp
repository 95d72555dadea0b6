#include "online/QorvexManager.h"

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
