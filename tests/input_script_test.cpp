// Scripted input files: every field type-checked, errors name the step and
// the field, a refused script leaves nothing half loaded.
#include <gtest/gtest.h>

#include <string>

#include "scene/input.h"
#include "scene/scene.h"

using namespace td;

// Every row must fail to load, and the expected text is matched as a substring, so a row can pin
// the step and field and leave the rest of the wording free. Steps count from zero: in the second
// row the press is fine and the bad "steps" belongs to the move after it, hence "step 1". Rows
// about the whole text, such as bad JSON or a top-level object, name no step.
TEST(ScriptedInput, AWrongFieldIsAnErrorNamingStepAndField) {
    struct Case {
        std::string script;
        std::string error;  // must appear in the error
    } cases[] = {
        {R"([{"tap": [0, 0], "screen": "yes"}])", R"(step 0: "screen")"},
        {R"([{"press": [0, 0]}, {"move": [1, 1], "steps": "10"}])", R"(step 1: "steps")"},
        {R"([{"move": [1, 1], "steps": 1.5}])", R"(step 0: "steps")"},
        {R"([{"move": [1, 1], "steps": 0}])", R"(step 0: "steps")"},
        {R"([{"move": [1, 1], "steps": 1e300}])", R"(step 0: "steps")"},
        {R"([{"move": [1, 1], "steps": 18446744073709551615}])", R"(step 0: "steps")"},
        {R"([{"press": [1e300, 0]}])", R"(step 0: "press")"},
        {R"([{"tap": [0]}])", R"(step 0: "tap")"},
        {R"([{"release": "no"}])", R"(step 0: "release")"},
        {R"([{"wait": -1}])", R"(step 0: "wait")"},
        {R"([{"wait": "1"}])", R"(step 0: "wait")"},
        {R"([{"click": 3}])", R"(step 0: "click")"},
        {R"([{"key": ""}])", R"(step 0: "key")"},
        {R"([{"key": "Tab", "mods": "shift"}])", R"(step 0: "mods")"},
        {R"([{"key": "Tab", "mods": ["alt"]}])", R"(step 0: "mods")"},
        {R"([{"device": "pen"}])", R"(step 0: "device")"},
        {R"([{"keys": []}])", R"(step 0: "keys" needs a list)"},
        {R"([{"keys": "Tab"}])", R"(step 0: "keys" needs a list)"},
        {R"([{"keys": ["Tab", ""]}])", R"(step 0: "keys" needs a key name)"},
        {R"([{"keys": [{"key": "Left", "mods": ["alt"]}]}])", R"(step 0: "keys" takes "shift")"},
        {R"([{"keys": [{"key": "Left", "shift": true}]}])", R"(step 0: "keys" takes only)"},
        {R"([{"press": [0, 0], "tap": [1, 1]}])", R"(step 0: "tap" in the same step as "press")"},
        {R"([{"press": [0, 0], "stpes": 3}])", R"(step 0: "stpes" is not a field)"},
        {R"([{"wait": 1, "screen": true}])", R"(step 0: "screen" is not a field)"},
        {R"([{"wait": 1}, {"hover": [0, 0]}])", "step 1: unknown step"},
        {R"([{"wait": 1}, 7])", "step 1: not an object"},
        {R"({"wait": 1})", "not a JSON array"},
        {R"([{"wait": 1})", "not valid JSON at line 1"},
        {"[" + std::string(200, '[') + std::string(200, ']') + "]", "nested deeper than 128"},
        // Key names are the window's own spelling: anything else never matches a key the game reads.
        {R"([{"key": "NoSuchKey"}])", R"(step 0: "key" "NoSuchKey" is not a key name)"},
        {R"([{"key": "Enter"}])", R"(step 0: "key" "Enter" is not a key name)"},
        {R"([{"key": "z"}])", R"(step 0: "key" "z" is not a key name)"},
        {R"([{"keys": ["Tab", "Lefty"]}])", R"(step 0: "keys" "Lefty" is not a key name)"},
        {R"([{"keys": [{"key": "Esc", "mods": ["ctrl"]}]}])", R"(step 0: "keys" "Esc" is not a key name)"},
        // The error names the line of the file the step starts on.
        {"[{\"wait\": 0},\n\n  {\"key\": \"Nope\"}]", R"(line 3, step 1: "key" "Nope")"},
        {"[{\"click\": \"a],[{\\\"b\"},\n {\"keys\": [\"Tab\",\n \"Space\"]}, {\"hover\": 0}]",
         "line 3, step 2: unknown step"},
    };
    for (const Case& c : cases) {
        // A fresh object per row, so the Done() check below can't be met or spoiled by what an
        // earlier row left behind.
        ScriptedInput s;
        std::string error;
        EXPECT_FALSE(s.Load(c.script, error)) << c.script;
        // The script and the full error go into the message, since a failure inside the loop would
        // otherwise not tell which row it came from.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.script << " -> " << error;
        // The error stays on one line even when the script itself spans several, as in the last
        // two rows.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // This matters most where good steps come before the bad one: in [{"wait": 1}, 7] the wait
        // must not stay queued once the 7 is refused.
        EXPECT_TRUE(s.Done()) << "nothing of a refused script is kept";
    }
}

