/*
 * Checks level records against size limits and against the templates that exist.
 * FindUnplayableContent goes through the levels in order and collects problems instead of stopping
 * at the first. Template lookups go through the TemplateExists callback, so a caller can pass its
 * own or the caching one made here.
 */
#include "level/level_content.h"

#include <map>
#include <memory>

#include "files/resources.h"

namespace td {

std::string UnplayableContent::Line() const { return "level " + std::to_string(level) + ": " + field + ": " + what; }

TemplateExists TemplatesUnderResourceRoot() {
    // Each level asks for the same few templates again: look each up once.
    auto seen = std::make_shared<std::map<std::string, bool>>();
    // Copies of the returned function share one cache through the pointer. Misses are remembered
    // too, so a template added later is not noticed by the same checker.
    return [seen](const std::string& path) {
        auto [it, fresh] = seen->try_emplace(path, false);
        if (fresh) it->second = Resources::Resolve(path, {".json"}).has_value();
        return it->second;
    };
}

std::string MissingPathTemplate(int number, const TemplateExists& exists) {
    // The cabin too: a train without one runs as nothing but its head.
    for (const char* kind : {"Train0", "StartPoint0", "EndPoint0", "Road0", "Cabin0"}) {
        // The 0 belongs to the kind and is no padding: number 4 gives "Prefab/Train04", 12 gives
        // "Prefab/Train012".
        std::string path = std::string("Prefab/") + kind + std::to_string(number);
        if (!exists(path)) return path;
    }
    return "";
}

std::vector<UnplayableContent> FindUnplayableContent(const std::vector<Level>& levels, const TemplateExists& exists) {
    std::vector<UnplayableContent> out;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& lv = levels[i];
        const int n = static_cast<int>(i) + 1;
        auto problem = [&](std::string field, std::string what) {
            out.push_back({n, std::move(field), std::move(what)});
        };
        if (lv.stations.empty()) problem("stations", "no station pair: the level could never finish");
        auto limit = [&](const char* field, size_t count, size_t max, const char* what) {
            // The limit itself is allowed: 16 station pairs pass, 17 are reported.
            if (count <= max) return true;
            problem(field, std::to_string(count) + " " + what + ", more than the " + std::to_string(max) +
                               " a level may hold");
            return false;
        };
        // Too many to look at one by one: one line says so.
        const bool stationsFit = limit("stations", lv.stations.size(), kMaxStationsPerLevel, "station pairs");
        const bool obstaclesFit = limit("obstacles", lv.obstacles.size(), kMaxObstaclesPerLevel, "obstacles");
        // The result is not needed: stops are not looked at one by one below, so too many of them
        // does not cut the other checks short.
        limit("betweenStations", lv.betweenStations.size(), kMaxStopsPerLevel, "stops");
        if (!stationsFit || !obstaclesFit) continue;
        std::map<int, size_t> firstWith;  // path number -> first station index
        for (size_t k = 0; k < lv.stations.size(); ++k) {
            const int no = lv.stations[k].type;
            const std::string field = "stations[" + std::to_string(k) + "].type";
            // emplace keeps the earlier entry, so a third pair with the same number also points to
            // the first. The templates were already checked for that one, hence the continue.
            if (auto [it, fresh] = firstWith.emplace(no, k); !fresh) {
                problem(field, "path number " + std::to_string(no) + " is already used by stations[" +
                                   std::to_string(it->second) + "]");
                continue;
            }
            if (std::string missing = MissingPathTemplate(no, exists); !missing.empty())
                problem(field, "path number " + std::to_string(no) + " has no template \"" + missing + "\"");
        }
        for (size_t k = 0; k < lv.obstacles.size(); ++k) {
            const std::string& type = lv.obstacles[k].type;
            const std::string field = "obstacles[" + std::to_string(k) + "].type";
            // Reported apart, as the lookup path would be just the folder prefix.
            if (type.empty())
                problem(field, "the obstacle type is empty");
            else if (!exists("Prefab/Obstacles/" + type))
                problem(field, "no obstacle template \"Prefab/Obstacles/" + type + "\"");
        }
    }
    return out;
}

}  // namespace td
