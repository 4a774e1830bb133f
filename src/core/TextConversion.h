// The text forms of the settings values.
#pragma once

#include <cstdint>
#include <string>

namespace zest {

// "True" or "False" in any letter case, or a decimal number (optional sign,
// digits with an optional fraction and exponent: "1", "-3", "2.5", ".5",
// "1e3"), non-zero being true. Anything else, blanks included, throws
// std::runtime_error quoting the text.
bool StrToBool(const std::string& text);

// A signed 32-bit decimal integer with an optional sign and nothing else.
// Anything else, or a value outside the 32-bit range, throws
// std::runtime_error quoting the text.
int32_t StrToInt(const std::string& text);

// The written form of a Boolean: "-1" for true, "0" for false.
std::string BoolToStr(bool value);

// std::from_chars takes a minus sign but no plus sign: returns the position
// after a leading '+' that a digit follows, else `begin`. A '+' before
// anything else stays, so that from_chars rejects it.
const char* SkipPlusSign(const char* begin, const char* end);

}  // namespace zest
