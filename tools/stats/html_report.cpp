// The report as one self-contained page: inline SVG charts over the same
// tables the text report prints. No script, font, style sheet or picture is
// fetched, so the page opens the same anywhere, offline.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "report.h"

namespace stats {
namespace {

// Makes text fit for both element content and attribute values. Control bytes other than newline
// and tab become visible text, so an escape byte prints as \x1b, while bytes from 0x80 up pass
// unchanged and UTF-8 sequences stay whole.
std::string Esc(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            case '\'': o += "&#39;"; break;  // attributes are single-quoted
            default:
                // The cast matters where char is signed: without it every byte of a UTF-8 sequence
                // would be negative, count as below 0x20 and be written as hex.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\x%02x", static_cast<unsigned char>(c));
                    o += b;
                } else {
                    o += c;
                }
        }
    }
    return o;
}

// Used for coordinates as well as figures. One decimal keeps the page small, and snprintf cuts a
// number too long for the buffer instead of overrunning it.
std::string F(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// An axis top for counts: a multiple of 4, so every grid line is whole.
double CountMax(double v) { return std::max(4.0, std::ceil(v / 4.0) * 4.0); }

// Counts as integers, anything else with one decimal.
std::string V(double v) {
    // The size test comes first so that llround stays within long long. 12.0 gives "12" and 12.5
    // gives "12.5"; a NaN fails the comparison and goes to F.
    if (std::fabs(v) < 1e15 && std::fabs(v - std::round(v)) < 1e-9)
        return std::to_string(static_cast<long long>(std::llround(v)));
    return F(v);
}

// A "nice" axis top at or above v: 1, 2 or 5 times a power of ten.
double NiceMax(double v) {
    // log10 has no finite result for zero, and callers divide by the returned top, so an axis with
    // nothing above zero gets 1.
    if (v <= 0) return 1;
    // p is the power of ten at or just below v, and the first step that reaches v wins: for 37, p
    // is 10, the steps up to 3.0 give at most 30, and 4.0 gives 40.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (m * p >= v) return m * p;
    // Reached when rounding in log10 or pow leaves p so small that even the last step falls short
    // of v.
    return 10 * p;
}

// One set of bars. values runs parallel to the labels handed to Columns or Bars, which index it
// without a check, so it needs a value for each label. colour is written into attributes without
// Esc and must be a plain colour.
struct Series {
    std::string name, colour;
    std::vector<double> values;
};

// In viewBox units, not pixels: the style sheet stretches each svg to the width of its section,
// and the drawing scales with it.
constexpr int kW = 960;

// A chart's opening: its accessible name and description, and one fill
// pattern per series after the first (stripes, dots, cross-hatch), so the
// series differ by more than colour.
void Open(std::ostream& o, const std::string& id, double h, const std::string& name,
          const std::vector<Series>& series) {
    // All charts share one HTML document, so id must be unique on the page; the title, description
    // and pattern ids are built from it. The svg element is left open for the caller to fill and
    // close.
    o << "<svg viewBox='0 0 " << kW << " " << F(h) << "' role='img' aria-labelledby='" << id << "-t " << id
      << "-d'><title id='" << id << "-t'>" << Esc(name) << "</title><desc id='" << id << "-d'>";
    // The description names the same look that the pattern loop below draws for each index, so a
    // change to one needs the other. From the fourth series on, both use the cross-hatch.
    for (std::size_t k = 0; k < series.size(); ++k)
        o << (k ? "; " : "") << Esc(series[k].name)
          << (k == 0   ? " solid"
              : k == 1 ? " striped"
              : k == 2 ? " dotted"
                       : " cross-hatched");
    o << "</desc><defs>";
    for (std::size_t k = 1; k < series.size(); ++k) {
        // The tile is first filled with the series colour and then overlaid with a white motif.
        // The rotation turns the upright stripes of the second series into diagonals.
        o << "<pattern id='" << id << "-p" << k << "' width='6' height='6' patternUnits='userSpaceOnUse'"
          << (k == 1 ? " patternTransform='rotate(45)'" : "") << "><rect width='6' height='6' fill='"
          << series[k].colour << "'/>";
        if (k == 1)
            o << "<rect width='2' height='6' fill='#FFFFFF' opacity='0.75'/>";
        else if (k == 2)
            o << "<circle cx='3' cy='3' r='1.3' fill='#FFFFFF' opacity='0.85'/>";
        else
            o << "<path d='M0 0L6 6M6 0L0 6' stroke='#FFFFFF' stroke-width='1.2' opacity='0.8'/>";
        o << "</pattern>";
    }
    o << "</defs>";
}

// Refers to the pattern that Open defined under the same id and index, so Open must have run with
// this id and these series; otherwise the reference leads nowhere.
std::string Fill(const std::string& id, const std::vector<Series>& series, std::size_t k) {
    return k == 0 ? series[0].colour : "url(#" + id + "-p" + std::to_string(k) + ")";
}

// y is the baseline of the text; the swatch starts 11 units above it to sit level with the
// letters.
void Legend(std::ostream& o, const std::string& id, const std::vector<Series>& series, double x, double y) {
    for (std::size_t k = 0; k < series.size(); ++k) {
        const Series& s = series[k];
        o << "<rect x='" << F(x) << "' y='" << F(y - 11) << "' width='14' height='14' rx='2' fill='"
          << Fill(id, series, k) << "' stroke='#334155' stroke-width='0.8'/><text x='" << F(x + 19) << "' y='" << F(y)
          << "' class='legend'>" << Esc(s.name) << "</text>";
        // SVG text does not report its width here, so it is estimated at 7.5 units a byte, plus 32
        // for the swatch and gaps. "players who started" has 19 bytes and moves the next entry
        // 174.5 units to the right.
        x += 32 + 7.5 * static_cast<double>(s.name.size());
    }
}

// Columns per label; `stacked` piles the series, otherwise each later
// series is drawn narrower inside the earlier one (a part of the whole).
void Columns(std::ostream& o, const std::string& id, const std::string& name, const std::vector<std::string>& labels,
             const std::vector<Series>& series, bool stacked, const std::string& axisLabel) {
    // The margins hold the tick figures, the column labels and the legend. They leave a plot of
    // 888 by 190 units.
    const double h = 260, top = 30, left = 56, bottom = 40, right = 16;
    const double plotW = kW - left - right, plotH = h - top - bottom;
    double maxV = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        double sum = 0;
        for (const Series& s : series) {
            // The height this column will reach: the total of its series when stacked, the tallest
            // of them otherwise.
            sum = stacked ? sum + s.values[i] : std::max(sum, s.values[i]);
        }
        maxV = std::max(maxV, sum);
    }
    // At least 4 even when all counts are zero, so the divisions by top_v below hold. A highest
    // column of 13 gives 16, with grid lines at 0, 4, 8, 12 and 16.
    const double top_v = CountMax(maxV);
    Open(o, id, h, name, series);
    for (int k = 0; k <= 4; ++k) {
        // SVG y grows downwards, so heights are subtracted from the bottom edge of the plot.
        const double v = top_v * k / 4, y = top + plotH - plotH * k / 4;
        o << "<line x1='" << left << "' x2='" << kW - right << "' y1='" << F(y) << "' y2='" << F(y)
          << "' class='grid'/><text x='" << left - 6 << "' y='" << F(y + 4) << "' class='tick' text-anchor='end'>"
          << V(v) << "</text>";
    }
    o << "<text x='14' y='" << F(top + plotH / 2) << "' class='tick' transform='rotate(-90 14 " << F(top + plotH / 2)
      << ")' text-anchor='middle'>" << Esc(axisLabel) << "</text>";
    const double slot = labels.empty() ? plotW : plotW / static_cast<double>(labels.size());
    const double barW = std::min(44.0, slot * 0.7);
    // Leaves at least 28 units between printed labels so that they don't run into each other. With
    // 100 labels a slot is 8.88 units, 28 / 8.88 is about 3.15, and each fourth label is printed.
    const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(28.0 / slot)));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double cx = left + slot * (static_cast<double>(i) + 0.5);
        double base = 0;
        for (std::size_t k = 0; k < series.size(); ++k) {
            const double v = series[k].values[i];
            // Side by side in depth, each series loses 30 % of the full width: 44, 30.8, 17.6,
            // 4.4. A fifth would come out negative, so this form takes four series at most.
            const double w = stacked ? barW : barW * (1.0 - 0.3 * static_cast<double>(k));
            const double y0 = stacked ? base : 0;
            const double y1 = y0 + v;
            const double py1 = top + plotH - plotH * y1 / top_v, py0 = top + plotH - plotH * y0 / top_v;
            // A zero draws nothing; its outline would otherwise leave a line on the axis that
            // looks like a small value.
            if (v > 0)
                o << "<rect x='" << F(cx - w / 2) << "' y='" << F(py1) << "' width='" << F(w) << "' height='"
                  << F(py0 - py1) << "' rx='3' fill='" << Fill(id, series, k)
                  << "' stroke='#334155' stroke-width='0.6'><title>" << Esc(labels[i]) << ": " << Esc(series[k].name)
                  << " " << V(v) << "</title></rect>";
            // The next series starts where this one ended. This runs for a zero too, which leaves
            // the base where it was.
            if (stacked) base = y1;
        }
        if (i % every == 0)
            o << "<text x='" << F(cx) << "' y='" << F(top + plotH + 16) << "' class='tick' text-anchor='middle'>"
              << Esc(labels[i]) << "</text>";
    }
    Legend(o, id, series, left, h - 6);
    o << "</svg>\n";
}

