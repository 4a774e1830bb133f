#include "core/JsonDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The text that std::to_chars(value) gives: the shortest digits that read
// back to the value, fixed or scientific notation, whichever is shorter (fixed
// on a tie; a whole number in fixed notation with all its exact digits). The
// digits come from the JSON library's Grisu2, which for a rare few values
// gives longer digits, still reading back exactly: std::to_chars for double
// brings 170 KiB of tables into a Windows executable.
std::string ShortestDouble(double value) {
    std::string out;
    if (std::signbit(value)) out += '-';
    value = std::fabs(value);
    if (std::isnan(value)) return out + "nan";
    if (std::isinf(value)) return out + "inf";
    if (value == 0) return out + "0";
    char digits[32];
    int count = 0, exponent = 0;  // value = digits * 10^exponent
    nlohmann::detail::dtoa_impl::grisu2(digits, count, exponent, value);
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
            out.append(digits, count + exponent);
            out += '.';
            out.append(digits + count + exponent, -exponent);
        } else {
            out += "0.";
            out.append(-exponent - count, '0');
            out.append(digits, count);
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits + 1, count - 1);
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

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

// Builds the document from the parser's events. Members are appended to their
// object's list with an index of its names beside it: the library's own
// builder looks every name up in the list, which makes a file of many members
// quadratic (a 1 MiB file would take seconds). A name met again keeps its
// first place and takes the later value, as the library's builder does.
// Nesting deeper than kMaxJsonDepth stops the parse: copying a member (as the
// library does when an object grows) recurses once per level, and the stack
// must stay safe on every platform, including the 1 MiB main thread of
// Windows. Given a selection, values outside it are checked and dropped.
class TDocumentBuilder : public nlohmann::json_sax<TJsonDocument> {
public:
    explicit TDocumentBuilder(const TJsonSelection* selection) : FSelection(selection) {}

    TJsonDocument Document;
    bool TooDeep = false;
    std::string Error;

