// The About box.
#include "core/About.h"

#include <stdexcept>

#include "core/MainUnit.h"

// ZEST_COPYRIGHT and ZEST_WEBSITE come from the build (src/core/CMakeLists.txt).

namespace zest {
namespace {

// Reads the source and writes to a separate string, so the ampersand of an entity just written is
// never escaped again.
std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string FormatDamMessage(const std::string& message, const std::vector<std::string>& params,
                             const std::string& exceptMessage) {
    static const std::string param = "%p";
    static const std::string except = "{except}";
    std::string result;
    size_t next = 0;
    size_t pos = 0;
    while (pos < message.size()) {
        const size_t p = message.find(param, pos);
        const size_t e = message.find(except, pos);
        // npos is the largest size_t, so the smaller position is the nearer placeholder, and it is
        // npos only when neither is left. The two start with different characters, so they can't
        // share a position.
        const size_t at = std::min(p, e);
        if (at == std::string::npos) break;
        result.append(message, pos, at - pos);
        if (at == p) {
            if (next >= params.size())
                throw std::runtime_error("DAM: Parameter index " + std::to_string(next) +
                                         " not found");
            // Only inserted values are escaped; the message's own markup passes through, which the
            // link in the About text relies on.
            result += EscapeHtml(params[next++]);
            pos = at + param.size();
        } else {
            result += EscapeHtml(exceptMessage);
            pos = at + except.size();
        }
    }
    if (pos < message.size()) result.append(message, pos, std::string::npos);
    return result;
}

// The two %p are filled in order, version before build, so they must stay in step with the list
// AboutItemClick passes.
std::string InfoAboutMessage() {
    return "Zestwatch version %p build %p.\r\n" ZEST_COPYRIGHT
           "\r\n"
           "\r\n"
           "Web site and documentation:\r\n"
           "<a>" ZEST_WEBSITE "</a>\r\n";
}

TVersionTexts SplitFileVersion(const std::string& fileVersion) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = fileVersion.find('.', start);
        // After the last dot the count is npos less start, which substr cuts down to the rest of
        // the text.
        parts.push_back(fileVersion.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // An empty text is one empty part.
    if (parts.size() < 4) return {"unknown", "unknown"};
    return {parts[0] + "." + parts[1] + "." + parts[2], parts[3]};
}

void TMainZestwatch::AboutItemClick() {
    // Read afresh at every showing: the running executable's own resource.
    const TVersionTexts texts = SplitFileVersion(FSystem.VersionResource.ReadString("FileVersion"));
    FDialogs.ShowHtmlMessage("Information",
                             FormatDamMessage(InfoAboutMessage(), {texts.Version, texts.Build}));
}

}  // namespace zest