// Horizontal bars, one group per label (names can be long); `percent`
// draws shares on a 0-100 % axis.
void Bars(std::ostream& o, const std::string& id, const std::string& name, const std::vector<std::string>& labels,
          const std::vector<Series>& series, bool percent = false) {
    // Each series takes 14 units and each group 14 more as a gap, so three series make rows of 56.
    // The chart grows with the number of labels instead of squeezing them.
    const double rowH = 14.0 * static_cast<double>(series.size()) + 14, top = 10, left = 200, right = 70;
    const double h = top + rowH * static_cast<double>(labels.size()) + 30;
    double maxV = 0;
    for (const Series& s : series)
        for (double v : s.values) maxV = std::max(maxV, v);
    // Shares keep the full 0 to 100 range so that a small share looks small; counts are scaled to
    // the longest bar. The right margin leaves room for the figure printed after that bar.
    const double top_v = percent ? 100.0 : CountMax(maxV), plotW = kW - left - right;
    Open(o, id, h, name, series);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double y = top + rowH * static_cast<double>(i);
        o << "<text x='" << left - 8 << "' y='" << F(y + rowH / 2) << "' class='label' text-anchor='end'>"
          << Esc(labels[i]) << "</text>";
        for (std::size_t k = 0; k < series.size(); ++k) {
            const double v = series[k].values[i], w = plotW * v / top_v, by = y + 6 + 14.0 * static_cast<double>(k);
            // A zero still gets a sliver one unit wide, which keeps its row readable. The figure
            // beside it is placed from the true width w.
            o << "<rect x='" << left << "' y='" << F(by) << "' width='" << F(std::max(w, 1.0))
              << "' height='11' rx='2' fill='" << Fill(id, series, k)
              << "' stroke='#334155' stroke-width='0.6'/><text x='" << F(left + w + 6) << "' y='" << F(by + 10)
              << "' class='tick'>" << V(v) << (percent ? "%" : "") << "</text>";
        }
    }
    Legend(o, id, series, left, h - 8);
    o << "</svg>\n";
}

