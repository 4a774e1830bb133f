#include "core/PathText.h"

#include "core/Utf8.h"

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

std::string PathText(const std::filesystem::path& path) { return NativeToUtf8(path.native()); }

std::filesystem::path PathFromText(const std::string& text) {
    std::filesystem::path::string_type native;
    Utf8ToNative(text, native);
    return std::filesystem::path(std::move(native));
}

}  // namespace zest
