/*
 * Wraps a POSIX mutex and builds a readers-writer lock from two counters. The mutex guards only
 * the counters and is free while access is held, so that holders can come back to release it.
 */
#include "extern/AUVO/src/auvo_mutex.h"

#include <unistd.h>

namespace auvo {

Mutex::Mutex()
{
    pthread_mutex_init(&m_mutex, nullptr);
}

Mutex::Mutex(const Mutex&)
{
    pthread_mutex_init(&m_mutex, nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void AccessController::GetReadAccess()
{
    m_mutex.Lock();
    while (m_writer != 0) {
        m_mutex.Unlock();
        usleep(1000);
        m_mutex.Lock();
    }
    ++m_readers;
    m_mutex.Unlock();
}

void AccessController::ReleaseReadAccess()
{
    m_mutex.Lock();
    --m_readers;
    m_mutex.Unlock();
}

void AccessController::GetWriteAccess()
{
    m_mutex.Lock();
    // This test and the claim after the loop happen under one hold of the mutex, so no reader can
    // slip in between.
    while (m_writer != 0 || m_readers != 0) {
        m_mutex.Unlock();
        usleep(1000);
        m_mutex.Lock();
    }
    m_writer = 1;
    m_mutex.Unlock();
}

void AccessController::ReleaseWriteAccess()
{
    m_mutex.Lock();
    --m_writer;
    m_mutex.Unlock();
}

} // namespace auvo