// Median and quartiles of the time to finish, per level.
void Boxes(std::ostream& o, const Report& r) {
    // Levels for which QuartilesOf gives nothing take no slot, so neighbouring boxes need not be
    // consecutive levels. The third quartile is the highest thing drawn, so it alone sets the
    // axis.
    std::vector<std::pair<std::int64_t, Quartiles>> boxes;
    double maxV = 0;
    for (const auto& [level, row] : r.levels)
        if (auto q = QuartilesOf(row.times)) {
            boxes.push_back({level, *q});
            maxV = std::max(maxV, q->q3);
        }
    // Leaving before Open avoids an empty chart and keeps the slot division below from dividing by
    // zero.
    if (boxes.empty()) {
        o << "<p class='none'>No finished level carried a time.</p>\n";
        return;
    }
    const double h = 240, top = 20, left = 56, bottom = 30, right = 16;
    const double plotW = kW - left - right, plotH = h - top - bottom, top_v = NiceMax(maxV);
    // Maps seconds to an SVG height: 0 lands at 210 and top_v at 20. Larger times have smaller y,
    // which is why a box starts at q3 and its height is Y(q1) - Y(q3).
    auto Y = [&](double v) { return top + plotH - plotH * v / top_v; };
    Open(o, "time", h, "Time to finish per level: median and quartiles in seconds", {});
    for (int k = 0; k <= 4; ++k) {
        const double v = top_v * k / 4;
        o << "<line x1='" << left << "' x2='" << kW - right << "' y1='" << F(Y(v)) << "' y2='" << F(Y(v))
          << "' class='grid'/><text x='" << left - 6 << "' y='" << F(Y(v) + 4) << "' class='tick' text-anchor='end'>"
          << F(v) << " s</text>";
    }
    const double slot = plotW / static_cast<double>(boxes.size()), w = std::min(36.0, slot * 0.6);
    const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(28.0 / slot)));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& [level, q] = boxes[i];
        const double cx = left + slot * (static_cast<double>(i) + 0.5);
        // When both quartiles are equal, as with a single time, the box would have no height; it
        // is kept one unit high. The median line follows the box in the output so that it is
        // painted over it.
        o << "<rect x='" << F(cx - w / 2) << "' y='" << F(Y(q.q3)) << "' width='" << F(w) << "' height='"
          << F(std::max(1.0, Y(q.q1) - Y(q.q3))) << "' rx='3' fill='#BFDBFE' stroke='#2563EB'><title>level " << level
          << ": median " << Seconds(q.median) << ", q1 " << Seconds(q.q1) << ", q3 " << Seconds(q.q3)
          << "</title></rect><line x1='" << F(cx - w / 2) << "' x2='" << F(cx + w / 2) << "' y1='" << F(Y(q.median))
          << "' y2='" << F(Y(q.median)) << "' stroke='#1E3A8A' stroke-width='3'/>";
        if (i % every == 0)
            o << "<text x='" << F(cx) << "' y='" << F(top + plotH + 16) << "' class='tick' text-anchor='middle'>"
              << level << "</text>";
    }
    o << "</svg>\n";
}

