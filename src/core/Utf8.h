// UTF-8 text: checking it, repairing it, and converting it to and from the
// UTF-16 code units of wchar_t (the native form of Windows paths and calls).
#pragma once

#include <string>

namespace zest {

// The length of the valid UTF-8 sequence (no overlong form, surrogate or
// code point above U+10FFFF) that starts at text[i]; 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i);

// True when `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// Appends the code point `c` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The conversions between UTF-8 and UTF-16 code units in wchar_t. Invalid
// input (a lone surrogate, a byte outside valid UTF-8) becomes U+FFFD.
std::string Utf8FromUtf16(const std::wstring& text);
std::wstring Utf16FromUtf8(const std::string& text);

}  // namespace zest
