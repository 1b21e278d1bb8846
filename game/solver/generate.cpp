/*
 * Draws random boards from a seed until one suits the wanted difficulty and style, and offers
 * tools to mirror, write out and compare boards. Next calls Draw for a candidate, checks it,
 * solves it and keeps it only if its difficulty lies in the band; a lone board must also prove
 * that a single road can hold its first stop. Draw and its helpers give up on a bad layout rather
 * than repair it, since another attempt is cheap. They all take numbers from the one state in the
 * generator, so the order of draws decides the boards.
 */
#include "solver/generate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "level/load_level.h"
#include "solver/script.h"

namespace td::solver {

namespace {

constexpr long kSearchSteps = 400000;  // per drawn board: bounds the search the same everywhere
// Ten times the normal budget, for the lone style's proof: there a search that stops early settles
// nothing.
constexpr long kProofSteps = 4000000;
// Stations, stops and obstacle centres stay this far in; the bottom is kept
// clearer (the edit buttons sit there and corners may not go below them).
constexpr double kStationX = 3.9, kStationLow = -6.4, kStationHigh = 7.2;
constexpr double kInnerX = 3.8, kInnerLow = -5.6, kInnerHigh = 6.5;

// Positions are rounded to tenths when drawn because Pos writes one decimal; the board that was
// checked and solved is then the one that is written out.
double Round1(double v) { return std::round(v * 10) / 10; }

// Station places on the rim, jittered when drawn.
const Vec2d kSlots[] = {{-3.5, 6.8}, {0, 6.8},  {3.5, 6.8}, {-3.5, -6.0}, {0, -6.0}, {3.5, -6.0},
                        {-4, 3.4},   {-4, 0.4}, {-4, -2.6}, {4, 3.4},     {4, 0.4},  {4, -2.6}};

double BoundingRadius(const std::vector<Shape>& shapes) {
    double r = 0;
    for (const Shape& s : shapes) {
        if (s.circle) r = std::max(r, std::sqrt(Dot(s.centre, s.centre)) + s.radius);
        for (Vec2d v : s.polygon) r = std::max(r, std::sqrt(Dot(v, v)));
    }
    return r;
}

std::string Pos(const Vec3& p) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "[%.1f, %.1f, 0]", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

// A level of the roads drawn: path i + 1 from stations[2i] to stations[2i + 1].
Level Roads(const std::vector<Vec2d>& stations, int paths) {
    Level level;
    for (int i = 0; i < paths; ++i) {
        const Vec2d a = stations[2 * i], b = stations[2 * i + 1];
        level.stations.push_back({i + 1, Vec3(static_cast<float>(a.x), static_cast<float>(a.y), 0.f),
                                  Vec3(static_cast<float>(b.x), static_cast<float>(b.y), 0.f)});
    }
    return level;
}

}  // namespace

std::optional<Band> BandFromName(const std::string& name) {
    if (name == "easy") return Band::Easy;
    if (name == "medium") return Band::Medium;
    if (name == "hard") return Band::Hard;
    return std::nullopt;
}

const char* BandName(Band band) {
    switch (band) {
        case Band::Easy: return "easy";
        case Band::Medium: return "medium";
        case Band::Hard: return "hard";
    }
    return "?";
}

// The low end belongs to the band and the high end does not, so a difficulty of exactly 5.0 is
// medium and one of 8.0 is hard.
double BandLow(Band band) { return band == Band::Easy ? 0.0 : band == Band::Medium ? 5.0 : 8.0; }
double BandHigh(Band band) { return band == Band::Easy ? 5.0 : band == Band::Medium ? 8.0 : 1e9; }

std::optional<Style> StyleFromName(const std::string& name) {
    // Compares against StyleName, so each spelling is kept in one place. A new style must be added
    // to this list as well as to that switch, or its name is not recognised.
    for (Style s : {Style::Rim, Style::Inside, Style::Wall, Style::Gate, Style::Maze, Style::Four, Style::Lone})
        if (name == StyleName(s)) return s;
    return std::nullopt;
}

const char* StyleName(Style style) {
    switch (style) {
        case Style::Rim: return "rim";
        case Style::Inside: return "inside";
        case Style::Wall: return "wall";
        case Style::Gate: return "gate";
        case Style::Maze: return "maze";
        case Style::Four: return "four";
        case Style::Lone: return "lone";
    }
    return "?";
}

// Every name in `types` needs an entry in `shapes`, as the lookups use at(), which throws for a
// missing key. Fill also needs at least one type to choose from.
Generator::Generator(std::uint64_t seed, Band band, ObstacleShapes shapes, Sizes sizes, std::vector<std::string> types,
                     Style style)
    : state_(seed), band_(band), style_(style), shapes_(std::move(shapes)), sizes_(sizes), types_(std::move(types)) {}

// Lays a wall of obstacles across the board at height y, leaving out those that would reach into
// the gap. On false the level may already hold part of the row, so callers drop the whole level.
bool Generator::Row(double y, double gapLo, double gapHi, Level& level, const std::vector<Vec2d>& keepClear) {
    // One round template per row, packed so no road fits between two.
    std::vector<std::string> round;
    for (const std::string& t : types_)
        if (BoundingRadius(shapes_.at(t)) <= 1.0) round.push_back(t);
    if (round.empty()) return false;
    const std::string& type = round[static_cast<size_t>(Between(0, static_cast<int>(round.size()) - 1))];
    const double r = BoundingRadius(shapes_.at(type));
    // Neighbours overlap by 0.1. Rounding can move each centre by 0.05, so two of them drift apart
    // by 0.1 at most and their bounding circles still touch.
    const double step = 2 * r - 0.1;
    // With r = 0.5 the centres run from -4.4 to 4.4 in steps of 0.9. The tiny 1e-9 keeps the last
    // place when the repeated additions end slightly above the limit.
    for (double x = -4.9 + r; x <= 4.9 - r + 1e-9; x += step) {
        // With r = 0.5 and a gap from -1.1 to 1.1, the obstacle at -1.7 ends at -1.2 and stays,
        // while the one at -0.8 reaches into the gap and is left out.
        if (x + r > gapLo && x - r < gapHi) continue;
        const Vec2d p{Round1(x), Round1(y)};
        // A station too near the row spoils the whole row. Leaving out just that obstacle would
        // open a second gap. With r = 0.5 and a station half of 0.7 the limit is 1.8.
        for (Vec2d q : keepClear)
            if (Distance(p, q) < r + sizes_.stationHalf + 0.6) return false;
        level.obstacles.push_back({type, Vec3(static_cast<float>(p.x), static_cast<float>(p.y), 0.f)});
    }
    return true;
}

// splitmix64: the same numbers from the same seed on every platform.
std::uint64_t Generator::Bits() {
    // Unsigned overflow wraps by definition, and the mixing relies on it. Each call moves state_
    // on, so adding, removing or reordering a draw changes the boards that follow from the same
    // seed.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Generator::Uniform(double lo, double hi) {
    // The top 53 bits, as many as a double holds exactly, are divided by 2^53 to give a number
    // from 0 up to but not including 1, then stretched to the range.
    return lo + (hi - lo) * (static_cast<double>(Bits() >> 11) * (1.0 / 9007199254740992.0));
}

// Both ends can come up: Between(2, 3) takes the remainder by 2 and adds 0 or 1 to 2. `hi` must
// not be below `lo`, or the remainder could be taken by zero.
int Generator::Between(int lo, int hi) {
    return lo + static_cast<int>(Bits() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Makes one try at a layout in the chosen style. Having no result is ordinary, as any spacing rule
// may fail, and Next simply draws again with the numbers that follow.
std::optional<Level> Generator::Draw() {
    if (style_ == Style::Wall || style_ == Style::Gate || style_ == Style::Maze) {
        // Every road crosses the rows: one station below them, one above.
        const int paths = band_ == Band::Easy ? 1 : band_ == Band::Medium ? Between(1, 2) : Between(2, 3);
        const int stops = band_ == Band::Easy ? 0 : band_ == Band::Medium ? Between(0, 1) : Between(1, 2);
        std::vector<Vec2d> stations;
        Level level;
        for (int i = 0; i < paths; ++i) {
            // Values inside braces are evaluated from left to right, so x is drawn before y with
            // every compiler and the seed keeps its meaning.
            Vec2d a{Round1(Uniform(-kStationX, kStationX)), Round1(Uniform(kStationLow, -4.4))};
            Vec2d b{Round1(Uniform(-kStationX, kStationX)), Round1(Uniform(4.8, kStationHigh))};
            // The road may start at either end of the board. The two stations need no check
            // against each other, being at least 4.8 + 4.4 = 9.2 apart in height.
            if (Between(0, 1)) std::swap(a, b);
            for (Vec2d q : stations)
                if (Distance(a, q) < 2.4 || Distance(b, q) < 2.4) return std::nullopt;
            stations.push_back(a);
            stations.push_back(b);
            level.stations.push_back({i + 1, Vec3(static_cast<float>(a.x), static_cast<float>(a.y), 0.f),
                                      Vec3(static_cast<float>(b.x), static_cast<float>(b.y), 0.f)});
        }
        std::vector<Vec2d> clear = stations;
        const bool left = Between(0, 1) == 1;
        if (style_ == Style::Maze) {
            const double y = Round1(Uniform(-0.8, 1.2));
            // Two rows 3.8 apart have their gaps at opposite sides, so a road has to swing across
            // the board between them. With `left` set, the upper gap is on the left and the lower
            // one on the right.
            if (!Row(y + 1.9, left ? -5 : 2.1, left ? -2.1 : 5, level, clear) ||
                !Row(y - 1.9, left ? 2.1 : -5, left ? 5 : -2.1, level, clear))
                return std::nullopt;
        } else if (style_ == Style::Gate) {
            const double at = Uniform(-1.5, 1.5);
            // The gap is 2.2 wide, with its middle at most 1.5 from the board's centre line.
            if (!Row(Round1(Uniform(-1.0, 2.0)), at - 1.1, at + 1.1, level, clear)) return std::nullopt;
        } else {
            if (!Row(Round1(Uniform(-1.0, 2.0)), left ? -5 : 2.6, left ? -2.6 : 5, level, clear)) return std::nullopt;
        }
        for (int i = 0; i < stops; ++i) {
            bool placed = false;
            // Fifty tries for each stop; a board too crowded by then is given up. `clear` holds
            // the stations and the stops placed so far, so new stops keep away from both.
            for (int tries = 0; tries < 50 && !placed; ++tries) {
                const Vec2d p{Round1(Uniform(-kInnerX, kInnerX)), Round1(Uniform(kInnerLow, kInnerHigh))};
                placed = true;
                for (Vec2d q : clear) placed = placed && Distance(p, q) >= 2.0;
                for (const Obstacle& o : level.obstacles) placed = placed && Distance(p, Flat(o.position)) >= 1.6;
                if (placed) {
                    clear.push_back(p);
                    level.betweenStations.push_back(Vec3(static_cast<float>(p.x), static_cast<float>(p.y), 0.f));
                }
            }
            if (!placed) return std::nullopt;
        }
        return level;
    }
    if (style_ == Style::Lone) {
        // Two or three roads on the rim; the first stop sits in a cove that
        // opens towards one station.
        const int paths = band_ == Band::Hard ? Between(2, 3) : 2;
        std::vector<Vec2d> stations;
        if (!RimStations(paths, stations)) return std::nullopt;
        Level level = Roads(stations, paths);
        // Any station of any road may be the one the cove opens to: with two roads the index runs
        // from 0 to 3. The cove comes before Fill, which then keeps its own stops and obstacles
        // away from it.
        if (!Cove(stations[static_cast<size_t>(Between(0, 2 * paths - 1))], level)) return std::nullopt;
        const int stops = band_ == Band::Easy ? 0 : band_ == Band::Medium ? Between(0, 1) : Between(1, 2);
        const int obstacles = band_ == Band::Easy ? 0 : band_ == Band::Medium ? Between(0, 1) : Between(1, 2);
        if (!Fill(stops, obstacles, stations, level)) return std::nullopt;
        return level;
    }
    // Rim, inside and four share the rest: stations first, then roads, then stops and obstacles.
    // Only the counts differ here; RimStations itself treats the inside style differently.
    const int paths = style_ == Style::Four   ? 4
                      : band_ == Band::Easy   ? Between(1, 2)
                      : band_ == Band::Medium ? Between(2, 3)
                                              : 3;
    int stops = band_ == Band::Easy ? Between(0, 2) : band_ == Band::Medium ? Between(1, 3) : Between(2, 4);
    int obstacles = band_ == Band::Easy ? Between(1, 2) : band_ == Band::Medium ? Between(2, 4) : Between(3, 5);
    if (style_ == Style::Four) {  // four roads fill the board: fewer things between them
        stops = band_ == Band::Easy ? 0 : band_ == Band::Medium ? Between(0, 1) : Between(1, 2);
        obstacles = band_ == Band::Easy ? 1 : band_ == Band::Medium ? Between(1, 2) : Between(2, 3);
    }
    std::vector<Vec2d> stations;
    if (!RimStations(paths, stations)) return std::nullopt;
    Level level = Roads(stations, paths);
    if (!Fill(stops, obstacles, stations, level)) return std::nullopt;
    return level;
}

// Appends two stations for each road, with partners next to each other at 2i and 2i + 1. Roads,
// Fill and the checks below rely on that pairing.
bool Generator::RimStations(int paths, std::vector<Vec2d>& stations) {
    std::vector<Vec2d> slots(std::begin(kSlots), std::end(kSlots));
    // A Fisher-Yates shuffle: each place swaps with one at or before it. Taking the first 2 *
    // paths slots then gives different places without repeats.
    for (size_t i = slots.size() - 1; i > 0; --i)
        std::swap(slots[i], slots[static_cast<size_t>(Between(0, static_cast<int>(i)))]);
    for (int i = 0; i < 2 * paths; ++i) {
        Vec2d p = slots[static_cast<size_t>(i)];
        if (style_ == Style::Inside)  // anywhere on the board, not only the rim
            p = {Round1(Uniform(-3.4, 3.4)), Round1(Uniform(-5.4, 6.2))};
        else
            p = {Round1(std::clamp(p.x + Uniform(-0.4, 0.4), -kStationX, kStationX)),
                 Round1(std::clamp(p.y + Uniform(-0.4, 0.4), kStationLow, kStationHigh))};
        for (Vec2d q : stations)
            if (Distance(p, q) < 2.4) return false;
        stations.push_back(p);
    }
    for (int i = 0; i < paths; ++i) {
        // Partners closer than 4.0 would make too short a road.
        if (Distance(stations[2 * i], stations[2 * i + 1]) < 4.0) return false;
        // No station sits on another pair's straight road.
        for (int j = 0; j < 2 * paths; ++j)
            if (j / 2 != i && PointSegmentDistance(stations[j], stations[2 * i], stations[2 * i + 1]) < 1.6)
                return false;
    }
    return true;
}

// Places a stop a short way in from the station `from` and rings it with obstacles, leaving the
// side facing that station open. It can return false with walls already added, so the caller must
// drop the level.
bool Generator::Cove(Vec2d from, Level& level) {
    std::vector<std::string> round;
    for (const std::string& t : types_)
        if (BoundingRadius(shapes_.at(t)) <= 1.0) round.push_back(t);
    if (round.empty()) return false;
    const std::string& type = round[static_cast<size_t>(Between(0, static_cast<int>(round.size()) - 1))];
    const double r = BoundingRadius(shapes_.at(type));
    // Into the board from the station, a little to one side.
    Vec2d u = Vec2d{0, 0.4} - from;
    // Turns the direction by up to 0.6 radians, about 34 degrees, either way, so that coves do not
    // all face the middle of the board.
    const double turn = Uniform(-0.6, 0.6);
    u = {u.x * std::cos(turn) - u.y * std::sin(turn), u.x * std::sin(turn) + u.y * std::cos(turn)};
    // Scaled to length 1 so that the distances below are in board units. The rim stations lie well
    // away from (0, 0.4), so the length is not zero.
    u = (1.0 / std::sqrt(Dot(u, u))) * u;
    const Vec2d stop{Round1(from.x + Uniform(2.3, 3.0) * u.x), Round1(from.y + Uniform(2.3, 3.0) * u.y)};
    if (std::fabs(stop.x) > kInnerX || stop.y < kInnerLow || stop.y > kInnerHigh) return false;
    for (const Station& s : level.stations)
        if (Distance(stop, Flat(s.start)) < 2.0 || Distance(stop, Flat(s.end)) < 2.0) return false;
    // Walls behind and beside the stop; the hard band closes it further round.
    const double pi = std::acos(-1.0);
    // Angles are measured from the direction leading away from the station: 0 is straight behind
    // the stop and 0.42 pi is about 76 degrees to the side. The optional pair at 0.74 pi, about
    // 133 degrees, narrows the opening.
    std::vector<double> angles{0, 0.42 * pi, -0.42 * pi};
    // The hard band skips the coin toss altogether, so it uses one random number fewer here.
    if (band_ == Band::Hard || Between(0, 1)) {
        angles.push_back(0.74 * pi);
        angles.push_back(-0.74 * pi);
    }
    // Leaves 0.5 between the stop's volume and a wall's bounding circle: with r = 0.5 and a stop
    // radius of 0.45 the centres are 1.45 apart.
    const double reach = r + sizes_.stopRadius + 0.5;
    for (double a : angles) {
        const Vec2d d{u.x * std::cos(a) - u.y * std::sin(a), u.x * std::sin(a) + u.y * std::cos(a)};
        const Vec2d p{Round1(stop.x + reach * d.x), Round1(stop.y + reach * d.y)};
        // Past the board's edge the edge itself closes the cove.
        if (std::fabs(p.x) + r > 4.9 || p.y - r < -7.0 || p.y + r > 7.8) continue;
        for (const Station& s : level.stations)
            if (Distance(p, Flat(s.start)) < r + sizes_.stationHalf + 0.4 ||
                Distance(p, Flat(s.end)) < r + sizes_.stationHalf + 0.4)
                return false;
        level.obstacles.push_back({type, Vec3(static_cast<float>(p.x), static_cast<float>(p.y), 0.f)});
    }
    // Only the walls just placed are in the level at this point. With fewer than two left on the
    // board there is too little of a cove.
    if (level.obstacles.size() < 2) return false;
    // Goes to the front so that the cove's stop is number 0, the one Next asks about when it looks
    // for the lone road.
    level.betweenStations.insert(level.betweenStations.begin(),
                                 Vec3(static_cast<float>(stop.x), static_cast<float>(stop.y), 0.f));
    return true;
}

// Adds stops and then obstacles at random places, working around what the level already holds. One
// item that finds no place fails the whole board, with the earlier ones already added.
bool Generator::Fill(int stops, int obstacles, const std::vector<Vec2d>& stations, Level& level) {
    const int paths = static_cast<int>(stations.size() / 2);
    std::vector<Vec2d> stopAt;
    // A cove's stop counts from the start, so new stops keep 2.0 away from it too.
    for (const Vec3& s : level.betweenStations) stopAt.push_back(Flat(s));
    for (int i = 0; i < stops; ++i) {
        bool placed = false;
        for (int tries = 0; tries < 50 && !placed; ++tries) {
            const Vec2d p{Round1(Uniform(-kInnerX, kInnerX)), Round1(Uniform(kInnerLow, kInnerHigh))};
            placed = true;
            for (Vec2d q : stations) placed = placed && Distance(p, q) >= 2.0;
            for (Vec2d q : stopAt) placed = placed && Distance(p, q) >= 2.0;
            for (const Obstacle& o : level.obstacles) placed = placed && Distance(p, Flat(o.position)) >= 1.8;
            if (placed) stopAt.push_back(p);
        }
        if (!placed) return false;
        level.betweenStations.push_back(
            Vec3(static_cast<float>(stopAt.back().x), static_cast<float>(stopAt.back().y), 0.f));
    }
    std::vector<std::pair<Vec2d, double>> taken;  // obstacle position, bounding radius
    // Walls of a cove are entered first, so new obstacles cannot overlap them.
    for (const Obstacle& o : level.obstacles) taken.push_back({Flat(o.position), BoundingRadius(shapes_.at(o.type))});
    for (int i = 0; i < obstacles; ++i) {
        bool placed = false;
        for (int tries = 0; tries < 60 && !placed; ++tries) {
            // Type and place are both drawn afresh on each try, so a large obstacle that does not
            // fit can give way to a smaller one.
            const std::string& type = types_[static_cast<size_t>(Between(0, static_cast<int>(types_.size()) - 1))];
            const std::vector<Shape>& outline = shapes_.at(type);
            Vec2d p;
            if (Uniform(0, 1) < 0.65) {  // in the way of a straight road
                const int k = Between(0, paths - 1);
                const Vec2d a = stations[2 * k], b = stations[2 * k + 1];
                // One draw after the other: the operands of + have no set order and
                // compilers differ (the browser build drew other boards from one seed).
                const double dx = Uniform(-0.5, 0.5), dy = Uniform(-0.5, 0.5);
                // Keeps to the middle part of the road: from (0, -6) to (0, 6.8), t = 0.5 gives
                // (0, 0.4) before the shift.
                const double t = Uniform(0.3, 0.7);
                p = a + t * (b - a) + Vec2d{dx, dy};
            } else {
                p = {Uniform(-kInnerX, kInnerX), Uniform(kInnerLow, kInnerHigh)};
            }
            // Rounded before the checks, so the place that passes them is exactly the place
            // stored.
            p = {Round1(p.x), Round1(p.y)};
            const double r = BoundingRadius(outline);
            bool ok = std::fabs(p.x) + r <= 4.9 && p.y - r >= -7.0 && p.y + r <= 7.8;
            // Obstacles are kept apart by their bounding circles, which is simple and errs on the
            // roomy side. Stations and stops are measured against the real outlines below, so a
            // long obstacle may still lie beside them.
            for (const auto& [q, rq] : taken) ok = ok && Distance(p, q) >= r + rq + 0.2;
            for (const Shape& s0 : outline) {
                Shape s = s0;
                s.centre = s.centre + p;
                for (Vec2d& v : s.polygon) v = v + p;
                for (Vec2d q : stations) ok = ok && ShapePointDistance(s, q) >= sizes_.stationHalf + 0.4;
                for (Vec2d q : stopAt) ok = ok && ShapePointDistance(s, q) >= sizes_.stopRadius + 0.6;
            }
            if (!ok) continue;
            taken.push_back({p, r});
            level.obstacles.push_back({type, Vec3(static_cast<float>(p.x), static_cast<float>(p.y), 0.f)});
            placed = true;
        }
        if (!placed) return false;
    }
    return true;
}

// Each attempt runs the cheap checks before the search. It returns the first board that passes
// them all, or nothing after maxAttempts; calling it again carries on from the current state.
std::optional<Generated> Generator::Next(int maxAttempts) {
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        std::optional<Level> level = Draw();
        if (!level || !CheckLevels({*level}).empty()) continue;
        Board board;
        if (!MakeBoard(*level, shapes_, sizes_, board, nullptr)) continue;
        Options o = GeneratorSearch();
        // The search may only settle on an answer that can also be written as a script, so a
        // returned solution can be played back.
        o.accept = [&](const Solution& s) { return MakeScript(board, s).ok; };
        Solution s = Solve(board, o);
        if (!s.solved || s.cornerCount == 0) continue;  // unsolved, or straight roads do
        if (s.difficulty < BandLow(band_) || s.difficulty >= BandHigh(band_)) continue;
        Generated g;
        // The level is moved out here, which is fine even if the lone check below rejects it: the
        // board was built earlier and the next attempt draws a new level.
        g.level = std::move(*level);
        g.solution = std::move(s);
        g.attempts = attempt;
        if (style_ == Style::Lone) {
            Options proof = ProofSearch();
            proof.accept = o.accept;
            // One full search for each road, with the first stop tied to that road. This is the
            // costly part, so it comes after the difficulty check.
            const std::vector<Solution> per = RoadsThatCanHold(board, 0, proof);
            g.loneRoad = OnlyRoad(per);
            // The road proved to be the only one must also be the one that passes the stop in the
            // solution being handed out.
            if (g.loneRoad < 0 || PathAtStop(board, g.solution, 0) != g.loneRoad) continue;
            g.loneStop = 0;
            // One entry for each road, in road order: the lone road gets an empty text and the
            // others the reason their search failed.
            for (size_t p = 0; p < per.size(); ++p)
                g.others.push_back(static_cast<int>(p) == g.loneRoad ? std::string() : per[p].reason);
        }
        return g;
    }
    return std::nullopt;
}

Options GeneratorSearch() {
    Options o;
    o.timeLimitSeconds = 1e9;  // steps bound the search, so every machine agrees
    o.maxNodes = kSearchSteps;
    o.maxExtraCorners = 3;
    return o;
}

Options ProofSearch() {
    Options o = GeneratorSearch();
    o.maxNodes = kProofSteps;
    return o;
}

// Solves the board once for each road, with `stop` tied to that road and the other stops left at
// -1. Results are in road order. A stop number out of range ties nothing, so each search is then
// the same.
std::vector<Solution> RoadsThatCanHold(const Board& board, size_t stop, const Options& options) {
    std::vector<Solution> out;
    for (size_t p = 0; p < board.paths.size(); ++p) {
        Options o = options;
        o.pinned.assign(board.stops.size(), -1);
        if (stop < o.pinned.size()) o.pinned[stop] = static_cast<int>(p);
        out.push_back(Solve(board, o));
    }
    return out;
}

// Returns the one road that can hold the stop, or -1 when none can, when two can, or when it is
// not certain. If road 1 is solved and roads 0 and 2 were searched to the end without an answer,
// the result is 1.
int OnlyRoad(const std::vector<Solution>& perPath) {
    int only = -1;
    for (size_t p = 0; p < perPath.size(); ++p) {
        if (perPath[p].solved) {
            if (only >= 0) return -1;
            only = static_cast<int>(p);
        } else if (!perPath[p].searchedAll) {
            return -1;  // a search cut short proves nothing
        }
    }
    return only;
}

namespace {
// The station area's middle: stations run from kStationLow to kStationHigh.
constexpr double kMiddleY = (kStationLow + kStationHigh) / 2;

// Heights mirror about 0.4, the middle of -6.4 and 7.2, so 6.8 becomes 0.8 - 6.8 = -6.0 and the
// station area maps onto itself. Rounding again removes the small errors of the float arithmetic.
Vec3 Mirrored(const Vec3& p, bool acrossX, bool acrossY) {
    const double x = acrossX ? -p.x : p.x;
    const double y = acrossY ? 2 * kMiddleY - p.y : p.y;
    return Vec3(static_cast<float>(Round1(x)), static_cast<float>(Round1(y)), p.z);
}
}  // namespace

// Makes the mirrored, flipped and half-turned copies of a level and keeps those whose layouts are
// new. The level itself is compared only if it is in `against`, so callers should include it
// there.
std::vector<Variant> NewVariants(const Level& level, const std::vector<Level>& against) {
    std::set<std::string> stations, obstacles;
    for (const Level& l : against) {
        stations.insert(StationLayoutKey(l));
        obstacles.insert(ObstacleLayoutKey(l));
    }
    std::vector<Variant> out;
    const struct {
        const char* how;
        bool x, y;
    } kinds[] = {{"mirror", true, false}, {"flip", false, true}, {"turn", true, true}};
    for (const auto& k : kinds) {
        Variant v{k.how, level};
        for (Station& s : v.level.stations) {
            s.start = Mirrored(s.start, k.x, k.y);
            s.end = Mirrored(s.end, k.x, k.y);
        }
        for (Vec3& s : v.level.betweenStations) s = Mirrored(s, k.x, k.y);
        for (Obstacle& o : v.level.obstacles) o.position = Mirrored(o.position, k.x, k.y);
        // A symmetric board mirrors onto itself or another: nothing new to play.
        const std::string sk = StationLayoutKey(v.level), ok = ObstacleLayoutKey(v.level);
        // Either layout being known is enough to reject a copy. Accepted copies join the sets, so
        // a later one cannot repeat an earlier one. Boards without obstacles all share the empty
        // obstacle key and so count as the same layout.
        if (stations.count(sk) || obstacles.count(ok)) continue;
        stations.insert(sk);
        obstacles.insert(ok);
        out.push_back(std::move(v));
    }
    return out;
}

// Builds the level's template as JSON text by hand. The children are gathered first and joined at
// the end, because JSON allows no comma after the last one.
std::string TemplateText(const Level& level, const std::string& name) {
    std::string out = "{\n  \"name\": \"" + name + "\",\n  \"children\": [\n";
    std::vector<std::string> items;
    for (const Station& s : level.stations) {
        // Two digits at least: 3 gives "03" and 12 stays "12".
        const std::string no = (s.type < 10 ? "0" : "") + std::to_string(s.type);
        items.push_back("    {\n      \"name\": \"PathHandler" + no + "\",\n      \"children\": [\n        {\n" +
                        "          \"name\": \"StartPoint" + no + "\",\n          \"position\": " + Pos(s.start) +
                        "\n        },\n        {\n          \"name\": \"EndPoint" + no +
                        "\",\n          \"position\": " + Pos(s.end) + "\n        }\n      ]\n    }");
    }
    for (size_t i = 0; i < level.betweenStations.size(); ++i)
        items.push_back("    {\n      \"name\": \"BetweenPoint" + (i ? " (" + std::to_string(i) + ")" : std::string()) +
                        "\",\n      \"position\": " + Pos(level.betweenStations[i]) + "\n    }");
    if (!level.obstacles.empty()) {
        std::map<std::string, int> copies;
        std::string list;
        for (size_t i = 0; i < level.obstacles.size(); ++i) {
            const Obstacle& ob = level.obstacles[i];
            // The count before this copy, so the first of a type has the plain name and the second
            // gets " (1)". Stops are numbered the same way above.
            const int n = copies[ob.type]++;
            list += "        {\n          \"name\": \"" + ob.type +
                    (n ? " (" + std::to_string(n) + ")" : std::string()) +
                    "\",\n          \"position\": " + Pos(ob.position) + "\n        }" +
                    (i + 1 < level.obstacles.size() ? ",\n" : "\n");
        }
        items.push_back("    {\n      \"name\": \"Obstacles\",\n      \"children\": [\n" + list + "      ]\n    }");
    }
    for (size_t i = 0; i < items.size(); ++i) out += items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}

namespace {
std::string Half(const Vec3& p) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f,%.1f", std::round(p.x * 2) / 2 + 0.0, std::round(p.y * 2) / 2 + 0.0);
    return buf;
}
}  // namespace

std::string StationLayoutKey(const Level& level) {
    std::vector<std::string> pairs;
    for (const Station& s : level.stations) {
        std::string a = Half(s.start), b = Half(s.end);
        // The smaller text goes first, so a road counts the same whichever end it starts from.
        if (b < a) std::swap(a, b);
        pairs.push_back(a + "-" + b);
    }
    // Sorted so that the order of the roads in the level does not matter either.
    std::sort(pairs.begin(), pairs.end());
    std::string key;
    for (const std::string& p : pairs) key += p + ";";
    return key;
}

std::string ObstacleLayoutKey(const Level& level) {
    std::vector<std::string> items;
    // The type is part of the key, so different obstacles in the same places make a different
    // layout.
    for (const Obstacle& o : level.obstacles) items.push_back(o.type + "@" + Half(o.position));
    std::sort(items.begin(), items.end());
    std::string key;
    for (const std::string& i : items) key += i + ";";
    return key;
}

// Counts the distinct layouts and sums up how many corners the solved roads use. Without any roads
// in `answers` the corner figures keep their initial values, which also avoids dividing by zero.
Variety MeasureVariety(const std::vector<Level>& levels, const std::vector<Solution>& answers) {
    Variety v;
    v.boards = static_cast<int>(levels.size());
    std::set<std::string> stations, obstacles;
    for (const Level& l : levels) {
        stations.insert(StationLayoutKey(l));
        obstacles.insert(ObstacleLayoutKey(l));
    }
    v.stationLayouts = static_cast<int>(stations.size());
    v.obstacleLayouts = static_cast<int>(obstacles.size());
    std::vector<int> perRoad;
    for (const Solution& s : answers)
        for (const auto& road : s.corners) perRoad.push_back(static_cast<int>(road.size()));
    if (!perRoad.empty()) {
        v.cornersMin = *std::min_element(perRoad.begin(), perRoad.end());
        v.cornersMax = *std::max_element(perRoad.begin(), perRoad.end());
        double sum = 0, sq = 0;
        for (int c : perRoad) sum += c;
        v.cornersMean = sum / static_cast<double>(perRoad.size());
        for (int c : perRoad) sq += (c - v.cornersMean) * (c - v.cornersMean);
        // The standard deviation over all roads: counts of 1 and 3 have a mean of 2 and a spread
        // of 1.
        v.cornersSpread = std::sqrt(sq / static_cast<double>(perRoad.size()));
    }
    return v;
}

std::string Variety::Line() const {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "variety: %d boards, %d station layouts, %d obstacle layouts, corners per road %d..%d "
                  "(mean %.2f, spread %.2f)",
                  boards, stationLayouts, obstacleLayouts, cornersMin, cornersMax, cornersMean, cornersSpread);
    return buf;
}

}  // namespace td::solver
