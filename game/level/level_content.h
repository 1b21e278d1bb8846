#pragma once
// Content of level records that no board can be laid out from: a level
// without stations, an obstacle or path number whose templates are
// missing, two station pairs with one path number, more pieces than a
// level may hold. Found when the level
// file is read, so the game refuses it instead of playing a broken board.
#include <functional>
#include <string>
#include <vector>

#include "level/level.h"

namespace td {

struct UnplayableContent {
    int level = 0;      // 1-based
    std::string field;  // record and field, as in the file: "stations[1].type"
    std::string what;
    // "level 3: stations[1].type: <what>"
    std::string Line() const;
};

// The most a level may hold, far above the shipped pack (at most 3 pairs,
// 5 obstacles and 4 stops) and the generator: every one is laid out,
// drawn and checked each frame.
inline constexpr size_t kMaxStationsPerLevel = 16;
inline constexpr size_t kMaxObstaclesPerLevel = 64;
inline constexpr size_t kMaxStopsPerLevel = 64;

// True when an object template exists at a resource path.
using TemplateExists = std::function<bool(const std::string& resourcePath)>;
TemplateExists TemplatesUnderResourceRoot();

// The first template path number `number` lacks ("Prefab/Train04"), or "".
std::string MissingPathTemplate(int number, const TemplateExists& exists);

// Every unplayable record, in file order.
std::vector<UnplayableContent> FindUnplayableContent(const std::vector<Level>& levels, const TemplateExists& exists);

}  // namespace td
