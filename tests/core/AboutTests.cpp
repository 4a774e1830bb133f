// The About box: its message, substitution and version texts.
#include <gtest/gtest.h>

#include "core/About.h"
#include "support/TestWorld.h"

namespace zest::test {
namespace {

// Each %p takes the next parameter and {except} takes the last argument, both escaped for HTML.
// The text is read once from left to right: a parameter that itself holds %p or {except} appears
// as it is. A lone % is kept, so in "%%p" the first one stays and the rest is the placeholder.
TEST(About, SubstitutionTable) {
    struct Case {
        const char* Message;
        std::vector<std::string> Params;
        const char* Expected;
    } cases[] = {
        {"Zestwatch version %p build %p.", {"1.0.1", "175"}, "Zestwatch version 1.0.1 build 175."},
        {"v%p", {"<b>&"}, "v&lt;b&gt;&amp;"},
        {"%p and %p", {"%p", "x"}, "%p and x"},  // inserted text is not scanned
        {"%p!", {"{except}"}, "{except}!"},
        {"err: {except} %p", {"1"}, "err: boom &amp; co 1"},
        {"no placeholders", {}, "no placeholders"},
        {"%", {}, "%"},
        {"%%p", {"a"}, "%a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDamMessage(c.Message, c.Params, "boom & co"), c.Expected) << c.Message;
}

// The index counts from 0, so the third placeholder with two parameters reports 2.
TEST(About, MissingParameterNamesItsIndex) {
    try {
        FormatDamMessage("%p %p %p", {"a", "b"});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DAM: Parameter index 2 not found");
    }
}

// The first three parts make the version and the fourth the build; a fifth is dropped. With fewer
// than four parts both are unknown. The parts need not be numbers, and markup comes back
// unescaped.
TEST(About, VersionSplitTable) {
    struct Case {
        const char* FileVersion;
        const char* Version;
        const char* Build;
    } cases[] = {
        {"1.0.1.175", "1.0.1", "175"}, {"2.3.4.567", "2.3.4", "567"},
        {"1.2.3.4.5", "1.2.3", "4"},   {"1.2.3", "unknown", "unknown"},
        {"", "unknown", "unknown"},    {"a<b.&.c.d", "a<b.&.c", "d"},
    };
    for (const auto& c : cases) {
        const auto texts = SplitFileVersion(c.FileVersion);
        EXPECT_EQ(texts.Version, c.Version) << c.FileVersion;
        EXPECT_EQ(texts.Build, c.Build) << c.FileVersion;
    }
}

TEST(About, TheBoxReadsTheResourceAfreshEachTime) {
    TTestWorld w;
    w.Sys.VersionResource.Strings["FileVersion"] = "2.3.4.567";
    w.Main.AboutItemClick();
    // Markup in the resource shows that the escaping happens on the way into the box.
    w.Sys.VersionResource.Strings["FileVersion"] = "1.<2>.3.&4";
    w.Main.AboutItemClick();
    EXPECT_EQ(w.Sys.VersionResource.Reads, 2);
    const auto& boxes = w.MainUi.Dialogs.HtmlMessages;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, "Information");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(boxes[0].second.rfind("Zestwatch version 2.3.4 build 567.\r\n", 0), 0u);
    EXPECT_EQ(boxes[1].second.rfind("Zestwatch version 1.&lt;2&gt;.3 build &amp;4.\r\n", 0), 0u);
    // Five lines, each ended by CR LF, the link in <a> tags.
    const std::string& text = boxes[0].second;
    size_t lines = 0;
    // Steps over both characters of a line end, so that adjoining ones, as around the empty line,
    // count separately.
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_NE(text.find("\r\n\r\nWeb site and documentation:\r\n<a>"), std::string::npos);
    // "</a>" and the line end make six characters.
    EXPECT_EQ(text.substr(text.size() - 6), "</a>\r\n");
}

// The error must leave the click handler itself, before any message is recorded.
TEST(About, AFailingResourceReadIsAnErrorAndNoBox) {
    TTestWorld w;
    w.Sys.VersionResource.Fail = true;
    EXPECT_THROW(w.Main.AboutItemClick(), std::runtime_error);
    EXPECT_TRUE(w.MainUi.Dialogs.HtmlMessages.empty());
}

}  // namespace
}  // namespace zest::test
