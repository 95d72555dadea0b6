// CMenuSweep (template 4111): a horizontal carousel showing one item of a list at a time (a
// picture and a text). The finger drags the item sideways; past one item width the next or
// previous item takes its place; on release the move completes at the record's speed, wrapping
// round at both ends; a tap on either half steps once. Items can be locked by the multiplayer
// progression, asked through ISweepUnlocks. Main thread only.
#pragma once

#include "game/menus/MenuObjects.h"
#include "game/sound/SoundId.h"

#include <string>
#include <vector>

struct CTemplateMenuSweep : SMenuFontsBlock, SMenuSpritesBlock
{
    std::vector<int32_t> itemFrames;
    int32_t textFrameModule = 0;
    std::vector<std::string> itemTexts;
    int32_t id = 0, parentId = 0;
    std::string label;
    int32_t textFrame = 0, labelFrameModule = 0;
    std::string lockedText;
    int32_t reserved = 0;
    std::string sound;
    int32_t layoutFrame = 0, layoutFrameModule = 0, animation = 0;
    int32_t lockedSlotFrame = 0, lockedItemFrame = 0, category = 0, clipMargin = 0;
    float speed = 0.0f;
    int32_t initialItem = 0;
    std::string script;
    void Load(CMemoryStream* s);
};

// What the sweeps ask of the multiplayer progression. The multiplayer manager installs its
// answers when it is made and takes them back when it goes; without a manager every item is
// open and every rank is 0.
class ISweepUnlocks
{
public:
    virtual ~ISweepUnlocks() = default;
    virtual bool IsSelectionUnlock(int category, int item) = 0;
    virtual int GetLevelUnlock(int category, int item) = 0;
    // The perk id that begins perk-list entry item; -1 for none.
    virtual int GetPerkId(int item) = 0;
    virtual int GetPerkCount() = 0;
    virtual int GetPerkValue(int perk) = 0;
    // The rank at which the category's locked slot opens.
    virtual int GetSlotRank(int category) = 0;
};
ISweepUnlocks& SweepUnlocks();
// Null restores the default (everything open).
void SetSweepUnlocks(ISweepUnlocks* unlocks);

// A text from the string tables with at most one integer conversion ("%d", "%i", with flags
// and a width) filled with value; "%%" gives "%", any other "%" is copied as it stands. The
// text is never used as a format string.
std::string MenuFormatInt(const char* format, int value);

class CMenuSweep : public IMenuObject
{
public:
    CMenuSweep();
    ~CMenuSweep() override;

    void Load(CMemoryStream* s) override;
    void Load(CTemplateMenuSweep* record);
    void Init() override;
    void Update(int ms) override;
    void Render() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void OnTouchCancelled() override { m_released = true; }
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    bool IsSelectable() override { return false; }
    bool IsActive() override { return m_state == 1; }
    void SetActive(bool active) override { SetState(active ? 1 : 0); }
    void OnKeyReleased(int key) override;

    void SetState(int state);
    // Stores the selection; no handler runs.
    void SetSelected(int item) { m_selected = item; }
    int GetSelected() const { return m_selected; }
    int GetItemCount() const { return m_record ? int(m_record->itemFrames.size()) : 0; }
    // The text item i shows now (lock texts included); empty for none.
    std::string BuildItemText(int item) const;
    void SetButtonClip(int extra);
    void SetButtonClip(int shift, int extra);
    void ResetButtonClip();

    bool m_lockedSlot = false;
    CTemplateMenuSweep* m_record = nullptr;
    int32_t m_font = 0;
    int32_t m_layoutSprite = 0, m_animationSprite = 0;
    std::string m_labelName, m_lockedTextName;
    int32_t m_layoutFrame = 0, m_layoutFrameModule = 0;
    int32_t m_textFrame = 0, m_labelFrameModule = 0;
    std::string m_soundName;
    int32_t m_state = 0;
    int32_t m_animation = 0;
    int32_t m_selChangedHandler = -1;
    SoundId m_sound = nullptr;
    int32_t m_labelId = -1;
    int16_t m_labelX = 0, m_labelY = 0;
    int32_t m_selected = -1;
    int32_t m_clipMargin = 0;
    int32_t m_anchor = 0;
    int32_t m_drag = 0;
    int32_t m_offset = 0;
    float m_speed = 0.0f;
    std::vector<int32_t> m_itemTextIds;
    int32_t m_textFrameModule = 0;
    int16_t m_textX = 0, m_textY = 0;
    int32_t m_lockedSlotFrame = 0, m_lockedItemFrame = 0;
    int32_t m_lockedTextId = -1;
    int32_t m_category = 0;
    float m_marqueePhase = 0.0f;
    bool m_released = true;

private:
    int Width() const;
    void Step(int direction);
    void DrawItemPicture(int item, int x, int y) const;
    void DrawText(const std::string& text, int x, int y) const;
};
