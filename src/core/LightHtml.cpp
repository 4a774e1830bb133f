/*
 * Splits light HTML into pieces in one pass from left to right, with no nesting and no check that
 * tags are known or paired. Plain characters gather in a buffer that is emptied into a text piece
 * before each other piece, so the order holds and no text piece is empty. Entities stay encoded in
 * the pieces; decoding is a separate step for the caller, as is telling line break tags from other
 * tags.
 */
#include "core/LightHtml.h"

#include <algorithm>
#include <utility>

namespace zest {

namespace {

// ASCII letters only, independent of the locale; the bytes of multi-byte UTF-8 characters pass
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
    // Adding on the left, rather than subtracting from the text's size, keeps a text shorter than
    // `what` from wrapping the unsigned value.
    for (size_t i = from; i + what.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, what.size()), what)) return i;
    return std::string_view::npos;
}

}  // namespace

std::vector<THtmlPiece> ReadLightHtml(std::string_view html) {
    using TKind = THtmlPiece::TKind;
    std::vector<THtmlPiece> pieces;
    std::string text;
    auto endText = [&] {
        if (!text.empty()) pieces.push_back({TKind::Text, std::exchange(text, {})});
    };
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        // A CR without an LF after it is no line break and stays in the text.
        if (c == '\n' || (c == '\r' && i + 1 < html.size() && html[i + 1] == '\n')) {
            endText();
            pieces.push_back({TKind::LineBreak, {}});
            i += c == '\r' ? 2 : 1;
            continue;
        }
        const size_t close = c == '<' ? html.find('>', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            text += c;
            ++i;
            continue;
        }
        endText();
        const std::string_view tag = html.substr(i + 1, close - i - 1);
        // Only the bare tag counts: "a" with attributes comes out as an ordinary tag.
        if (EqualNoCase(tag, "a")) {
            const size_t end = FindNoCase(html, "</a>", close + 1);
            pieces.push_back(
                {TKind::Link, std::string(html.substr(close + 1, end == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : end - close - 1))});
            // For "<a>x.y</a>!" close is 2 and end is 6: the address is the 3 characters from 3,
            // and reading goes on at 10, the "!".
            i = end == std::string_view::npos ? html.size() : end + 4;
            continue;
        }
        pieces.push_back({TKind::Tag, std::string(tag)});
        i = close + 1;
    }
    endText();
    return pieces;
}

std::string DecodeHtmlEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto entity =
            std::find_if(std::begin(kEntities), std::end(kEntities),
                         [&](const auto& e) { return text.substr(i, e.first.size()) == e.first; });
        if (text[i] == '&' && entity != std::end(kEntities)) {
            out += entity->second;
            // Steps past the whole entity, so its result is not decoded again: "&amp;lt;" gives
            // "&lt;", not "<".
            i += entity->first.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool IsLineBreakTag(std::string_view tag) {
    return EqualNoCase(tag, "br") || EqualNoCase(tag, "br/") || EqualNoCase(tag, "br /");
}

}  // namespace zest
