// CMenuButtons: buttons a screen updates and draws together (the confirmation box and the death
// screen keep two animated buttons in one). Pressing a button of sound kind 2 is reported at
// once; pressing any other starts an exit: the other buttons slide off to the left at 25 pixels
// per frame, the pressed one follows when its pressed animation has ended, and Pressed(i)
// reports it once it is off the screen. The list owns its buttons. Indices outside the list
// are ignored (false, null). Main thread only.
#pragma once

#include <vector>

class CButton;

class CMenuButtons
{
public:
    CMenuButtons() = default;
    ~CMenuButtons();
    CMenuButtons(const CMenuButtons&) = delete;
    CMenuButtons& operator=(const CMenuButtons&) = delete;

    // Takes the button and raises its touch priority to 1.
    void AddButton(CButton* button);
    void Update();
    void Draw();
    bool Pressed(int index) const;
    bool IsExiting() const;
    void Reset();
    bool IsEnabled(int index) const;
    void SetEnabled(int index, bool on);
    CButton* GetButton(int index) const;
    int GetCount() const { return int(m_buttons.size()); }
    int GetSelected() const { return m_selected; }
    // For an animated button only.
    void SetMenuButtonAnim(int index, int normalAnim, int heldAnim, int pressedAnim);

private:
    std::vector<CButton*> m_buttons;
    int m_selected = -1;
};
