// The About message and its placeholder substitution.
#pragma once

#include <string>
#include <vector>

namespace zest {

// Replaces each "%p" with the next parameter and each "{except}" with the
// message of the failure being handled, every inserted text escaped for HTML
// ("&", "<", ">"). Inserted text is never scanned again. Throws
// "DAM: Parameter index N not found" when a "%p" has no parameter.
std::string FormatDamMessage(const std::string& message, const std::vector<std::string>& params,
                             const std::string& exceptMessage = std::string());

// The About box's text before substitution (five CR LF-ended lines).
std::string InfoAboutMessage();

// Splits a "FileVersion" into the version text (the first three parts) and the
// build text (the fourth). A missing string or one of fewer than four parts
// gives "unknown" for both.
struct TVersionTexts {
    std::string Version;
    std::string Build;
};
TVersionTexts SplitFileVersion(const std::string& fileVersion);

}  // namespace zest