// Every key the game's controls and menus react to can be scripted.
TEST(ScriptedInput, EveryKeyTheGameReadsIsAKeyName) {
    for (const char* key : {"Tab",       "Return", "Keypad Enter",
                            "Space",     "Insert", "Escape",
                            "Backspace", "Delete", "Left",
                            "Right",     "Up",     "Down",
                            "C",         "F",      "G",
                            "H",         "K",      "O",
                            "P",         "R",      "S",
                            "T",         "Y",      "Z",
                            "F11"}) {
        ScriptedInput s;
        std::string error;
        // Each name goes through both places that take one, a "key" step and an entry of a "keys"
        // list. For Tab the pieces join to [{"key": "Tab"}, {"keys": ["Tab"]}].
        EXPECT_TRUE(s.Load(std::string(R"([{"key": ")") + key + R"("}, {"keys": [")" + key + R"("]}])", error))
            << key << ": " << error;
    }
}

// Plays one script holding each kind of step and turns every frame into a line of text, so that
// pointer, button and keys are compared together and in order.
TEST(ScriptedInput, EveryStepKindLoadsAndPlays) {
    ScriptedInput s;
    std::string error;
    // Fatal on failure, because a refused script has no steps to play and the comparison below
    // would only add noise.
    ASSERT_TRUE(s.Load(R"([{"device": "mouse"}, {"press": [10, 20], "screen": true},
        {"move": [30, 20], "steps": 2, "screen": true}, {"release": true}, {"key": "Tab", "mods": ["shift"]},
        {"keys": ["Delete", {"key": "Left", "mods": ["shift"]}, "Space"]}, {"wait": 0}, {"tap": [5, 5], "screen": false}, {"click": "Nowhere/At/All"}])",
                       error))
        << error;
    // The resolver is static and so shared with other tests in the process. It is saved here,
    // cleared so that the click step finds nothing, and put back at the end. The checks in between
    // are EXPECTs, which don't return early, so a failed one still reaches the restore.
    const auto resolver = ScriptedInput::clickResolver;
    ScriptedInput::clickResolver = nullptr;
    Scene scene;
    // One pointer state is carried through all frames, which is why steps without a point, such as
    // release or key, still show the last position, 30,20.
    PointerState p;
    std::vector<KeyPress> keys;
    std::vector<std::string> frames;
    // The limit of 20 ends the loop if the script never reports itself done; the expected run
    // takes nine frames.
    for (int i = 0; i < 20 && !s.Done(); ++i) {
        // Emptied before each frame so that a key from an earlier frame can't appear in this
        // frame's text.
        keys.clear();
        s.Next(scene, p, keys);
        // The cast drops fractions, which loses nothing here: the move from x 10 to 30 in 2 steps
        // lands on 20 and then 30.
        std::string f = std::to_string(static_cast<int>(p.position.x)) + "," +
                        std::to_string(static_cast<int>(p.position.y)) + (p.down ? " down" : " up");
        for (const KeyPress& k : keys) f += " key " + k.key + (k.shift ? "+shift" : "");
        frames.push_back(f);
    }
    EXPECT_EQ(p.kind, PointerKind::Mouse);
    // No camera: world points are screen points; a click on nothing is skipped.
    const std::vector<std::string> expected = {"10,20 down",
                                               "20,20 down",
                                               "30,20 down",
                                               "30,20 up",
                                               "30,20 up key Tab+shift",
                                               "30,20 up key Delete key Left+shift key Space",
                                               "5,5 down",
                                               "5,5 up",
                                               "5,5 up"};
    // The device step and the zero wait add no frame of their own, the move adds two, and the
    // whole "keys" list arrives in a single frame in its written order.
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(s.Done());
    ScriptedInput::clickResolver = resolver;
}
