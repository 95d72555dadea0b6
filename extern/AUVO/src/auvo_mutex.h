// auvo::Mutex and auvo::AccessController: the sound engine's plain mutex and its polling
// readers-writer lock. Used by every object of the engine that two of its threads share.
// AccessController is not re-entrant for writers; read access may nest. Readers are admitted
// whenever no writer holds access, also while a writer waits.
#pragma once

#include <pthread.h>

namespace auvo {

class Mutex
{
public:
    Mutex();
    // A copy gets a fresh, unlocked mutex: copying the bytes of a POSIX mutex (possibly held)
    // is undefined behaviour.
    Mutex(const Mutex&);
    Mutex& operator=(const Mutex&) = delete;
    ~Mutex();

    void Lock();
    void Unlock();
    // True only when the lock was taken.
    bool TryLock();

private:
    pthread_mutex_t m_mutex;
};

// Takes a Mutex for the lifetime of a scope.
class MutexLock
{
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

class AccessController
{
public:
    AccessController() = default;

    // Each wait releases the mutex and polls every millisecond.
    void GetReadAccess();
    void ReleaseReadAccess();
    void GetWriteAccess();
    void ReleaseWriteAccess();

private:
    int m_readers = 0;
    int m_writer = 0;
    Mutex m_mutex;
};

} // namespace auvo
