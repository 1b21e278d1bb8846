#include "solver/script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace td::solver {

namespace {

const Vec2d kTouchOffset{0.05, 1.1};  // a new corner appears this far from the finger
constexpr double kPressAhead = 0.4;   // ... measured from a point this much farther along the piece
constexpr double kMargin = 0.12;      // kept on top of every volume a press must miss
constexpr double kTrainSpeed = 3.8;
constexpr int kMoveSteps = 30;

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", std::round(v * 1000) / 1000 + 0.0);
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    if (s == "-0.0") s = "0.0";
    return s;
}
std::string Pt(Vec2d p) { return "[" + Num(p.x) + ", " + Num(p.y) + "]"; }
double Len(Vec2d v) { return std::sqrt(Dot(v, v)); }

double BoxPointDistance(Vec2d p, Vec2d c, double half) {
    const double dx = std::max(std::fabs(p.x - c.x) - half, 0.0);
    const double dy = std::max(std::fabs(p.y - c.y) - half, 0.0);
    return std::sqrt(dx * dx + dy * dy);
}

struct Laid {
    std::vector<Vec2d> v;  // vertex order: from the station with the smaller y
    bool reverse = false;
};

class Writer {
public:
    Writer(const Board& board) : board_(board) {
        for (const Board::Pair& p : board.paths) {
            Laid l;
            l.reverse = !(p.start.y < p.end.y);
            l.v = l.reverse ? std::vector<Vec2d>{p.end, p.start} : std::vector<Vec2d>{p.start, p.end};
            laid_.push_back(l);
        }
    }

    bool AddCorner(size_t path, Vec2d target, std::string& error) {
        std::vector<Vec2d>& v = laid_[path].v;
        const size_t k = v.size() - 2;
        const Vec2d a = v[k], b = v[k + 1], d = b - a;
        const Vec2d n = (1.0 / Len(d)) * d;
        std::vector<double> ts;
        for (int i = 4; i <= 36; ++i) ts.push_back(i / 40.0);
        std::stable_sort(ts.begin(), ts.end(),
                         [](double x, double y) { return std::fabs(x - 0.5) < std::fabs(y - 0.5); });
        for (double t : ts) {
            const Vec2d h = a + t * d;
            if (!PressClear(h, path, k)) continue;
            const Vec2d corner = a + (Len(h - a) + kPressAhead) * n + kTouchOffset;
            // The game would hold a corner appearing outside its area at the edge.
            const Sizes& sz = board_.sizes;
            if (corner.x < sz.cornerMin.x + 0.05 || corner.x > sz.cornerMax.x - 0.05 ||
                corner.y < sz.cornerMin.y + 0.05 || corner.y > sz.cornerMax.y - 0.05)
                continue;
            const Vec2d finger = h + (target - corner);
            v.insert(v.begin() + static_cast<long>(k) + 1, target);
            steps_.push_back("{\"press\": " + Pt(h) + "}");
            steps_.push_back("{\"move\": " + Pt(finger) + ", \"steps\": " + std::to_string(kMoveSteps) + "}");
            Wait(0.2);
            steps_.push_back("{\"release\": true}");
            Wait(0.3);
            return true;
        }
        error = "path " + std::to_string(board_.paths[path].number) + ": no clear place to press for the corner at " +
                Pt(target);
        return false;
    }

    void Wait(double s) {
        if (!steps_.empty() && steps_.back().rfind("{\"wait\": ", 0) == 0) {
            pendingWait_ += s;
            steps_.back() = "{\"wait\": " + Num(pendingWait_) + "}";
            return;
        }
        pendingWait_ = s;
        steps_.push_back("{\"wait\": " + Num(s) + "}");
    }

    void StartTrains() {
        Wait(0.5);
        double t = 0, finish = 0;
        for (size_t i = 0; i < board_.paths.size(); ++i) {
            steps_.push_back("{\"tap\": " + Pt(board_.paths[i].start) + "}");
            double length = 0;
            const std::vector<Vec2d>& v = laid_[i].v;
            for (size_t j = 0; j + 1 < v.size(); ++j) length += Len(v[j + 1] - v[j]);
            finish = std::max(finish, t + length / kTrainSpeed);
            if (i + 1 < board_.paths.size()) {
                Wait(0.6);
                t += 0.6;
            }
        }
        Wait(std::round((finish - t + 3.0) * 10) / 10);
        steps_.push_back("{\"click\": \"Canvas/FinishPanel/Next\"}");
        Wait(1.0);
    }

    std::string Text() const {
        std::string out = "[\n";
        for (size_t i = 0; i < steps_.size(); ++i) out += "  " + steps_[i] + (i + 1 < steps_.size() ? ",\n" : "\n");
        return out + "]\n";
    }

private:
    const Board& board_;
    std::vector<Laid> laid_;
    std::vector<std::string> steps_;
    double pendingWait_ = 0;

    // A press at h lands on piece k of `path` and nothing else.
    bool PressClear(Vec2d h, size_t path, size_t k) const {
        const Sizes& sz = board_.sizes;
        const std::vector<Vec2d>& v = laid_[path].v;
        if (std::min(Distance(h, v[k]), Distance(h, v[k + 1])) < 0.7) return false;
        for (const Shape& s : board_.shapes)
            if (ShapePointDistance(s, h) < kMargin + 0.1) return false;
        for (Vec2d s : board_.stops)
            if (Distance(h, s) < sz.stopRadius + kMargin + 0.1) return false;
        for (const Board::Pair& p : board_.paths)
            if (BoxPointDistance(h, p.start, sz.stationHalf) < kMargin + 0.3 ||
                BoxPointDistance(h, p.end, sz.stationHalf) < kMargin + 0.3)
                return false;
        for (const Laid& l : laid_)
            for (size_t j = 1; j + 1 < l.v.size(); ++j)
                if (Distance(h, l.v[j]) < sz.handleRadius + kMargin + 0.1) return false;
        for (size_t q = 0; q < laid_.size(); ++q)
            for (size_t j = 0; j + 1 < laid_[q].v.size(); ++j) {
                if (q == path && j == k) continue;
                if (PointSegmentDistance(h, laid_[q].v[j], laid_[q].v[j + 1]) < 2 * sz.roadHalfWidth + kMargin)
                    return false;
            }
        return true;
    }
};

}  // namespace

Script MakeScript(const Board& board, const Solution& solution) {
    Script out;
    Writer w(board);
    w.Wait(0.5);
    for (size_t p = 0; p < board.paths.size() && p < solution.corners.size(); ++p) {
        std::vector<Vec2d> corners = solution.corners[p];
        if (!(board.paths[p].start.y < board.paths[p].end.y)) std::reverse(corners.begin(), corners.end());
        for (Vec2d c : corners)
            if (!w.AddCorner(p, c, out.error)) return out;
    }
    w.StartTrains();
    out.ok = true;
    out.text = w.Text();
    return out;
}

}  // namespace td::solver
