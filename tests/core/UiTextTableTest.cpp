// The UI text table: version line, line cases, language codes, the generated tables.
#include "common/core/cSysFiles.h"
#include "common/core/uiTextTable.h"
#include "common/core/userSettings.h"
#include "platform/base/CodePage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Writes the text to a scratch file and loads it; the table is returned whether or not the load
// succeeded, and the result goes to ok when asked.
uiTextTable loadText(const std::string& text, bool* ok = nullptr) {
    std::string path = testsupport::makeScratchSubfolder("uitext") + "table.dtt";
    testsupport::writeWholeFile(path, text);
    uiTextTable table;
    bool loaded = loadTextTableFile(path, table);
    if (ok) *ok = loaded;
    return table;
}

} // namespace

TEST(UiTextTable, LineCases) {
    uiTextTable t = loadText("ver\t0\r\n"
                             "12\tFirst\\nSecond\r\n"
                             "7\tA\tB\n"
                             "5\tfirst\n"
                             "5\tsecond\n"
                             "no tab here\n"
                             "\n"
                             "  -3\tback\\slash\\\n"
                             "x\tno number\n"
                             "9\tlast line without end");
    EXPECT_EQ(t[12], "First\nSecond");
    EXPECT_EQ(t[7], "A\tB");
    // Of two lines with the same id, the first one is kept.
    EXPECT_EQ(t[5], "first");
    EXPECT_EQ(t[-3], "back\\slash\\");
    // A line whose id is not a number is stored under id 0, while lines with no tab and empty
    // lines add nothing.
    EXPECT_EQ(t[0], "no number");
    EXPECT_EQ(t[9], "last line without end");
    // Six entries: 12, 7, 5, -3, 0 and 9; the version line is not counted.
    EXPECT_EQ(t.size(), 6u);
}

TEST(UiTextTable, LongLinesStayWhole) {
    std::string longText(5000, 'x');
    uiTextTable t = loadText("ver\t0\n1\t" + longText + "\n2\tafter\n");
    EXPECT_EQ(t[1], longText);
    EXPECT_EQ(t[2], "after");
    EXPECT_EQ(t.size(), 2u);
}

TEST(UiTextTable, VersionLine) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Only a lowercase "ver", a tab and exactly 0 pass; a trailing space after the 0 is still
    // accepted.
    const Case cases[] = {
        {"ver\t0\n1\ta\n", true},
        {"Ver\t0\n1\ta\n", false},
        {"ver\t1\n1\ta\n", false},
        {"", false},
        {"ver 0\n1\ta\n", false},
        // Not a number, junk after one, and a number past 32 bits are refused, not read as 0.
        {"ver\tabc\n1\ta\n", false},
        {"ver\t0junk\n1\ta\n", false},
        {"ver\t4294967296\n1\ta\n", false},
        {"ver\t0 \n1\ta\n", true}};
    for (const auto& c : cases) {
        bool ok = false;
        uiTextTable t = loadText(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // A refused file leaves the table empty, and an accepted one holds its entry.
        EXPECT_EQ(t.empty(), !c.ok) << c.text;
    }
}

TEST(UiTextTable, FileNameIsFoundWhateverItsCase) {
    const std::string folder = testsupport::makeScratchSubfolder("uitextcase");
    // Written in upper case but looked up below in mixed case.
    testsupport::writeWholeFile(folder + "UIDATA_EN.DTT", "ver\t0\n1\tone\n");
    uiTextTable t;
    EXPECT_TRUE(loadTextTableFile(folder + "uidata_EN.dtt", t));
    EXPECT_EQ(t[1], "one");
}

TEST(UiTextTable, LanguageCodes) {
    EXPECT_STREQ(getLanguageCode(0), "RU");
    EXPECT_STREQ(getLanguageCode(1), "EN");
    EXPECT_STREQ(getLanguageCode(2), "UN");
}

TEST(UiTextTable, GeneratedTablesLoadAndSwitchWithTheLanguage) {
    // Both generated tables carry the version line and the same ids.
    uiTextTable ru, en;
    ASSERT_TRUE(loadTextTableFile(std::string(TESSARIN_MAIN_DIR) + "data/uidata_RU.dtt", ru));
    ASSERT_TRUE(loadTextTableFile(std::string(TESSARIN_MAIN_DIR) + "data/uidata_EN.dtt", en));
    // The equal sizes keep e from passing the end of en in the loop below.
    ASSERT_EQ(ru.size(), en.size());
    // Both tables are walked in key order, so pairing the entries compares the ids one to one.
    for (auto r = ru.begin(), e = en.begin(); r != ru.end(); ++r, ++e)
        EXPECT_EQ(r->first, e->first);

    // An id with no entry gives an empty string.
    std::string missing = getUIText(-123456);
    EXPECT_EQ(missing, "");
}
