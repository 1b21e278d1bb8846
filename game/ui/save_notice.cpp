#include "ui/save_notice.h"

#include <cerrno>

#include "core/i18n.h"
#include "draw/canvas.h"
#include "files/settings.h"

namespace td {

std::string SaveNotice::TextFor(int err) {
    const char* reason;
    switch (err) {
        case EROFS:
        case EACCES:
        case EPERM: reason = Tr("the data folder is read-only"); break;
        case ENOSPC:
        case EDQUOT: reason = Tr("the disk is full"); break;
        default: reason = Tr("the data folder can't be written");
    }
    // TRANSLATORS: over the game while progress cannot be stored; {reason}
    // is one of the three texts above. Keep the line break.
    return Tr("Progress can't be saved:\n{reason}", {{"reason", reason}});
}

void SaveNotice::Show(int err) {
    shown_ = err;
    language_ = i18n::Language();
    SceneObject* box = Obj().Find("Box");
    if (!box) return;
    if (err != 0)
        if (SceneObject* l = box->Find("Label"))
            if (auto* t = l->GetComponent<Text>()) t->text = TextFor(err);
    box->SetActive(err != 0);
}

void SaveNotice::Update() {
    // Acts on changes only, so a notice shown by hand (the fit tests) stays.
    const int now = Settings::Current().SaveErrno();
    if (now != seen_) {
        seen_ = now;
        Show(now);
    } else if (shown_ != 0 && language_ != i18n::Language()) {
        Show(shown_);
    }
}

}  // namespace td
