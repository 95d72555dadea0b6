// MpManagerLink: which multiplayer manager a match component works for: the one it was given
// (a test or tool running several managers in one process gives each object its own), else
// the application's. The manager must outlive the components linked to it.
#pragma once

class MpManager;

class MpManagerLink
{
public:
    void SetManager(MpManager* manager) { m_linkedManager = manager; }
    // Null outside a game that has a manager.
    MpManager* Manager() const;

private:
    MpManager* m_linkedManager = nullptr;
};
