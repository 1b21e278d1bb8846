// Sequences: tweens played one after another as one tween.
#include <algorithm>

#include "base/log.h"
#include "motion/tween.h"
#include "motion/tween_timeline.h"

namespace td {

namespace {

class SequenceTween : public Tween {
public:
    struct Item {
        double at = 0;  // start, in seconds from the sequence's start
        std::shared_ptr<Tween> tween;
    };
    std::vector<Item> items;  // back to back, in order
    double lastQ = 0;

    bool AllAlive() const override {
        if (!Tween::AllAlive()) return false;
        for (auto& it : items)
            if (!it.tween->AllAlive()) return false;
        return true;
    }
    void DropCallbacks() override {
        Tween::DropCallbacks();
        for (auto& it : items) it.tween->DropCallbacks();
    }

    void Segment(int c, double p, DueCalls* due) override {
        double q = Eased(c, p) * duration;
        const bool forward = due && q >= lastQ - kTweenEps;
        lastQ = q;
        if (forward) {
            // In order, so their callbacks queue in time order however far
            // one frame jumps.
            for (auto& it : items) {
                if (it.at > q + kTweenEps) break;
                it.tween->AdvanceTo(std::min(q - it.at, it.tween->FullLength()), *due);
            }
            return;
        }
        // Backwards (a yo-yo cycle, a rewind): silently, latest first, so
        // the earliest tween on a value has the last word.
        for (size_t i = items.size(); i-- > 0;) {
            Item& it = items[i];
            it.tween->SeekTo(std::clamp(q - it.at, 0.0, it.tween->FullLength()));
        }
    }

    void BeginCycle(int c) override {
        if (Backward(c)) return;
        if (loopType == LoopType::Yoyo) {
            lastQ = 0;
            return;
        }
        Segment(c, 0, nullptr);  // a restart rewinds
    }
};

// The tween to put into `seq`, taken out of the manager's list; null (with
// a warning) when it cannot go in.
std::shared_ptr<Tween> TakeChild(SequenceTween& seq, const TweenRef& ref) {
    auto c = ref.Raw().lock();
    if (!c || c->Dead()) {
        Log::Warn("tween: adding an empty tween handle to a sequence; ignored");
        return nullptr;
    }
    if (c.get() == &seq || c->parent) {
        Log::Warn("tween: a tween can belong to one sequence only; ignored");
        return nullptr;
    }
    for (Tween* a = &seq; a; a = a->parent)
        if (a == c.get()) return nullptr;
    if (c->complete) return nullptr;
    if (c->loops < 0) {
        Log::Warn("tween: an endless tween inside a sequence runs once");
        c->loops = 1;
    }
    seq.mgr->Adopt(c);
    c->parent = &seq;
    return c;
}

}  // namespace

SequenceRef& SequenceRef::Append(const TweenRef& t) {
    auto s = std::dynamic_pointer_cast<SequenceTween>(t_.lock());
    if (!s || s->Dead() || !s->mgr) return *this;
    if (s->started) {
        Log::Warn("tween: a sequence cannot change once it has started");
        return *this;
    }
    if (auto c = TakeChild(*s, t)) {
        double at = s->duration;
        s->duration = at + c->FullLength();
        s->items.push_back({at, c});
    }
    return *this;
}

SequenceRef TweenManager::Sequence() { return SequenceRef(Add(std::make_shared<SequenceTween>())); }

}  // namespace td
