#include "core/PathText.h"

namespace zest {

namespace {

// Chosen by the type of the system's native path text, so that no branch
// converts through the library's facets; each system uses one of each pair.
[[maybe_unused]] std::string NativeToUtf8(const std::string& native) { return native; }
[[maybe_unused]] std::string NativeToUtf8(const std::wstring& native) {
    return Utf8FromUtf16(native);
}
[[maybe_unused]] void Utf8ToNative(const std::string& text, std::string& native) { native = text; }
[[maybe_unused]] void Utf8ToNative(const std::string& text, std::wstring& native) {
    native = Utf16FromUtf8(text);
}

}  // namespace

// The length of the valid UTF-8 sequence that starts at text[i], 0 if none.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string PathText(const std::filesystem::path& path) { return NativeToUtf8(path.native()); }

std::filesystem::path PathFromText(const std::string& text) {
    std::filesystem::path::string_type native;
    Utf8ToNative(text, native);
    return std::filesystem::path(std::move(native));
}

}  // namespace zest
