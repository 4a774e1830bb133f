// The hand-made text forms that stand in for the C++ library's own: numbers
// of the settings file in std::to_chars's shortest form, and paths as UTF-8.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/Utf8.h"
#include "ports/Path.h"

namespace zest {
namespace {

std::string LibraryText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

TEST(JsonNumberText, FloatsAreWrittenAsStdToCharsWritesThem) {
    const double cases[] = {2.5,
                            -2.5,
                            25.0,
                            1e3,
                            1e15,
                            1e16,
                            1e21,
                            1e300,
                            1e-5,
                            0.001,
                            0.0001,
                            1e-4,
                            123456.789,
                            0.1,
                            1.0 / 3,
                            5e-324,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            9007199254740993.0,
                            100.5e-10};
    for (double value : cases)
        EXPECT_EQ(JsonNumberText(TJsonDocument(value)), LibraryText(value)) << LibraryText(value);
    EXPECT_EQ(JsonNumberText(TJsonDocument(-0.0)), "-0");
    EXPECT_EQ(JsonNumberText(TJsonDocument(0.0)), "0");
}

// Numbers as a user's file may hold them, and the text a save writes for
// each: integers exactly, a float that stays a float, the ends of the double
// range, the switch between fixed and scientific notation, whole floats
// beyond 2^53 with their exact digits, and values whose digits are not the
// shortest or the closest that read back.
TEST(JsonNumberText, NumbersOfAUsersFileGetTheirWrittenForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"25", "25"},
        {"-1", "-1"},
        {"0", "0"},
        {"-0", "0"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1e300", "1e+300"},
        {"0.1", "0.1"},
        {"-0.0", "-0.0"},
        {"0.0", "0.0"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"2.2250738585072014e-308", "2.2250738585072014e-308"},
        {"2.5", "2.5"},
        {"25.0", "25.0"},
        {"1e3", "1000.0"},
        {"1E5", "1e+05"},
        {"123456.0", "123456.0"},
        {"1e15", "1e+15"},
        {"1e16", "1e+16"},
        {"1e21", "1e+21"},
        {"1e22", "1e+22"},
        {"9007199254740993", "9007199254740993"},
        {"9007199254740993.0", "9007199254740992.0"},
        {"123456789012345678901.0", "123456789012345683968.0"},
        {"0.001", "0.001"},
        {"0.0001", "1e-04"},
        {"1e-5", "1e-05"},
        {"100.5e-10", "1.005e-08"},
        {"-2.522923758208279e-228", "-2.5229237582082789e-228"},
        {"281388076164074.62", "281388076164074.63"},
        {"1.0000000000000002", "1.0000000000000002"},
        {"3.14159", "3.14159"},
        {"4.35", "4.35"},
        {"1e-7", "1e-07"},
        {"1.5e-7", "1.5e-07"},
        {"12345.678", "12345.678"},
        {"18446744073709551616", "18446744073709551616.0"},
        {"-9223372036854775809", "-9223372036854775808.0"}};
    for (const auto& [read, written] : cases) {
        const auto document = ParseJsonDocument(std::string("{\"n\": ") + read + "}", "f.json");
        EXPECT_EQ(FormatJson(document.at("n")), written) << read;
    }
}

// Over a wide sample of bit patterns: every text reads back to its value, and
// all but a rare few (Grisu2's misses of the shortest and closest digits) are
// the library's text.
TEST(JsonNumberText, FloatsReadBackExactlyAndRarelyDifferFromTheLibrarysText) {
    std::mt19937_64 random(20261217);
    int differing = 0;
    const int samples = 200000;
    for (int i = 0; i < samples; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (value != value || value - value != 0) continue;  // no NaN or infinity in JSON
        const std::string text = JsonNumberText(TJsonDocument(value));
        double back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(back, value) << text;
        if (text != LibraryText(value)) ++differing;
    }
    EXPECT_LT(differing, samples / 100) << "more than a rare miss of the shortest form";
}

// Well-formed UTF-8 is kept as it is; each byte of a form that is not (cut
// short, overlong, a surrogate, beyond U+10FFFF, no lead byte) becomes one
// U+FFFD, and the repaired text is well-formed.
TEST(Utf8, InvalidFormsAreToldAndEachOfTheirBytesReplaced) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string Text;
        bool Valid;
        std::string Repaired;
    } cases[] = {
        {"", true, ""},
        {"Zestwatch", true, "Zestwatch"},
        {"\xC3\xA4\xE6\x97\xA5\xF0\x9F\x8D\x8B", true, "\xC3\xA4\xE6\x97\xA5\xF0\x9F\x8D\x8B"},
        {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", true, "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
        {"a\xC3", false, "a" + r},
        {"\xF0\x9F\x8D!", false, r + r + r + "!"},
        {"\xC0\xAF", false, r + r},
        {"\xE0\x80\x80", false, r + r + r},
        {"\xED\xA0\x80", false, r + r + r},
        {"\xF4\x90\x80\x80", false, r + r + r + r},
        {"a\xFF"
         "b\x80",
         false, "a" + r + "b" + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUtf8(c.Text), c.Valid) << c.Repaired;
        EXPECT_EQ(ValidUtf8(c.Text), c.Repaired);
        EXPECT_TRUE(IsUtf8(ValidUtf8(c.Text)));
    }
}

TEST(PathText, Utf16AndUtf8RoundTripAndInvalidInputBecomesTheReplacementCharacter) {
    const std::wstring wide = {L'Z', 0x00E4, 0x65E5, 0xD83C, 0xDF4B, L'!'};
    const std::string utf8 = "Z\xC3\xA4\xE6\x97\xA5\xF0\x9F\x8D\x8B!";
    EXPECT_EQ(Utf8FromUtf16(wide), utf8);
    EXPECT_EQ(Utf16FromUtf8(utf8), wide);
    // Lone surrogates, and UTF-8 that is cut short, overlong, a surrogate or
    // beyond U+10FFFF.
    EXPECT_EQ(Utf8FromUtf16(std::wstring{L'a', 0xD800, L'b', 0xDC00}),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    const std::wstring replacement(1, 0xFFFD);
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        const std::wstring converted = Utf16FromUtf8(std::string("x") + bad);
        ASSERT_FALSE(converted.empty());
        EXPECT_EQ(converted.substr(0, 2), L"x" + replacement) << bad;
        for (size_t i = 1; i < converted.size(); ++i) EXPECT_EQ(converted[i], 0xFFFD) << bad;
    }
}

TEST(PathText, PathsRoundTripThroughUtf8Text) {
    const std::string name = "Zestwatch \xC3\x84\xC3\xB6 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8D\x8B";
    for (const TPathSyntax syntax : {TPathSyntax::Posix, TPathSyntax::Windows}) {
        const TPath folder("config", syntax);
        const TPath file = folder / name;
        EXPECT_EQ(file.FileName(), name);
        EXPECT_EQ(file.Parent().Text(), "config");
        EXPECT_EQ(TPath(file.Text(), syntax), file);
    }
}

}  // namespace
}  // namespace zest
