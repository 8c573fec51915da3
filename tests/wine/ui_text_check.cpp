// The Windows forms of dateTimeText and comboSelectionText (common/ui_text.h)
// against a real combo box and the user's default locale. tests/wine/run.sh
// builds it with common/ui_text_win32.cpp and runs it under Wine; it prints
// one "ok" or "FAIL" line per check and exits 1 when any failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui_text.h"

namespace {

int failures = 0;

void checkEqual(const std::string& actual, const std::string& expected, const std::string& what) {
    const bool ok = actual == expected;
    if (!ok) ++failures;
    std::printf("%-5s %s%s\n", ok ? "ok" : "FAIL", what.c_str(),
                ok ? "" : (": got \"" + actual + "\", expected \"" + expected + "\"").c_str());
}

}  // namespace

int main() {
    // The Wine prefix's user locale is English (United States): plain digits.
    checkEqual(dateTimeText(LocalTime{2026, 1, 5, 7, 8, 9, 999}), "2026-01-05 07:08:09",
               "dateTimeText with leading zeros, milliseconds not shown");
    checkEqual(dateTimeText(LocalTime{2000, 2, 29, 23, 59, 59, 0}), "2000-02-29 23:59:59",
               "dateTimeText of a leap day before midnight");

    constexpr int kComboId = 1001;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    HWND combo =
        CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, owner,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)), GetModuleHandleA(nullptr), nullptr);
    if (!owner || !combo) {
        std::printf("FAIL  cannot create the combo box\n");
        return 1;
    }
    checkEqual(comboSelectionText(owner, kComboId), "", "comboSelectionText of an empty combo box");
    const std::string longText(200, 'L');
    for (const std::string& item : {std::string("Zonda"), std::string("Viper"), longText, std::string()})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    checkEqual(comboSelectionText(owner, kComboId), "", "comboSelectionText with nothing selected");
    // CB_ADDSTRING keeps the order of addition in a combo box without CBS_SORT.
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    checkEqual(comboSelectionText(owner, kComboId), "Viper", "comboSelectionText of the selected entry");
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    checkEqual(comboSelectionText(owner, kComboId), longText.substr(0, 128),
               "comboSelectionText is cut at 128 characters");
    SendMessageA(combo, CB_SETCURSEL, 3, 0);
    checkEqual(comboSelectionText(owner, kComboId), "", "comboSelectionText of a selected empty entry");
    checkEqual(comboSelectionText(owner, kComboId + 1), "", "comboSelectionText of a missing control");
    DestroyWindow(owner);
    return failures ? 1 : 0;
}
