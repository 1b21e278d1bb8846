// House ads, configuration: the AdCfg format, checked field by field; an
// error names the place and never echoes a value from the text.
#include "sdk/house_ads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "files/read_file.h"

namespace td {
namespace {

using Json = nlohmann::json;

// The error text in ParseConfig spells out the same four names by hand, and KindOf matches them by
// string, so a new position has to be added in all three places.
const char* const kKnown[] = {"main_inter", "main_reward", "native", "banner"};

// Works on bytes, with maxLen inclusive. The unsigned char matters because std::isalnum is
// undefined for negative values, which bytes of non-ASCII text can be where char is signed.
bool IsName(const std::string& s, std::size_t maxLen, bool allowDotDash) {
    if (s.empty() || s.size() > maxLen) return false;
    for (unsigned char c : s) {
        bool ok = std::isalnum(c) || c == '_' || (allowDotDash && (c == '.' || c == '-'));
        if (!ok) return false;
    }
    return true;
}

// A key as it may appear in an error line: only tame names are echoed.
std::string Shown(const std::string& key) { return IsName(key, 32, false) ? "\"" + key + "\"" : "an unknown key"; }

// Both bounds are inclusive, and a whole number such as 1 passes as well as 1.0. The output is
// written only on success, so a refused value leaves the default in place.
bool Number(const Json& j, double lo, double hi, double& out) {
    if (!j.is_number()) return false;
    double v = j.get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool Integer(const Json& j, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // The unsigned case comes first because is_number_integer is also true for unsigned values.
    // Comparing before the cast keeps a number above the int64 range from turning negative; this
    // needs hi to be zero or more.
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(hi)) return false;
        out = static_cast<std::int64_t>(v);
    } else if (j.is_number_integer()) {
        out = j.get<std::int64_t>();
    } else {
        // A number written with a fraction or exponent lands here, so 3.0 is refused where 3 is
        // accepted.
        return false;
    }
    // The output may already hold an out-of-range number at this point: -1 for a 0..9 field is
    // stored and then refused. Callers must use it only after true.
    return out >= lo && out <= hi;
}
}  // namespace

// ---- configuration ----

AdKind HouseAds::KindOf(const AdPositionConfig& p) {
    if (p.position == "main_reward") return AdKind::Reward;
    if (p.position == "native") return AdKind::Native;
    if (p.position == "banner") return AdKind::Banner;
    // Any other name counts as an interstitial. Among the names ParseConfig lets through, only
    // main_inter gets here.
    return AdKind::Inter;
}

const char* HouseAds::Suffix(AdKind k) {
    switch (k) {
        case AdKind::Inter: return "INTER";
        case AdKind::Reward: return "REWARDED";
        case AdKind::Native: return "NATIVE";
        case AdKind::Banner: return "BANNER";
    }
    // Reached only for a value outside the enumerators; without a default case, a compiler can
    // warn when a new kind is not handled above.
    return "";
}

// Stops at the first problem. The output is reset at the start and filled along the way, so after
// false it may hold part of a configuration and must not be used.
bool HouseAds::ParseConfig(const std::string& text, AdConfig& out, std::string& error) {
    out = AdConfig{};
    // Checked before parsing, so an oversized text costs no parse work. Exactly 65536 bytes still
    // passes.
    if (text.size() > kMaxConfigBytes) {
        error = "larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB";
        return false;
    }
    Json j;
    if (!ParseJson(text, j, error)) return false;
    if (!j.is_object()) {
        error = "the top level is not an object";
        return false;
    }
    // The JSON library keeps object keys sorted, so with several mistakes the one reported is the
    // first by key name, not by place in the text.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        const Json& v = it.value();
        if (k == "group") {
            // The type test has to come first: get<std::string> throws on a value that is not a
            // string.
            if (!v.is_string() || !IsName(v.get<std::string>(), 32, true))
                return error = "\"group\": expected a name of 1-32 letters, digits, '_', '.', '-'", false;
            out.group = v.get<std::string>();
        } else if (k == "receiver") {
            if (!v.is_string() || !IsName(v.get<std::string>(), 64, true))
                return error = "\"receiver\": expected an object name of 1-64 letters, digits, '_', '.', '-'", false;
            out.receiver = v.get<std::string>();
        } else if (k == "delay_report_seconds") {
            if (!Number(v, 0.01, 600, out.delaySeconds))
                return error = "\"delay_report_seconds\": expected a number in 0.01..600", false;
        } else if (k == "positions") {
            // Only the type is checked here; the entries are read after the loop, once the other
            // top-level keys have passed.
            if (!v.is_object()) return error = "\"positions\": expected an object", false;
        } else {
            error = Shown(k) + " is not a configuration key";
            return false;
        }
    }
    // Must precede the lookup below, since operator[] on a non-const object would insert a null
    // entry for a missing key. An empty object is accepted and gives no positions.
    if (!j.contains("positions")) {
        error = "\"positions\" is missing";
        return false;
    }
    const Json& positions = j["positions"];
    if (positions.size() > 16) return error = "\"positions\": more than 16 positions", false;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const std::string& name = it.key();
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
            error = "positions: " + Shown(name) + " is not an ad position (main_inter, main_reward, native, banner)";
            return false;
        }
        std::string at = "positions." + name;
        const Json& p = it.value();
        if (!p.is_object()) return error = at + ": expected an object", false;
        AdPositionConfig pc;
        pc.position = name;
        for (auto f = p.begin(); f != p.end(); ++f) {
            const std::string& k = f.key();
            const Json& v = f.value();
            std::int64_t n = 0;
            if (k == "fill") {
                if (!Number(v, 0, 1, pc.fillRate)) return error = at + ".fill: expected a number in 0..1", false;
            } else if (k == "load_seconds") {
                if (!Number(v, 0, 600, pc.loadSeconds))
                    return error = at + ".load_seconds: expected a number in 0..600", false;
            } else if (k == "seed") {
                if (!Integer(v, 0, 0xFFFFFFFFll, n))
                    return error = at + ".seed: expected an integer in 0..4294967295", false;
                // The range check above matches 32 bits exactly, so the cast loses nothing.
                pc.seed = static_cast<std::uint32_t>(n);
            } else if (k == "video_seconds" && name == "main_reward") {
                // For every other position this key falls through to the unknown-key error.
                if (!Number(v, 0.5, 120, pc.videoSeconds))
                    return error = at + ".video_seconds: expected a number in 0.5..120", false;
            } else if (k == "channel") {
                if (!Integer(v, 0, 9, n)) return error = at + ".channel: expected an integer in 0..9", false;
                pc.channel = static_cast<int>(n);
            } else if (k == "unit") {
                if (!v.is_string() || !IsName(v.get<std::string>(), 64, true))
                    return error = at + ".unit: expected a name of 1-64 letters, digits, '_', '.', '-'", false;
                pc.unit = v.get<std::string>();
            } else {
                error = at + ": " + Shown(k) + " is not a position key";
                return false;
            }
        }
        // An explicit unit can't be empty because IsName refuses that, so empty means none was
        // given. For main_inter the result is house_inter_main_inter.
        if (pc.unit.empty()) {
            // Indexed by the numeric value of AdKind, so the order must follow the enum.
            static const char* kinds[] = {"inter", "reward", "native", "banner"};
            pc.unit = std::string("house_") + kinds[static_cast<int>(KindOf(pc))] + "_" + name;
        }
        out.positions.push_back(std::move(pc));
    }
    return true;
}

}  // namespace td