// Each row must have exactly as many cells as the header: the scan below reads row[c] for each
// heading, and cell looks up names[c] for each cell.
void WriteTable(std::ostream& o, const Table& t) {
    if (t.rows.empty()) {
        o << "<p class='none'>None in these events.</p>\n";
        return;
    }
    // A column of names reads from the left, a column of figures from the right.
    std::vector<bool> names(t.header.size(), false);
    // One cell that reads as text makes the whole column text. A "-" is neutral and an empty cell
    // counts as text, so "12.5%" and "-" stay right-aligned. The first column is always treated as
    // names.
    for (std::size_t c = 0; c < names.size(); ++c)
        for (const auto& row : t.rows)
            if (c == 0 ||
                (row[c] != "-" && !std::isdigit(static_cast<unsigned char>(row[c].empty() ? 'x' : row[c][0]))))
                names[c] = true;
    // Headings and body cells share the column's class, so a heading lines up with what is under
    // it.
    auto cell = [&](const char* tag, std::size_t c, const std::string& text) {
        o << "<" << tag << (names[c] ? " class='name'>" : ">") << Esc(text) << "</" << tag << ">";
    };
    o << "<table><thead><tr>";
    for (std::size_t c = 0; c < t.header.size(); ++c) cell("th", c, t.header[c]);
    o << "</tr></thead><tbody>\n";
    for (const auto& row : t.rows) {
        o << "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c) cell("td", c, row[c]);
        o << "</tr>\n";
    }
    o << "</tbody></table>\n";
}

