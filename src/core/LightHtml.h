// The light HTML of the program's information box (the About text): plain
// text with CR LF line breaks, entities, a few tags, and links written bare as
// "<a>address</a>", whose text is their target. Read once here; each frontend
// renders the pieces in its toolkit's form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zest {

struct THtmlPiece {
    enum class TKind {
        Text,       // text as written (entities not decoded), without line breaks
        LineBreak,  // an LF or CR LF in the text
        Tag,        // any other tag: what stands between its '<' and '>'
        Link,       // "<a>address</a>": the address as written
    };
    TKind Kind;
    std::string Text;

    bool operator==(const THtmlPiece&) const = default;
};

// The pieces of `html` in order. A bare link's address runs to the next
// "</a>" (any case), or to the end; a '<' that no '>' closes is text.
std::vector<THtmlPiece> ReadLightHtml(std::string_view html);

// `text` with the entities &amp; &lt; &gt; &quot; and &#39; decoded; any other
// '&' stays as it is.
std::string DecodeHtmlEntities(std::string_view text);

// A "br", "br/" or "br /" tag (any case).
bool IsLineBreakTag(std::string_view tag);

}  // namespace zest
