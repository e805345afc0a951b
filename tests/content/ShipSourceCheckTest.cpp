// The content writers refuse sources that would give a file the game cannot read as written.
#include <gtest/gtest.h>

#include <functional>

#include "content/src/ShipTechEncoding.h"
#include "tests/support/TestSupport.h"

using content::json;

TEST(ContentSources, WritersRefuseWhatTheFormatCannotCarry) {
    // The shipped Sokol source is the baseline, and it must encode without a throw first. That way
    // each later throw can only come from the one damage applied to its copy.
    const json sokol = json::parse(
        testsupport::readWholeFile(std::string(TESSARIN_SOURCE_DIR) + "content/data/ships/Sokol.json"));
    ASSERT_NO_THROW(content::encodeShipTech(sokol));
    // One way to break the source: a label printed when the writer fails to refuse, and an edit
    // applied in place to a copy of the baseline.
    struct Case {
        const char* what;
        std::function<void(json&)> damage;
    };
    // Each case pushes a single field past what the encoded format holds: a count, a byte or int16
    // range, a text length, the code page, a line feed, or the language pair.
    const Case cases[] = {
        {"weightFull below weight", [](json& s) { s["weightFull"] = 10; }},
        {"text outside the code page", [](json& s) { s["className"][1] = "Sokol \u4e2d"; }},
        {"short text over 255 bytes", [](json& s) { s["className"][0] = std::string(300, 'a'); }},
        {"line feed in a short text", [](json& s) { s["ships"][0][1] = "a\nb"; }},
        {"one language only", [](json& s) { s["description"] = json::array({"only"}); }},
        {"nine paint variants",
         [](json& s) {
             for (int i = 0; i < 7; ++i)
                 s["paintVariants"].push_back({{"byte", 1}, {"name", "x"}});
         }},
        {"variant bytes for some variants", [](json& s) { s["devices"][0]["variants"] = json::array({1}); }},
        {"65 links",
         [](json& s) {
             for (int i = 0; i < 65; ++i)
                 s["devices"][0]["links2"].push_back(json::array({2, i}));
         }},
        {"six loads",
         [](json& s) {
             for (int i = 0; i < 5; ++i)
                 s["mounts"][0]["loads"].push_back(json::array({12, 1}));
         }},
        {"mount class 8", [](json& s) { s["mounts"][0]["class"] = 8; }},
        {"id beyond int16", [](json& s) { s["mounts"][0]["weapon"] = 40000; }},
        {"crew beyond a byte", [](json& s) { s["officers"] = 300; }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh copy, so damages never add up and each case breaks exactly one
        // rule.
        json s = sokol;
        c.damage(s);
        // Any std::exception counts as a refusal; no rule is tied to an exception type or message.
        EXPECT_THROW(content::encodeShipTech(s), std::exception) << c.what;
    }
}
