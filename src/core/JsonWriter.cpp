#include "core/JsonWriter.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/Utf8.h"

namespace zest {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

void AppendString(std::string& out, const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

// The JSON library's shortest digits that read back to `value` (finite, above
// 0), and the power of ten of the last one, from the text the library writes
// ("1e+300", "1.5e-07", "0.001", "1234.5", "1000.0"). Its digits (Grisu2's)
// never end in 0, so the zeros that its notation adds are told apart by
// dropping every zero at either end.
void LibraryDigits(double value, std::string& digits, int& exponent) {
    const std::string text = TJsonDocument(value).dump();
    digits.clear();
    exponent = 0;
    size_t i = 0;
    bool afterPoint = false;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
        } else {
            digits += text[i];
            if (afterPoint) --exponent;
        }
    }
    if (i < text.size()) {
        const bool negative = text[i + 1] == '-';
        int power = 0;
        for (i += 2; i < text.size(); ++i) power = power * 10 + (text[i] - '0');
        exponent += negative ? -power : power;
    }
    digits.erase(0, digits.find_first_not_of('0'));
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
}

// The text that std::to_chars(value) gives: the shortest digits that read
// back to the value, fixed or scientific notation, whichever is shorter (fixed
// on a tie; a whole number in fixed notation with all its exact digits). The
// digits are the JSON library's, which for a rare few values are longer,
// still reading back exactly: std::to_chars for double brings 170 KiB of
// tables into a Windows executable.
std::string ShortestDouble(double value) {
    std::string out;
    if (std::signbit(value)) out += '-';
    value = std::fabs(value);
    if (std::isnan(value)) return out + "nan";
    if (std::isinf(value)) return out + "inf";
    if (value == 0) return out + "0";
    std::string digits;
    int exponent = 0;  // value = digits * 10^exponent
    LibraryDigits(value, digits, exponent);
    const int count = static_cast<int>(digits.size());
    const int scientificExponent = exponent + count - 1;
    const int scientificLength =
        count + (count > 1 ? 1 : 0) + 2 + (std::abs(scientificExponent) >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0       ? count + exponent
                            : -exponent < count ? count + 1
                                                : 2 - exponent;
    if (fixedLength <= scientificLength) {
        if (exponent >= 0) {
            // A whole number in fixed notation has all its exact digits, as
            // printf's "%.0f" gives them (beyond 2^53 they differ from the
            // shortest digits padded with zeros). It is below 10^22 here.
            auto whole = static_cast<unsigned __int128>(value);
            std::string reversed;
            do {
                reversed += static_cast<char>('0' + static_cast<int>(whole % 10));
                whole /= 10;
            } while (whole != 0);
            out.append(reversed.rbegin(), reversed.rend());
        } else if (-exponent < count) {
            out.append(digits, 0, count + exponent);
            out += '.';
            out.append(digits, count + exponent);
        } else {
            out += "0.";
            out.append(-exponent - count, '0');
            out += digits;
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += scientificExponent < 0 ? "e-" : "e+";
    const std::string magnitude = std::to_string(std::abs(scientificExponent));
    if (magnitude.size() < 2) out += '0';
    return out + magnitude;
}

void AppendScalar(std::string& out, const TJsonDocument& value) {
    switch (value.type()) {
        case TJsonDocument::value_t::string:
            AppendString(out, value.get_ref<const std::string&>());
            break;
        case TJsonDocument::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case TJsonDocument::value_t::number_float: {
            // Keep a float a float when the file is read again.
            std::string text = JsonNumberText(value);
            if (text.find_first_of(".eE") == std::string::npos) text += ".0";
            out += text;
            break;
        }
        case TJsonDocument::value_t::number_integer:
        case TJsonDocument::value_t::number_unsigned:
            out += JsonNumberText(value);
            break;
        default:
            out += "null";
    }
}

}  // namespace

std::string JsonNumberText(const TJsonDocument& number) {
    switch (number.type()) {
        case TJsonDocument::value_t::number_integer:
            return std::to_string(number.get<int64_t>());
        case TJsonDocument::value_t::number_unsigned:
            return std::to_string(number.get<uint64_t>());
        case TJsonDocument::value_t::number_float:
            return ShortestDouble(number.get<double>());
        default:
            return {};
    }
}

std::string FormatJson(const TJsonDocument& document, bool formatted) {
    struct TFrame {
        const TJsonDocument* Container;
        TJsonDocument::const_iterator Next;
        size_t Depth;
        bool First;
    };
    std::string out;
    std::vector<TFrame> stack;
    const auto newLine = [&](size_t depth) {
        if (!formatted) return;
        out += "\r\n";
        out.append(depth * 2, ' ');
    };
    // Writes a scalar or an empty container, or opens a container.
    const auto begin = [&](const TJsonDocument& value, size_t depth) {
        if (value.is_object() || value.is_array()) {
            const bool object = value.is_object();
            if (value.empty()) {
                out += object ? "{}" : "[]";
                return;
            }
            out += object ? '{' : '[';
            stack.push_back({&value, value.cbegin(), depth, true});
            return;
        }
        AppendScalar(out, value);
    };

    begin(document, 0);
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.Next == frame.Container->cend()) {
            newLine(frame.Depth);
            out += frame.Container->is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (!frame.First) out += ',';
        frame.First = false;
        newLine(frame.Depth + 1);
        if (frame.Container->is_object()) {
            AppendString(out, frame.Next.key());
            out += formatted ? " : " : ":";
        }
        const TJsonDocument& child = *frame.Next;
        const size_t depth = frame.Depth + 1;
        ++frame.Next;
        begin(child, depth);  // may grow the stack: `frame` is not used after this
    }
    return out;
}

}  // namespace zest
