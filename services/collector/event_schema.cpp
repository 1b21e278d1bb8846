/*
 * Turns a request body into a Batch or a Refusal that names the first field found wrong.
 * ParseBatch checks the nesting depth, the JSON, the envelope fields and then the event list,
 * handing each event to CheckEvent, which looks its name up in the Rules table and tests each
 * parameter with CheckParam. Every check reports through Fail, so the first failure ends the whole
 * parse. There is no shared state besides the constant table.
 */
#include "collector/event_schema.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "files/read_file.h"

namespace td::collector {
namespace {

using nlohmann::json;

// i integer, n number, s string, b boolean (or "True"/"False").
struct ParamRule {
    // The parameter's key in the event's `params` object.
    const char* name;
    char kind;
    // A required parameter must be present; an optional one is still checked by kind when it is
    // there.
    bool required;
};
struct EventRule {
    const char* name;
    std::vector<ParamRule> params;
};

// The one table of accepted events: a new event or parameter has to be added here or the batch
// carrying it is refused. It is built on the first call and lives until exit, so the pointers
// RuleFor returns stay valid.
const std::vector<EventRule>& Rules() {
    static const std::vector<ParamRule> kAdLoad = {{"position", 's', false},  {"unit", 's', false},
                                                   {"load_time", 'n', false}, {"reason", 's', false},
                                                   {"group", 's', false},     {"waited", 'n', false}};
    static const std::vector<EventRule> kRules = {
        {"game_start", {{"stage", 'i', true}}},
        {"game_finish", {{"stage", 'i', true}, {"time", 'n', false}}},
        {"ad_netstate", {{"value", 'n', false}, {"ad_state", 's', false}, {"version", 's', false}}},
        {"custom_attribution_confirm",
         {{"campaign", 's', false}, {"source", 's', false}, {"medium", 's', false}, {"delay", 'n', false}}},
        {"ruxo_ad_event",
         {{"netstate", 's', false},
          {"position", 's', false},
          {"reason", 's', false},
          {"game_type", 's', false},
          {"event_type", 's', false},
          {"ad_type", 's', false},
          {"ready", 'b', false}}},
        {"ad_load_success", kAdLoad},
        {"ad_load_failed", kAdLoad},
        {"ad_load_delay", kAdLoad},
    };
    return kRules;
}

const EventRule* RuleFor(std::string_view name) {
    for (const EventRule& r : Rules())
        if (name == r.name) return &r;
    return nullptr;
}

// Returns false in every case, so a check can fill `why` and leave in one statement. Status is 400
// unless the caller passes another.
bool Fail(Refusal& why, std::string field, std::string error, int status = 400) {
    why.status = status;
    why.field = std::move(field);
    why.error = std::move(error);
    return false;
}

bool Charset(std::string_view s, std::string_view extra) {
    // Read as unsigned char because isalnum is undefined for negative values, which bytes above
    // 127 would be where char is signed.
    for (unsigned char c : s)
        if (!std::isalnum(c) && extra.find(static_cast<char>(c)) == std::string_view::npos) return false;
    return true;
}

bool ParamName(std::string_view s) {
    // The 40 characters include the leading letter, which matches the {0,39} in the refusal text.
    if (s.empty() || s.size() > 40 || !(s[0] >= 'a' && s[0] <= 'z')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool CheckString(const json& v, const std::string& field, std::size_t max, Refusal& why) {
    if (!v.is_string()) return Fail(why, field, field + " must be a string");
    // The limit counts bytes of UTF-8, not characters: 200 two-byte letters are 400 bytes and
    // exceed a limit of 256.
    if (v.get_ref<const std::string&>().size() > max)
        return Fail(why, field, field + " is longer than " + std::to_string(max) + " bytes");
    return true;
}

bool CheckParam(const ParamRule& rule, const json& v, const std::string& field, Refusal& why) {
    switch (rule.kind) {
        case 'i':
            // Goes by how the number is written: 3 passes, while 3.0 is parsed as a floating-point
            // value and is refused.
            if (!v.is_number_integer()) return Fail(why, field, field + " must be an integer");
            return true;
        case 'n':
            if (!v.is_number() || !std::isfinite(v.get<double>()))
                return Fail(why, field, field + " must be a finite number");
            return true;
        case 'b':
            if (v.is_boolean()) return true;
            // Exactly these four spellings pass; "TRUE" or "1" is refused. The value is kept as
            // sent, so a stored boolean may be a string.
            if (v.is_string() && (v == "True" || v == "False" || v == "true" || v == "false")) return true;
            return Fail(why, field, field + " must be a boolean");
        // Kind 's', and any other letter put in the table, is checked as a string.
        default: return CheckString(v, field, kMaxString, why);
    }
}

// Checks event `i` and copies it into `out`. An entry is either a user property (`ts`,
// `user_property`, `value`) or a named event (`ts`, `name`, `params`). On false `out` may be
// partly filled.
bool CheckEvent(const json& e, std::size_t i, double now, StoredEvent& out, Refusal& why) {
    const std::string at = "events[" + std::to_string(i) + "]";
    if (!e.is_object()) return Fail(why, at, at + " must be an object");
    // The presence of `user_property` alone picks the form, so an entry with both that and `name`
    // fails below with `name` as the unknown field.
    const bool isProperty = e.contains("user_property");
    for (const auto& [key, v] : e.items()) {
        const bool known =
            key == "ts" || (isProperty ? key == "user_property" || key == "value" : key == "name" || key == "params");
        if (!known) return Fail(why, at + "." + key, "unknown field " + at + "." + key);
    }
    auto ts = e.find("ts");
    if (ts == e.end()) return Fail(why, at + ".ts", at + ".ts is missing");
    if (!ts->is_number() || !std::isfinite(ts->get<double>()))
        return Fail(why, at + ".ts", at + ".ts must be a number (unix seconds)");
    out.ts = ts->get<double>();
    // 2000-01-01 up to a day ahead of the collector's clock.
    if (out.ts < 946684800.0 || out.ts > now + 86400.0)
        return Fail(why, at + ".ts", at + ".ts is outside 2000-01-01 .. now + 1 day");
    // The place in the batch, from 0; together with the batch id it tells apart events that share
    // a time stamp.
    out.idx = static_cast<std::int64_t>(i);
    if (isProperty) {
        const std::string f = at + ".user_property";
        if (!CheckString(e["user_property"], f, 64, why)) return false;
        out.property = e["user_property"].get<std::string>();
        if (!KnownProperty(out.property)) return Fail(why, f, "unknown user property \"" + out.property + "\"");
        auto v = e.find("value");
        if (v == e.end()) return Fail(why, at + ".value", at + ".value is missing");
        if (!CheckString(*v, at + ".value", kMaxString, why)) return false;
        out.value = v->get<std::string>();
        return true;
    }
    auto name = e.find("name");
    if (name == e.end()) return Fail(why, at + ".name", at + " has neither name nor user_property");
    if (!CheckString(*name, at + ".name", 64, why)) return false;
    out.name = name->get<std::string>();
    const EventRule* rule = RuleFor(out.name);
    if (!rule) return Fail(why, at + ".name", "unknown event name \"" + out.name.substr(0, 64) + "\"");
    // Missing `params` counts as an empty object, so game_finish without it fails on the required
    // `stage`, while ad_load_delay passes and is stored with "{}".
    json params = json::object();
    if (auto p = e.find("params"); p != e.end()) {
        if (!p->is_object()) return Fail(why, at + ".params", at + ".params must be an object");
        if (p->size() > kMaxParams)
            return Fail(why, at + ".params", at + ".params has more than " + std::to_string(kMaxParams) + " entries");
        params = *p;
    }
    for (const auto& [key, v] : params.items()) {
        // A key that breaks the naming rule appears as "?" in the field path, so its own text, of
        // whatever length, is not repeated in the refusal.
        const std::string f = at + ".params." + (ParamName(key) ? key : std::string("?"));
        if (!ParamName(key)) return Fail(why, f, "parameter name is not [a-z][a-z0-9_]{0,39}");
        const ParamRule* pr = nullptr;
        for (const ParamRule& r : rule->params)
            if (key == r.name) pr = &r;
        if (!pr) return Fail(why, f, "unknown field " + f + " for " + out.name);
        if (!CheckParam(*pr, v, f, why)) return false;
    }
    // Runs after the loop over the keys sent, which can only judge what is present.
    for (const ParamRule& r : rule->params)
        if (r.required && !params.contains(r.name))
            return Fail(why, at + ".params." + r.name, at + ".params." + r.name + " is missing");
    out.params = params.dump();
    return true;
}

}  // namespace

bool KnownEvent(std::string_view name) { return RuleFor(name) != nullptr; }

bool KnownProperty(std::string_view name) {
    return name == "variant_name" || name == "utm_campaign" || name == "utm_source" || name == "utm_medium";
}

bool ValidId(std::string_view s, std::size_t min) { return s.size() >= min && s.size() <= 64 && Charset(s, "_-"); }

bool ParseBatch(std::string_view body, double now, Batch& out, Refusal& why) {
    std::string error;
    // Measured on the raw text, before a JSON tree is built from it.
    if (!CheckJsonDepth(body, error, kMaxDepth)) return Fail(why, "", "body nested too deeply: " + error);
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) return Fail(why, "", "body is not valid JSON");
    if (!j.is_object()) return Fail(why, "", "body must be a JSON object");
    for (const auto& [key, v] : j.items())
        if (key != "batch" && key != "installation" && key != "platform" && key != "app_version" && key != "events")
            return Fail(why, key.substr(0, 64), "unknown field " + key.substr(0, 64));
    // Copies a required string field, or fills `why` and returns false. The calls below are joined
    // with ||, so the first field at fault stops the rest.
    auto str = [&](const char* key, std::string& to) {
        auto it = j.find(key);
        if (it == j.end()) return Fail(why, key, std::string(key) + " is missing");
        if (!it->is_string()) return Fail(why, key, std::string(key) + " must be a string");
        to = it->get<std::string>();
        return true;
    };
    if (!str("batch", out.id) || !str("installation", out.installation) || !str("platform", out.platform) ||
        !str("app_version", out.appVersion))
        return false;
    if (!ValidId(out.id, 16)) return Fail(why, "batch", "batch must be 16-64 characters of [A-Za-z0-9_-]");
    if (!ValidId(out.installation, 8))
        return Fail(why, "installation", "installation must be 8-64 characters of [A-Za-z0-9_-]");
    if (out.platform != "desktop" && out.platform != "web")
        return Fail(why, "platform", "platform must be \"desktop\" or \"web\"");
    if (out.appVersion.empty() || out.appVersion.size() > 32 || !Charset(out.appVersion, "._+-"))
        return Fail(why, "app_version", "app_version must be 1-32 characters of [A-Za-z0-9._+-]");
    auto events = j.find("events");
    if (events == j.end()) return Fail(why, "events", "events is missing");
    if (!events->is_array()) return Fail(why, "events", "events must be an array");
    if (events->empty()) return Fail(why, "events", "events is empty");
    // The one refusal with status 413, since the body is well formed but too large: 500 events
    // pass, 501 do not.
    if (events->size() > kMaxEvents)
        return Fail(why, "events", "more than " + std::to_string(kMaxEvents) + " events in one batch", 413);
    // Cleared so that a reused Batch does not keep events from an earlier parse.
    out.events.clear();
    out.events.reserve(events->size());
    for (std::size_t i = 0; i < events->size(); ++i) {
        StoredEvent e;
        if (!CheckEvent((*events)[i], i, now, e, why)) return false;
        out.events.push_back(std::move(e));
    }
    // FNV-1a over the events as taken: cheap, and enough to tell a resend
    // from a different batch under a reused id.
    std::uint64_t h = 1469598103934665603ull;
    // Dumped from the parsed tree, whose object keys are kept sorted: a resend with other spacing
    // or key order gives the same text and so the same digest. The order of the events themselves
    // still counts.
    const std::string canon = events->dump();
    for (unsigned char c : canon) h = (h ^ c) * 1099511628211ull;
    // Sixteen hex digits, zero-padded, and the closing null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    out.digest = hex;
    return true;
}

}  // namespace td::collector