// Written into the page as it stands. The class names must match those in the markup above and in
// WriteHtml; the rules reach into the charts because the SVG is inline.
const char* kStyle = R"(
body{margin:0;background:#F1F5F9;color:#0F172A;font-family:"DejaVu Sans",Verdana,sans-serif;font-size:14px}
main{max-width:1000px;margin:0 auto;padding:24px}
h1{font-size:26px;margin:0 0 4px}
h2{font-size:18px;margin:0 0 12px}
.sub{color:#475569;margin:0 0 20px}
section{background:#fff;border-radius:14px;padding:18px 20px;margin:0 0 18px;box-shadow:0 1px 3px #0F172A22}
.tiles{display:flex;gap:12px;flex-wrap:wrap;margin:0 0 18px}
.tile{flex:1;min-width:150px;background:#fff;border-radius:14px;padding:14px 18px;box-shadow:0 1px 3px #0F172A22}
.tile b{display:block;font-size:28px;color:#1D4ED8}
.tile span{color:#475569}
svg{width:100%;height:auto;display:block;margin:0 0 10px}
svg text{font-family:inherit}
.grid{stroke:#E2E8F0}
.tick{font-size:12px;fill:#475569}
.label{font-size:13px;fill:#0F172A}
.legend{font-size:13px;fill:#0F172A}
table{border-collapse:collapse;width:100%;font-size:13px}
th,td{padding:5px 10px;text-align:right;border-bottom:1px solid #E2E8F0}
th.name,td.name{text-align:left}
table+h2,.none+h2{margin-top:22px}
th{color:#475569;font-weight:600}
.none{color:#64748B;font-style:italic}
)";

}  // namespace

// Writes the page from top to bottom in one pass. Charts are drawn from the numbers in r and the
// tables come ready as text in t; for an empty set the chart is left out and WriteTable prints its
// own note.
void WriteHtml(const Report& r, std::ostream& o) {
    const Tables t = MakeTables(r);
    const Totals sum = TotalsOf(r);
    // The levels are iterated in ascending order, so the last key is the highest level.
    std::int64_t furthest = r.levels.empty() ? 0 : r.levels.rbegin()->first;
    o << "<!DOCTYPE html>\n<html lang='en'><head><meta charset='utf-8'>"
         "<meta name='viewport' content='width=device-width, initial-scale=1'>"
         "<title>Trackdraw: player report</title><style>"
      << kStyle << "</style></head><body><main>\n<h1>Trackdraw: player report</h1>\n<p class='sub'>From the analytics "
      << "events of " << r.players << (r.players == 1 ? " player" : " players") << ", " << Esc(Period(r));
    // These two notes appear only when something was left out, so that a reader knows the figures
    // below don't cover all the input.
    if (r.skipped) o << "; " << r.skipped << " unreadable line(s) skipped";
    if (r.absurd) o << "; " << r.absurd << " time(s) outside 0 to " << F(kMaxSeconds) << " s left out";
    o << ".</p>\n<div class='tiles'>"
      << "<div class='tile'><b>" << r.players << "</b><span>players</span></div>"
      << "<div class='tile'><b>" << r.sessions << "</b><span>sessions</span></div>"
      << "<div class='tile'><b>" << Esc(Rate(sum.playerFinishes, sum.playerStarts))
      << "</b><span>level completion (players)</span></div>"
      << "<div class='tile'><b>" << Esc(Rate(sum.d1, sum.d1Eligible)) << "</b><span>day-1 retention</span></div>"
      << "<div class='tile'><b>" << Esc(Rate(sum.d7, sum.d7Eligible)) << "</b><span>day-7 retention</span></div>"
      << "<div class='tile'><b>" << furthest << "</b><span>furthest level played</span></div></div>\n";

    std::vector<std::string> levels;
    Series s{"players who started", "#93C5FD", {}}, f{"players who finished", "#2563EB", {}};
    // Labels and both series are filled in the same turn, which keeps their indexes in step.
    // Started is passed first below because the finished column is drawn narrower inside it.
    for (const auto& [level, row] : r.levels) {
        levels.push_back(std::to_string(level));
        s.values.push_back(static_cast<double>(row.playersStarted));
        f.values.push_back(static_cast<double>(row.playersFinished));
    }
    o << "<section><h2>Level funnel (players)</h2>\n";
    if (levels.empty())
        o << "<p class='none'>No level events.</p>\n";
    else
        Columns(o, "funnel", "Level funnel: players who started and who finished each level", levels, {s, f}, false,
                "players");
    WriteTable(o, t.levels);
    o << "</section>\n<section><h2>A/B variants</h2>\n";
    if (!r.variants.empty()) {
        std::vector<std::string> names;
        Series d1{"day-1 retention", "#0EA5E9", {}}, d7{"day-7 retention", "#7C3AED", {}},
            done{"level completion", "#10B981", {}};
        // A group with nobody to count gives 0 instead of a division by zero. One of three gives
        // 33.33..., which Bars prints as 33.3%.
        auto pct = [](std::int64_t a, std::int64_t b) {
            return b > 0 ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0;
        };
        // Each measure has its own base: retention is divided by the players eligible for that
        // day, completion by those who started a level.
        for (const auto& [name, v] : r.variants) {
            names.push_back("variant " + name);
            d1.values.push_back(pct(v.d1, v.d1Eligible));
            d7.values.push_back(pct(v.d7, v.d7Eligible));
            done.values.push_back(pct(v.levelFinished, v.levelStarted));
        }
        Bars(o, "variants", "Retention and level completion by A/B variant, in percent of players", names,
             {d1, d7, done}, true);
    }
    WriteTable(o, t.variants);
    o << "<h2>" << Esc(t.variantFunnel.title) << "</h2>\n";
    WriteTable(o, t.variantFunnel);
    o << "</section>\n";
    o << "<section><h2>Time to finish a level (median and quartiles)</h2>\n";
    // Takes the whole report because it works out the quartiles itself and has its own message
    // when no level has a time.
    Boxes(o, r);
    o << "</section>\n<section><h2>" << Esc(t.stops.title) << "</h2>\n";
    if (!r.stops.empty()) {
        std::vector<std::string> at;
        Series during{"left in the level", "#F43F5E", {}}, after{"left after finishing it", "#FBBF24", {}};
        // The two counts are stacked below, so a column shows their sum: 3 during and 2 after make
        // a column of 5.
        for (const auto& [level, st] : r.stops) {
            at.push_back(std::to_string(level));
            during.values.push_back(static_cast<double>(st.during));
            after.values.push_back(static_cast<double>(st.after));
        }
        Columns(o, "stops", "Where players stop: players by furthest level, in it or after finishing it", at,
                {during, after}, true, "players");
    }
    WriteTable(o, t.stops);
    o << "</section>\n<section><h2>" << Esc(t.attribution.title) << " (campaign and source)</h2>\n";
    if (!r.attribution.empty()) {
        std::vector<std::string> names;
        Series players{"players", "#10B981", {}}, done{"players who finished a level", "#2563EB", {}};
        // The key is a pair, joined here for display only. It stays unescaped at this point
        // because Bars escapes labels; doing it here too would show the entities as text.
        for (const auto& [key, a] : r.attribution) {
            names.push_back(key.first + " / " + key.second);
            players.values.push_back(static_cast<double>(a.players));
            done.values.push_back(static_cast<double>(a.finishers));
        }
        Bars(o, "attribution", "Players by campaign and source, and how many of them finished a level", names,
             {players, done});
    }
    WriteTable(o, t.attribution);
    o << "</section>\n<section><h2>Ads: shows and outcomes by type</h2>\n";
    // Four series use every pattern Open has, and each ad type takes a row of 70 units.
    if (!r.adTypes.empty()) {
        std::vector<std::string> types;
        Series q{"readiness queries", "#CBD5E1", {}}, sh{"shows asked", "#93C5FD", {}},
            ok{"shown (ad ready)", "#2563EB", {}}, cl{"clicks", "#F59E0B", {}};
        for (const auto& [type, a] : r.adTypes) {
            types.push_back(type);
            q.values.push_back(static_cast<double>(a.queries));
            sh.values.push_back(static_cast<double>(a.shows));
            ok.values.push_back(static_cast<double>(a.showsReady));
            cl.values.push_back(static_cast<double>(a.clicks));
        }
        Bars(o, "ads", "Ad events by ad type: readiness queries, shows asked, shows with the ad ready, clicks", types,
             {q, sh, ok, cl});
    }
    WriteTable(o, t.adTypes);
    o << "<h2>" << Esc(t.adLoads.title) << "</h2>\n";
    WriteTable(o, t.adLoads);
    o << "</section>\n<section><h2>" << Esc(t.network.title) << "</h2>\n";
    if (!r.network.empty()) {
        std::vector<std::string> states;
        Series rep{"network reports", "#8B5CF6", {}}, ads{"ad events", "#F59E0B", {}};
        // Both counts share one axis, set by the larger of them, so their bars can be compared
        // directly.
        for (const auto& [state, n] : r.network) {
            states.push_back(state);
            rep.values.push_back(static_cast<double>(n.reports));
            ads.values.push_back(static_cast<double>(n.adEvents));
        }
        Bars(o, "network", "Events by network state: network reports and ad events", states, {rep, ads});
    }
    WriteTable(o, t.network);
    o << "</section>\n</main></body></html>\n";
}

}  // namespace stats
