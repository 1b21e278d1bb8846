#pragma once
// The banner that slides in while the board is ready and rocks for
// attention; it slides out when the board stops being ready.
#include "engine/math.h"
#include "engine/object.h"

namespace td {

class InstructionBottom : public Component {
public:
    bool isShowing = false;
    Quat backupRotation{1, 0, 0, 0};

    void Awake() override { backupRotation = Obj().Rotation(); }
    void Show();
    void Hide();
};

}  // namespace td
