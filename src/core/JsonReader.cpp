#include "core/JsonReader.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/Utf8.h"
#include "ports/Path.h"

namespace zest {
namespace {

// Builds the document from the parser's events. Members are appended to their
// object's list with an index of its names beside it: the library's own
// builder looks every name up in the list, which makes a file of many members
// quadratic (a 1 MiB file would take seconds). A name met again keeps its
// first place and takes the later value, as the library's builder does.
// Nesting deeper than kMaxJsonDepth stops the parse: copying a member (as the
// library does when an object grows) recurses once per level, and the stack
// must stay safe on every platform, including the 1 MiB main thread of
// Windows. Given a selection, values outside it are checked by the parser and
// dropped here before they are converted or copied: a dropped container's
// names are not even kept.
class TDocumentBuilder : public nlohmann::json_sax<TJsonDocument> {
public:
    explicit TDocumentBuilder(const TJsonSelection* selection) : FSelection(selection) {}

    TJsonDocument Document;
    bool TooDeep = false;
    std::string Error;

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(TJsonDocument::value_t::object); }
    bool key(string_t& name) override {
        TFrame& frame = FStack.back();
        // Copied, not moved: the parser's buffer keeps its room for the next
        // token.
        if (frame.Container) frame.Key.assign(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(TJsonDocument::value_t::array); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&,
                     const TJsonDocument::exception& error) override {
        Error = error.what();
        return false;
    }

private:
    struct TFrame {
        TJsonDocument* Container;             // null: a container that is dropped
        std::map<std::string, size_t> Index;  // objects: name -> place
        std::string Key;
    };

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
    // A scalar becomes part of the document only when it is kept.
    template <typename Value>
    bool Add(Value&& value) {
        if (Kept(false)) Place(TJsonDocument(std::forward<Value>(value)));
        return true;
    }
    bool Open(TJsonDocument::value_t type) {
        if (FStack.size() >= static_cast<size_t>(kMaxJsonDepth)) {
            TooDeep = true;
            return false;
        }
        // The parent's storage may move while it grows, but never while a
        // child is open: only the innermost container grows.
        TJsonDocument* container = Kept(true) ? Place(TJsonDocument(type)) : nullptr;
        FStack.push_back({container, {}, {}});
        return true;
    }
    bool Close() {
        FStack.pop_back();
        return true;
    }

    const TJsonSelection* FSelection;
    std::vector<TFrame> FStack;
};

std::string InvalidJsonMessage(const TPath& fileName, const std::string& reason) {
    // The reason may quote raw bytes of the file.
    return ValidUtf8("The settings file \"" + fileName.Text() + "\" is not valid JSON: " + reason);
}

}  // namespace

TJsonDocument ParseJsonDocument(const std::string& text, const TPath& fileName,
                                const TJsonSelection* selection) {
    TDocumentBuilder builder(selection);
    // Through the handler's virtual functions: one instance of the parser's
    // code serves every handler, which keeps the Windows executable small.
    const bool parsed =
        TJsonDocument::sax_parse(text, &builder, TJsonDocument::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/true);
    if (builder.TooDeep)
        throw std::runtime_error(InvalidJsonMessage(
            fileName,
            "its values are nested more than " + std::to_string(kMaxJsonDepth) + " levels deep."));
    if (!parsed) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the
        // rest says where and why.
        std::string reason = builder.Error;
        if (!reason.empty() && reason.front() == '[') {
            const auto close = reason.find("] ");
            if (close != std::string::npos) reason.erase(0, close + 2);
        }
        throw std::runtime_error(InvalidJsonMessage(fileName, reason));
    }
    if (!builder.Document.is_object())
        throw std::runtime_error("The settings file \"" + ValidUtf8(fileName.Text()) +
                                 "\" does not hold a JSON object.");
    return std::move(builder.Document);
}

}  // namespace zest
