// CLevelInterfaceSniper: the interface while the player aims the sniper rifle: a vertical zoom
// slider that sets the weapon's field of view (60 degrees at one end, 10 at the other), a button
// that ends aiming and a third sprite button, with the control scheme. The look sensitivity
// follows the zoom, and the zoom sounds play while the view changes and once when the finger
// leaves the slider. The HUD stays hidden while this interface is current.
#pragma once

#include "game/controls/CLevelInterfaceCommon.h"

#include <memory>

class CButtonSpr;
class CSlider;

class CLevelInterfaceSniper : public CLevelInterfaceCommon
{
public:
    static constexpr float MaxFov = 60.0f;
    static constexpr float MinFov = 10.0f;
    static constexpr float DefaultFov = 35.0f;

    explicit CLevelInterfaceSniper(ILevelInterfaceHost* level);
    ~CLevelInterfaceSniper() override;

    void Update(int ms) override;
    void Draw() override;
    void EnableControls(bool on) override;
    void ShowInteractButton(bool show) override;
    void EnableCustomizeMode(bool on) override;
    void ResetCustomization() override;
    bool SaveCustomization(vantry::io::IWriteFile* file) override;
    bool LoadCustomization(vantry::io::IReadFile* file) override;

    // A tenth of the slider's range wider (ZoomIn) or narrower (ZoomOut), within its ends.
    void ZoomIn();
    void ZoomOut();
    void UpdateCameraSensitivity(bool sniper);

    CButtonSpr* GetExitButton() const { return m_exit.get(); }
    CSlider* GetZoomSlider() const { return m_zoom.get(); }
    CButtonSpr* GetThirdButton() const { return m_third.get(); }

    bool m_unaimRequested = false;

private:
    bool m_zoomChanged = false;
    bool m_controlsShown = false;
    bool m_zooming = false;
    std::unique_ptr<CButtonSpr> m_exit;
    std::unique_ptr<CSlider> m_zoom;
    std::unique_ptr<CButtonSpr> m_third;
};
