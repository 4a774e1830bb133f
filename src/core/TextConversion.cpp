/*
 * Converts settings values between text and Booleans or integers, accepting a text only if all of
 * it fits the form. StrToBool tries the two words first and then scans a number by hand, keeping
 * only whether it is zero; StrToInt relies on std::from_chars after SkipPlusSign. Failures throw
 * with the text quoted.
 */
#include "core/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace zest {
namespace {

bool EqualsIgnoringCase(const std::string& text, const char* word) {
    const std::string other(word);
    return text.size() == other.size() &&
           std::equal(text.begin(), text.end(), other.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values, which a plain char can hold for
               // non-ASCII bytes.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number; sets `nonZero` from its digits, so that the answer
// is exact whatever the number's size ("1e-400" is not zero).
bool ReadsAsNumber(const std::string& text, bool& nonZero) {
    // The result counts only when the function returns true: "1x" sets `nonZero` and is then
    // rejected.
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissaDigits = 0;
    nonZero = false;
    for (; i < n && IsDigit(text[i]); ++i, ++mantissaDigits) nonZero |= text[i] != '0';
    if (i < n && text[i] == '.') {
        for (++i; i < n && IsDigit(text[i]); ++i, ++mantissaDigits) nonZero |= text[i] != '0';
    }
    // At least one digit is needed on either side of the point, so "5." and ".5" pass but "." and
    // "-" do not.
    if (mantissaDigits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        for (; i < n && IsDigit(text[i]); ++i) ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == n;
}

}  // namespace

bool StrToBool(const std::string& text) {
    if (EqualsIgnoringCase(text, "true")) return true;
    if (EqualsIgnoringCase(text, "false")) return false;
    bool nonZero = false;
    if (ReadsAsNumber(text, nonZero)) return nonZero;
    throw std::runtime_error("\"" + text + "\" is not a valid boolean value");
}

int32_t StrToInt(const std::string& text) {
    const char* end = text.data() + text.size();
    const char* begin = SkipPlusSign(text.data(), end);
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // An empty text has begin == end, "12a" stops at the "a", and 2147483648 sets ec.
    if (begin == end || ptr != end || ec != std::errc())
        throw std::runtime_error("\"" + text + "\" is an invalid integer");
    return value;
}

// StrToBool reads "-1" back as true, because only the digits decide.
std::string BoolToStr(bool value) { return value ? "-1" : "0"; }

const char* SkipPlusSign(const char* begin, const char* end) {
    // The digit check keeps "+-5" from turning into a valid -5.
    return (end - begin >= 2 && *begin == '+' && IsDigit(begin[1])) ? begin + 1 : begin;
}

}  // namespace zest
