#pragma once
// Places the title, the menu button and the instruction banner for the
// window's shape: above and below the board in portrait windows; in
// landscape ones (where above and below there is no room) beside the board
// itself, the title and the banner in the column on its left, level with
// its top and its buttons, and the menu button at its top right.
#include "draw/canvas.h"

namespace td {

class ScreenLayout : public Component {
public:
    Ref<RectTransform> title;
    Ref<RectTransform> banner;    // the banner's slot (its animation runs inside it)
    Ref<RectTransform> menu;      // the menu button
    float boardHalfWidth = 5.4f;  // world units, frame included
    float boardHalfHeight = 8.6f;
    float gap = 20;            // canvas units between the board and what sits beside it
    float maxColumn = 380;     // canvas units the side column's contents take at most
    float buttonsY = 112;      // canvas units from the bottom: the row of buttons under the board
    float bannerShownY = 200;  // where the banner rests in its slot when shown
    float minColumn = 230;     // canvas units a side column needs
    float bannerWidth = 340;   // canvas units of the banner itself

    bool Landscape() const { return landscape_; }
    // Lays the two out for the current screen.
    void Fit();

    void Start() override { Fit(); }
    void Update() override { Fit(); }
    void Serialize(FieldReader& r) override;

private:
    struct Place {
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Vec3 scale{1};
    };
    static Place Take(const RectTransform& rt);
    static void Put(RectTransform& rt, const Place& p);
    bool taken_ = false;
    bool landscape_ = false;
    float lastColumn_ = -1;
    Place titlePortrait_, bannerPortrait_, menuPortrait_;
    HAlign titleAlign_ = HAlign::Center;
};

}  // namespace td
