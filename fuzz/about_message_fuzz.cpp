// Arbitrary About message, parameters and failure text through
// FormatDamMessage. The input is split at NUL bytes: the message, the failure
// text, then the parameters. Fails (aborts) when:
// - anything escapes but a std::runtime_error reading
//   "DAM: Parameter index N not found", N being the number of parameters, and
//   only when the message holds more "%p" than there are parameters;
// - the result differs from a character-by-character model of the
//   substitution (inserted text escaped and never scanned again);
// - the result holds a '<' or '>' that is not one of the message's own: an
//   inserted text must never open or close markup.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/About.h"

namespace {

[[noreturn]] void Fail(const char* why, const std::string& detail = {}) {
    std::fprintf(stderr, "about fuzz: %s %s\n", why, detail.c_str());
    std::abort();
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The model: one left-to-right pass over the message. Returns false when a
// "%p" finds no parameter left.
bool Model(const std::string& message, const std::vector<std::string>& params,
           const std::string& except, std::string& out) {
    size_t next = 0;
    for (size_t i = 0; i < message.size();) {
        if (message.compare(i, 2, "%p") == 0) {
            if (next == params.size()) return false;
            out += Escape(params[next++]);
            i += 2;
        } else if (message.compare(i, 8, "{except}") == 0) {
            out += Escape(except);
            i += 8;
        } else {
            out += message[i++];
        }
    }
    return true;
}

size_t Count(const std::string& text, char c) {
    size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    const std::string message = fields[0];
    const std::string except = fields.size() > 1 ? fields[1] : std::string();
    const std::vector<std::string> params(fields.size() > 2 ? fields.begin() + 2 : fields.end(),
                                          fields.end());

    std::string expected;
    const bool enough = Model(message, params, except, expected);
    std::string result;
    try {
        result = zest::FormatDamMessage(message, params, except);
    } catch (const std::runtime_error& error) {
        const std::string wanted =
            "DAM: Parameter index " + std::to_string(params.size()) + " not found";
        if (enough) Fail("failed although every %p has a parameter:", error.what());
        if (error.what() != wanted) Fail("wrong failure text:", error.what());
        return 0;
    } catch (const std::exception& error) {
        Fail("an unexpected exception:", error.what());
    } catch (...) {
        Fail("an unknown exception");
    }
    if (!enough) Fail("no failure although a %p has no parameter");
    if (result != expected) Fail("differs from the model:", result + " | " + expected);
    // Placeholders hold no '<' or '>', so every one in the result is the message's.
    if (Count(result, '<') != Count(message, '<') || Count(result, '>') != Count(message, '>'))
        Fail("markup from an inserted text:", result);
    return 0;
}