    bool null() override { return Add(TJsonDocument(nullptr)); }
    bool boolean(bool value) override { return Add(TJsonDocument(value)); }
    bool number_integer(number_integer_t value) override { return Add(TJsonDocument(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Add(TJsonDocument(value)); }
    bool number_float(number_float_t value, const string_t&) override {
        return Add(TJsonDocument(value));
    }
    bool string(string_t& value) override { return Add(TJsonDocument(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(TJsonDocument::object()); }
    bool key(string_t& name) override {
        FStack.back().Key = std::move(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(TJsonDocument::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        Error = error.what();
        return false;
    }

    // Also for a reader of its own, which converts a scalar only when it is
    // kept: Kept, InKeptContainer (the members' names matter only then) and
    // Place.
    bool InKeptContainer() const { return !FStack.empty() && FStack.back().Container; }
    // Whether a value at the parser's place is kept (`container`: it opens
    // an object or array).
    bool Kept(bool container) const {
        if (FStack.empty()) return true;
        const TFrame& frame = FStack.back();
        if (!frame.Container) return false;
        if (!FSelection) return true;
        const size_t depth = FStack.size() - 1;
        const auto& path = FSelection->Path;
        if (frame.Container->is_array()) return false;
        if (depth < path.size()) return frame.Key == path[depth];
        return depth == path.size() && !container &&
               std::find(FSelection->Names.begin(), FSelection->Names.end(), frame.Key) !=
                   FSelection->Names.end();
    }
    // Puts a value where the parser is; returns where it now lives.
    TJsonDocument* Place(TJsonDocument&& value) {
        if (FStack.empty()) {
            Document = std::move(value);
            return &Document;
        }
        TFrame& frame = FStack.back();
        if (frame.Container->is_array()) {
            frame.Container->get_ref<TJsonDocument::array_t&>().push_back(std::move(value));
            return &frame.Container->back();
        }
        auto& members = frame.Container->get_ref<TJsonDocument::object_t&>();
        if (const auto at = frame.Index.find(frame.Key); at != frame.Index.end())
            return &(members.begin()[at->second].second = std::move(value));
        frame.Index.emplace(frame.Key, members.size());
        members.emplace_back(std::move(frame.Key), std::move(value));
        return &members.back().second;
    }

private:
    struct TFrame {
        TJsonDocument* Container;                       // null: a container that is dropped
        std::unordered_map<std::string, size_t> Index;  // objects: name -> place
        std::string Key;
    };

    bool Add(TJsonDocument&& value) {
        if (Kept(false)) Place(std::move(value));
        return true;
    }
    bool Open(TJsonDocument&& container) {
        if (FStack.size() >= static_cast<size_t>(kMaxJsonDepth)) {
            TooDeep = true;
            return false;
        }
        // The parent's storage may move while it grows, but never while a
        // child is open: only the innermost container grows.
        FStack.push_back({Kept(true) ? Place(std::move(container)) : nullptr, {}, {}});
        return true;
    }
    bool Close() {
        FStack.pop_back();
        return true;
    }

    const TJsonSelection* FSelection;
    std::vector<TFrame> FStack;
};

// The library's parser on `text`, through the handler's virtual functions:
// one instance of the parser's code serves every handler, which keeps the
// Windows executable small.
bool SaxParse(const std::string& text, nlohmann::json_sax<TJsonDocument>& handler) {
    return TJsonDocument::sax_parse(text, &handler, nlohmann::detail::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/true);
}

// A quick reader for the restore: it checks the text and skips every value
// the builder drops without converting it (the library's lexer copies and
// converts each token, which makes a 1 MiB file of numbers cost tens of
// milliseconds). It never accepts what the library's parser refuses: it
// answers false on any error (nesting too deep included) and on a few rare
// forms it leaves to that parser (a NUL byte, which ends the library's input,
// and a number near the end of the double range); the caller then parses
// again with the library, which also gives the message. Kept numbers are
// converted by the library, so they come out the same either way.
class TQuickReader {
public:
    TQuickReader(const std::string& text, TDocumentBuilder& builder)
        : FText(text), FBuilder(builder) {}

    bool Read() {
        enum class TExpect { Value, Name, Next } expect = TExpect::Value;
        std::vector<char> closers;  // '}' or ']' of each open container
        if (At() == 0xEF) {
            if (FText.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
            FAt = 3;
        }
        for (;;) {
            if (!SkipBlanks()) return false;
            if (expect == TExpect::Value) {
                const int c = At();
                if (c == '{' || c == '[') {
                    const bool object = c == '{';
                    if (!(object ? FBuilder.start_object(std::size_t(-1))
                                 : FBuilder.start_array(std::size_t(-1))))
                        return false;
                    ++FAt;
                    if (!SkipBlanks()) return false;
                    if (At() == (object ? '}' : ']')) {
                        ++FAt;
                        object ? FBuilder.end_object() : FBuilder.end_array();
                        expect = TExpect::Next;
                    } else {
                        closers.push_back(object ? '}' : ']');
                        expect = object ? TExpect::Name : TExpect::Value;
                    }
                    continue;
                }
                const size_t begin = FAt;
                const bool scanned = c == '"'                 ? SkipString()
                                     : c == 't'               ? SkipWord("true")
                                     : c == 'f'               ? SkipWord("false")
                                     : c == 'n'               ? SkipWord("null")
                                     : c == '-' || IsDigit(c) ? SkipNumber()
                                                              : false;
                if (!scanned) return false;
                if (FBuilder.Kept(false)) {
                    TJsonDocument value = Convert(begin);
                    if (value.is_discarded()) return false;
                    FBuilder.Place(std::move(value));
                }
                expect = TExpect::Next;
            } else if (expect == TExpect::Name) {
                const size_t begin = FAt;
                if (At() != '"' || !SkipString()) return false;
                if (FBuilder.InKeptContainer()) {
                    std::string name = Text(begin);
                    FBuilder.key(name);
                }
                if (!SkipBlanks() || At() != ':') return false;
                ++FAt;
                expect = TExpect::Value;
            } else {
                if (closers.empty()) return FAt == FText.size();
                const int c = At();
                ++FAt;
                if (c == ',') {
                    expect = closers.back() == '}' ? TExpect::Name : TExpect::Value;
                } else if (c == closers.back()) {
                    c == '}' ? FBuilder.end_object() : FBuilder.end_array();
                    closers.pop_back();
                } else {
                    return false;
                }
            }
        }
    }

private:
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    static int HexValue(int c) {
        if (IsDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // The byte at the reading place, -1 at the end.
    int At(size_t ahead = 0) const {
        return FAt + ahead < FText.size() ? static_cast<unsigned char>(FText[FAt + ahead]) : -1;
    }

    // Blanks and comments, as the library skips them between tokens.
    bool SkipBlanks() {
        for (;;) {
            int c = At();
            while (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++FAt;
                c = At();
            }
            if (c != '/') return c != 0;
            if (At(1) == '/') {
                FAt += 2;
                while ((c = At()) != -1 && c != '\n' && c != '\r') {
                    if (c == 0) return false;
                    ++FAt;
                }
                if (c != -1) ++FAt;
            } else if (At(1) == '*') {
                const size_t close = FText.find("*/", FAt + 2);
                if (close == std::string::npos || FText.find('\0', FAt + 2) < close) return false;
                FAt = close + 2;
            } else {
                return false;
            }
        }
    }

    bool SkipWord(const char* word) {
        const size_t length = std::char_traits<char>::length(word);
        if (FText.compare(FAt, length, word) != 0) return false;
        FAt += length;
        return true;
    }

    // The four hex digits at `at` (after "\u"); -1 when they are not.
    int CodeUnitAt(size_t at) const {
        int unit = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int digit = at + k < FText.size() ? HexValue(FText[at + k]) : -1;
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    bool SkipString() {
        ++FAt;  // the opening quote
        for (;;) {
            const int c = At();
            if (c == '"') {
                ++FAt;
                return true;
            }
            if (c < 0x20) return false;  // the end, or a control character
            if (c < 0x80 && c != '\\') {
                ++FAt;
                continue;
            }
            if (c != '\\') {
                const size_t length = Utf8SequenceLength(FText, FAt);
                if (length == 0) return false;
                FAt += length;
                continue;
            }
            const int e = At(1);
            FAt += 2;
            if (e == 'u') {
                const int unit = CodeUnitAt(FAt);
                FAt += 4;
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (At() != '\\' || At(1) != 'u') return false;
                    const int low = CodeUnitAt(FAt + 2);
                    FAt += 6;
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                }
            } else if (e < 0 || std::char_traits<char>::find("\"\\/bfnrt", 8,
                                                             static_cast<char>(e)) == nullptr) {
                return false;
            }
        }
    }

    // A number by the JSON grammar, refused when it may lie beyond the
    // double range (the library refuses one that does).
    bool SkipNumber() {
        if (At() == '-') ++FAt;
        const size_t whole = FAt;
        if (At() == '0') {
            ++FAt;
        } else if (IsDigit(At())) {
            while (IsDigit(At())) ++FAt;
        } else {
            return false;
        }
        const size_t wholeDigits = FAt - whole;
        // The power of ten of the first digit that is not 0 (none: the
        // number is 0, whatever its exponent).
        long long magnitude = 0;
        bool zero = FText[whole] == '0';
        if (!zero) magnitude = static_cast<long long>(wholeDigits) - 1;
        if (At() == '.') {
            ++FAt;
            if (!IsDigit(At())) return false;
            for (long long place = -1; IsDigit(At()); --place, ++FAt)
                if (zero && At() != '0') {
                    zero = false;
                    magnitude = place;
                }
        }
        if (At() == 'e' || At() == 'E') {
            ++FAt;
            bool negative = false;
            if (At() == '+' || At() == '-') negative = At() == '-', ++FAt;
            if (!IsDigit(At())) return false;
            long long exponent = 0;
            for (; IsDigit(At()); ++FAt)
                exponent = std::min(exponent * 10 + (At() - '0'), 1LL << 40);
            magnitude += negative ? -exponent : exponent;
        }
        return zero || magnitude < 308;
    }

    // The text of the string token from `begin` to the reading place, which
    // SkipString has checked.
    std::string Text(size_t begin) const {
        const size_t end = FAt - 1;  // the closing quote
        std::string text;
        text.reserve(end - begin - 1);
        for (size_t i = begin + 1; i < end;) {
            const size_t escape = static_cast<size_t>(
                std::find(FText.begin() + static_cast<std::ptrdiff_t>(i),
                          FText.begin() + static_cast<std::ptrdiff_t>(end), '\\') -
                FText.begin());
            text.append(FText, i, escape - i);
            if (escape == end) break;
            const char e = FText[escape + 1];
            i = escape + 2;
            if (e != 'u') {
                static const char kFrom[] = "bfnrt", kTo[] = "\b\f\n\r\t";
                const char* special = std::char_traits<char>::find(kFrom, 5, e);
                text += special ? kTo[special - kFrom] : e;
                continue;
            }
            auto code = static_cast<char32_t>(CodeUnitAt(i));
            i += 4;
            if (code >= 0xD800 && code <= 0xDBFF) {
                code = 0x10000 + ((code - 0xD800) << 10) +
                       (static_cast<char32_t>(CodeUnitAt(i + 2)) - 0xDC00);
                i += 6;
            }
            AppendUtf8(text, code);
        }
        return text;
    }

    // The scalar token from `begin` to the reading place, as the library
    // reads it; numbers are the library's to convert.
    TJsonDocument Convert(size_t begin) const {
        switch (FText[begin]) {
            case '"':
                return TJsonDocument(Text(begin));
            case 't':
                return TJsonDocument(true);
            case 'f':
                return TJsonDocument(false);
            case 'n':
                return TJsonDocument(nullptr);
        }
        TDocumentBuilder number(nullptr);
        if (!SaxParse(FText.substr(begin, FAt - begin), number))
            return TJsonDocument::value_t::discarded;
        return std::move(number.Document);
    }

    const std::string& FText;
    TDocumentBuilder& FBuilder;
    size_t FAt = 0;
};

std::string NotAnObjectMessage(const std::filesystem::path& fileName) {
    return "The settings file \"" + ValidUtf8(PathText(fileName)) +
           "\" does not hold a JSON object.";
}

}  // namespace

bool ReadJsonSelectionQuickly(const std::string& text, const TJsonSelection& selection,
                              TJsonDocument& document) {
    TDocumentBuilder builder(&selection);
    if (!TQuickReader(text, builder).Read()) return false;
    document = std::move(builder.Document);
    return true;
}

TJsonDocument ParseJsonDocument(const std::string& text, const std::filesystem::path& fileName,
                                const TJsonSelection* selection) {
    TJsonDocument document;
    if (selection && ReadJsonSelectionQuickly(text, *selection, document)) {
        if (!document.is_object()) throw std::runtime_error(NotAnObjectMessage(fileName));
        return document;
    }
    return ParseJsonDocumentFully(text, fileName, selection);
}

TJsonDocument ParseJsonDocumentFully(const std::string& text, const std::filesystem::path& fileName,
                                     const TJsonSelection* selection) {
    TDocumentBuilder builder(selection);
    const bool parsed = SaxParse(text, builder);
    if (builder.TooDeep)
        throw std::runtime_error("The settings file \"" + ValidUtf8(PathText(fileName)) +
                                 "\" is not valid JSON: its values are nested more than " +
                                 std::to_string(kMaxJsonDepth) + " levels deep.");
    if (!parsed) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the
        // rest says where and why. The message may quote raw bytes of the file.
        std::string reason = builder.Error;
        if (!reason.empty() && reason.front() == '[') {
            const auto close = reason.find("] ");
            if (close != std::string::npos) reason.erase(0, close + 2);
        }
        throw std::runtime_error(ValidUtf8("The settings file \"" + PathText(fileName) +
                                           "\" is not valid JSON: " + reason));
    }
    if (!builder.Document.is_object()) throw std::runtime_error(NotAnObjectMessage(fileName));
    return std::move(builder.Document);
}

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
