// Thread: the thread base of the online client (the ping). A subclass prepares in Prepare, works
// in Kernel, called again and again on the thread until Stop, and tidies in Finish. Start and
// Stop belong to the owner's thread; the stop flag is atomic, and the thread is always joined
// (by Stop, or by the destructor of a thread nobody stopped).
#pragma once

#include <atomic>
#include <thread>

class Thread
{
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual int Prepare() = 0;
    virtual int Kernel() = 0;
    virtual int Finish() = 0;

    // 0 when the thread runs; -1 when Prepare failed, the thread could not be made or one runs.
    int Start();
    // Ends the loop, joins the thread and calls Finish; 0 at once when not running.
    int Stop();
    bool IsCurrectThreadRunning() const { return m_thread.joinable(); }

protected:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_stop{true};
};
