#include "online/Thread.h"

#include "online/QXApi.h"

Thread::~Thread()
{
    // A subclass stops its thread in its own destructor; this only makes sure none outlives us.
    if (m_thread.joinable()) {
        m_stop.store(true);
        m_thread.join();
    }
}

int Thread::Start()
{
    if (m_thread.joinable() || Prepare() < 0)
        return -1;
    m_stop.store(false);
    try {
        m_thread = std::thread(&Thread::Run, this);
    } catch (...) {
        m_stop.store(true);
        return -1;
    }
    return 0;
}

void Thread::Run()
{
    QX_DEBUG_OUT("PthredSelf: %d\n", int32_t(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7FFFFFFF));
    while (!m_stop.load())
        Kernel();
}

int Thread::Stop()
{
    if (!m_thread.joinable())
        return 0;
    m_stop.store(true);
    m_thread.join();
    Finish();
    return 0;
}
