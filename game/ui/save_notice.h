#pragma once
// "Progress can't be saved: …" over every screen while the stored settings
// fail to save; it goes away when a save succeeds. Reads the state of
// Settings::Current() each frame, so nothing has to tell it.
#include <string>

#include "scene/object.h"

namespace td {

class SaveNotice : public Component {
public:
    // The text for a save that failed with the system's error `err`, in
    // the current language.
    static std::string TextFor(int err);

    // Shows the notice for `err` (0 hides it) until the save state changes.
    void Show(int err);
    bool Showing() const { return shown_ != 0; }
    // The player's close button: hidden until a save fails anew.
    void Dismiss() { Show(0); }

    void Update() override;

private:
    int seen_ = 0;   // the settings' error last acted on
    int shown_ = 0;  // the error on screen
    std::string language_;
};

}  // namespace td
