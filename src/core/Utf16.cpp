/*
 * Converts between UTF-8 and UTF-16 by code point, without the locale. Neither direction fails:
 * whatever cannot be decoded becomes U+FFFD and the conversion goes on, so damaged text does not
 * survive a round trip unchanged.
 */
#include "core/Utf16.h"

#include "core/PathText.h"

namespace zest {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 | (c >> 10));
        out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
    }
}

// The code point of the UTF-8 sequence at text[i], advancing i past it; an
// invalid sequence (overlong, a surrogate, above U+10FFFF, cut short) gives
// U+FFFD and advances by one byte.
char32_t NextCodePoint(const std::string& text, size_t& i) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
        ++i;
        return kReplacement;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    // The mask drops the length marker of the lead byte: for three bytes it is 0x0F, leaving four
    // payload bits.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return c;
}

}  // namespace

std::string Utf8FromUtf16(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where wchar_t has 32 bits, only the low 16 count as the unit.
        const char32_t unit = static_cast<char32_t>(text[i]) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate reaching this line has no partner; the unit after it is still read on its
        // own.
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

std::wstring Utf16FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    // NextCodePoint moves i forward by at least one byte, which ends the loop.
    for (size_t i = 0; i < text.size();) AppendUtf16(out, NextCodePoint(text, i));
    return out;
}

}  // namespace zest
