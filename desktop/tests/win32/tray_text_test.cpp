// The tray's texts in the shell's forms.
#include "platform/win32/tray_text.h"

#include <gtest/gtest.h>

namespace ambrel::platform::win32_host {
namespace {

// Checks how UTF-8 text becomes the UTF-16 of tooltips and menu labels: tooltips are cut to a
// fixed number of units with an ellipsis, labels have their ampersands doubled, and invalid bytes
// turn into U+FFFD in both.
TEST(TrayText, TooltipsFitTheNotificationAreaWithoutBreakingACharacter) {
    const std::string emoji = "\xf0\x9f\x94\xa5";  // U+1F525, two UTF-16 units
    struct Case {
        std::string utf8;
        std::wstring tooltip;
    };
    // 127 units fit whole; 128 are cut to 126 and the ellipsis. With 125 letters before the emoji,
    // a cut at 126 would halve the pair, so all of it goes and 126 units remain; with 124 it just
    // fits, and the result is 127.
    const Case cases[] = {
        {"", L""},
        {"Ambrel \xc2\xb7 You're #1 today", L"Ambrel \u00b7 You're #1 today"},
        {std::string(127, 'a'), std::wstring(127, L'a')},
        {std::string(128, 'a'), std::wstring(126, L'a') + L"\u2026"},
        {std::string(125, 'a') + emoji + "b", std::wstring(125, L'a') + L"\u2026"},  // the pair would be split
        {std::string(124, 'a') + emoji + "bc", std::wstring(124, L'a') + L"\U0001F525\u2026"},
        {"a\xff"
         "b",
         L"a\ufffdb"},
    };
    for (const Case& c : cases) {
        const std::wstring tooltip = tooltip_of(c.utf8);
        EXPECT_EQ(tooltip, c.tooltip) << c.utf8;
        // Strictly less, which leaves a unit for the closing NUL.
        EXPECT_LT(tooltip.size(), kTooltipUnits);
    }
}

TEST(TrayText, MenuLabelsShowAmpersandsAsWritten) {
    EXPECT_EQ(menu_label_of("Quit Ambrel"), L"Quit Ambrel");
    EXPECT_EQ(menu_label_of("Fish & chips &&"), L"Fish && chips &&&&");
    EXPECT_EQ(menu_label_of("\xe2\x9c\x93 ok\x80"), L"\u2713 ok\ufffd");
}

}  // namespace
}  // namespace ambrel::platform::win32_host
