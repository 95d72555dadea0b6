// CLevelMessageBox: the level's paged message box, the controls' ILevelMessage seen through the
// level's ILevelMessageBox. The keys of a message are its pages' speakers and the parameter its
// hold time; the box lifts the on-foot interface's interact button when it opens and is not
// hurried by taps while the player is in its cinematic state. Made by the level at Init unless
// one was handed over; main thread only.
#pragma once

#include "game/level/LevelFrameHooks.h"

#include <memory>

class CLevel;
class ILevelMessage;

class CLevelMessageBox : public ILevelMessageBox
{
public:
    explicit CLevelMessageBox(CLevel& level);
    ~CLevelMessageBox() override;
    CLevelMessageBox(const CLevelMessageBox&) = delete;
    CLevelMessageBox& operator=(const CLevelMessageBox&) = delete;

    void Update(int dt) override;
    bool Init(const std::vector<int>& stringIds, const std::vector<int>& keys, int param) override;
    void Draw() override;
    void Reset() override;
    ILevelMessage* GetMessage() const { return m_message.get(); }

private:
    CLevel& m_level;
    std::unique_ptr<ILevelMessage> m_message;
};
