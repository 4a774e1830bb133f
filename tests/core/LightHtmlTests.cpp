// The information box's light HTML, read once for both frontends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LightHtml.h"

namespace zest {
namespace {

using TKind = THtmlPiece::TKind;

// The whole list of pieces is compared, so text split in two or an extra empty piece fails the
// row. CR LF and a lone LF both end a line. Entities stay as written: the link keeps "&amp;b", and
// turning it into "&b" is left to DecodeHtmlEntities. A bare "<a>" in either case gives a Link,
// while one with an href comes out as an ordinary Tag.
TEST(LightHtml, ReadsTextLineBreaksTagsAndBareLinks) {
    const struct {
        std::string Html;
        std::vector<THtmlPiece> Pieces;
    } cases[] = {
        {"", {}},
        {"Zestwatch 1.0\r\nLine two\n",
         {{TKind::Text, "Zestwatch 1.0"},
          {TKind::LineBreak, ""},
          {TKind::Text, "Line two"},
          {TKind::LineBreak, ""}}},
        // A CR alone is text.
        {"a\rb", {{TKind::Text, "a\rb"}}},
        {"Web: <a>https://x.org/?a=1&amp;b</a>!",
         {{TKind::Text, "Web: "}, {TKind::Link, "https://x.org/?a=1&amp;b"}, {TKind::Text, "!"}}},
        {"<A>https://x.org/</A>", {{TKind::Link, "https://x.org/"}}},
        // A link that is never closed runs to the end.
        {"<a>https://x.org/\r\nmore", {{TKind::Link, "https://x.org/\r\nmore"}}},
        {"<b>bold</b><br/><a href=\"https://x.org\">x</a>",
         {{TKind::Tag, "b"},
          {TKind::Text, "bold"},
          {TKind::Tag, "/b"},
          {TKind::Tag, "br/"},
          {TKind::Tag, "a href=\"https://x.org\""},
          {TKind::Text, "x"},
          {TKind::Tag, "/a"}}},
        // A '<' that nothing closes is text.
        {"1 < 2", {{TKind::Text, "1 < 2"}}},
        {"\xc3\xa4<i>", {{TKind::Text, "\xc3\xa4"}, {TKind::Tag, "i"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLightHtml(c.Html), c.Pieces) << c.Html;
}

// Decoding goes over the text once and does not read its own output again, so "&amp;amp;" becomes
// "&amp;" and not "&". "&nbsp;" is not one of the five and stays as it is.
TEST(LightHtml, DecodesTheFiveEntitiesAndLeavesOtherAmpersands) {
    const std::pair<std::string, std::string> cases[] = {
        {"A &amp; B &lt;c&gt; &quot;d&quot; &#39;e&#39;", "A & B <c> \"d\" 'e'"},
        {"&amp;amp;", "&amp;"},
        {"Q&A &nbsp; &", "Q&A &nbsp; &"},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(DecodeHtmlEntities(text), decoded) << text;
}

// The argument is the text between the brackets, as a Tag piece holds it. One space before the
// slash is accepted, two are not.
TEST(LightHtml, LineBreakTagsInAnyCase) {
    for (const char* tag : {"br", "BR", "br/", "Br /"}) EXPECT_TRUE(IsLineBreakTag(tag)) << tag;
    for (const char* tag : {"b", "brr", "/br", "br  /", ""})
        EXPECT_FALSE(IsLineBreakTag(tag)) << tag;
}

}  // namespace
}  // namespace zest
