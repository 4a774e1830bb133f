// The settings store's restore and save handlers of the main window.
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/FormTables.h"
#include "core/MainUnit.h"
#include "core/PathText.h"
#include "core/TextConversion.h"

namespace zest {
namespace {

// "A, B and C" of the texts the settings file may hold.
std::string FirstKeyTexts() {
    std::string texts;
    for (std::size_t i = 0; i < kFirstKeyCount; ++i) {
        if (i > 0) texts += i + 1 == kFirstKeyCount ? " and " : ", ";
        texts += kFirstKeys[i].FileText;
    }
    return texts;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& TMainZestwatch::StartTexts() {
    static const std::vector<std::pair<std::string, std::string>> texts = {
        {"winkey", "VK_LWIN"},       {"hot_corner_active", "True"}, {"prevent_sleep", "False"},
        {"run_on_startup", "False"}, {"focus_time", "1"},           {"short_break", "1"},
        {"long_break", "15"},        {"hot_corner_size", "20"},     {"hot_corner_delay", "200"},
    };
    return texts;
}

void TMainZestwatch::ZestSettingsRestoreProperties() {
    const auto text = [this](const char* name) { return ZestSettings.ReadString(name); };
    TSettingsForm& form = FSettingsForm;
    FHeldEntries.clear();
    FChosenEntries.clear();
    std::vector<std::string> problems;

    // Every entry is converted on its own. One that does not convert costs
    // only itself: `fallback` stands in for it, and its text is held so that
    // saves keep it in the file until the user sets the value.
    const auto entry = [&](const char* name, auto convert, auto fallback, auto describe) {
        const std::string found = text(name);
        try {
            return convert(found);
        } catch (const std::exception& error) {
            const auto value = fallback();
            FHeldEntries[name] = found;
            problems.push_back(std::string(name) + ": " + error.what() + "; " + describe(value) +
                               " is used instead.");
            return value;
        }
    };
    const auto startText = [](const char* name) {
        for (const auto& [entryName, start] : StartTexts())
            if (entryName == name) return start;
        return std::string();
    };
    const auto boolean = [&](const char* name) {
        return entry(
            name, StrToBool, [&] { return StrToBool(startText(name)); },
            [](bool value) { return std::string(value ? "True" : "False"); });
    };
    // Each number goes through its field, which limits it to the field's
    // range; the shared value takes the field's value.
    const auto number = [&](const char* name, TSpinEditEx& field) {
        field.SetValue(entry(
            name, StrToInt, [&] { return StrToInt(startText(name)); },
            [](int32_t value) { return std::to_string(value); }));
        return static_cast<int32_t>(field.Value());
    };

    const std::string firstKeyText = text("winkey");
    const std::size_t firstKey =
        FirstKeyWhere(&TFirstKeyEntry::FileText, std::string_view(firstKeyText));
    if (kFirstKeys[firstKey].FileText != firstKeyText) {
        FHeldEntries["winkey"] = firstKeyText;
        problems.push_back("winkey: \"" + firstKeyText + "\" is none of " + FirstKeyTexts() + "; " +
                           std::string(kFirstKeys[firstKey].FileText) + " is used instead.");
    }
    FGlobals.WinKey.store(kFirstKeys[firstKey].WinKey);
    form.WinkeyRadioGroup.SetItemIndex(static_cast<int>(firstKey));

    HotCornerItem.SetChecked(boolean("hot_corner_active"));
    FGlobals.HotCornerSize = number("hot_corner_size", form.HotCornerSizeEdit);
    FGlobals.HotCornerDelay.store(number("hot_corner_delay", form.HotCornerDelayEdit));
    PreventSleepItem.SetChecked(boolean("prevent_sleep"));
    // A mark that does not convert, or that a refused file could not give,
    // leaves the startup entry as it is: the mark follows the entry instead
    // of deleting or making it.
    bool startupKnown = !ZestSettings.Unread();
    const auto startupAsItIs = [&] {
        startupKnown = false;
        return Startup.StartupShortcutExists();
    };
    const auto describeStartup = [](bool value) {
        return std::string(value ? "True (the startup entry exists)"
                                 : "False (there is no startup entry)");
    };
    StartupItem.SetChecked(startupKnown
                               ? entry("run_on_startup", StrToBool, startupAsItIs, describeStartup)
                               : startupAsItIs());
    // The startup entry follows the mark right away, before the lengths.
    if (startupKnown) ApplyRunOnStartup();
    FGlobals.FocusTime = number("focus_time", form.FocusTimeLength);
    FGlobals.ShortBreak = number("short_break", form.ShortBreakLength);
    FGlobals.LongBreak = number("long_break", form.LongBreakLength);
    // An absent choice takes its default and stays absent.
    for (const TChoiceEntry& choice : kChoices) {
        const std::string name(choice.Entry);
        int value = choice.Default;
        if (ZestSettings.Holds(name)) {
            FChosenEntries.insert(name);
            value = entry(
                name.c_str(),
                [&](const std::string& found) { return ChoiceValueOfText(choice, found); },
                [&] { return choice.Default; },
                [&](int fallback) {
                    return choice.Kind == TChoiceKind::Check
                               ? std::string(fallback ? "True" : "False")
                               : ChoiceText(choice, fallback);
                });
        }
        choice.Set(FGlobals, value);
    }
    form.ShowChoices();

    if (problems.empty()) return;
    std::string message =
        "Some settings in \"" + PathText(ZestSettings.JSONFileName) + "\" could not be read:";
    for (const std::string& problem : problems) message += "\n" + problem;
    message +=
        "\nThe file keeps the text of each of these settings until you set it in the program.";
    throw std::runtime_error(message);
}

// The numbers come from the settings window's fields, not the shared values.
void TMainZestwatch::ZestSettingsSaveProperties() {
    // An entry whose text could not be applied keeps that text.
    const auto set = [this](const char* name, const std::string& text) {
        const auto held = FHeldEntries.find(name);
        ZestSettings.WriteString(name, held != FHeldEntries.end() ? held->second : text);
    };
    const auto number = [](const TSpinEditEx& field) { return std::to_string(field.Value()); };
    TSettingsForm& form = FSettingsForm;

    set("winkey",
        std::string(
            kFirstKeys[FirstKeyWhere(&TFirstKeyEntry::WinKey, FGlobals.WinKey.load())].FileText));
    set("hot_corner_active", BoolToStr(HotCornerItem.Checked()));
    set("hot_corner_size", number(form.HotCornerSizeEdit));
    set("hot_corner_delay", number(form.HotCornerDelayEdit));
    set("prevent_sleep", BoolToStr(PreventSleepItem.Checked()));
    set("run_on_startup", BoolToStr(StartupItem.Checked()));
    set("focus_time", number(form.FocusTimeLength));
    set("short_break", number(form.ShortBreakLength));
    set("long_break", number(form.LongBreakLength));
    for (const TChoiceEntry& choice : kChoices) {
        const std::string name(choice.Entry);
        if (FChosenEntries.count(name)) set(name.c_str(), ChoiceText(choice, choice.Get(FGlobals)));
    }
}

}  // namespace zest
