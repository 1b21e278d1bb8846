#pragma once
// The banner that slides in while the board is ready and rocks for
// attention; it slides out when the board stops being ready. It also
// carries short notices (why a start was refused) in a warning colour.
#include <string>

#include "base/math.h"
#include "motion/tween.h"
#include "scene/object.h"

namespace td {

class InstructionBottom : public Component {
public:
    bool isShowing = false;
    Quat backupRotation{1, 0, 0, 0};

    static constexpr Color kNoticeColor{0.86f, 0.15f, 0.15f, 1.f};

    void Awake() override;
    void Show();
    void Hide();
    // Shows `text` for `seconds`, then slides out (unless the board turned
    // ready meanwhile, which brings the authored text back). `over`: an
    // object the notice covers (a hint in the same place), hidden meanwhile.
    void ShowNotice(const std::string& text, double seconds, SceneObject* over = nullptr);
    bool ShowingNotice() const { return notice_; }

private:
    void SetLook(const std::string& text, const Color& card);
    void NoticeTimeUp();  // the notice's time is over: out it goes
    void StartRocking();  // slid in: rock for attention (not in reduced motion)
    void NoticeGone();    // a notice slid out: the authored look is back
    std::string readyText_;
    Color readyColor_{};
    bool notice_ = false;
    Ref<SceneObject> covered_;
    void Uncover();
    TweenRef noticeTimer_;
};

}  // namespace td
