// The display's orientation and mode as ChangeDisplaySettingsExW reads and sets them.
#include <gtest/gtest.h>

#include "windows.h"

namespace {

// A zeroed record with the size filled in, since a dmSize below the full structure is refused
// before anything else is looked at.
DEVMODEW Mode(DWORD fields) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = fields;
    return mode;
}

DWORD Orientation() {
    DEVMODEW mode = Mode(DM_DISPLAYORIENTATION);
    // No orientation has this value, so a call that reports success without filling in the field
    // shows up in the comparison.
    mode.dmDisplayOrientation = 0xDEAD;
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    return mode.dmDisplayOrientation;
}

TEST(DisplaySettings, OrientationIsReadAndSet) {
    EXPECT_EQ(Orientation(), DWORD(DMDO_0));
    DEVMODEW query = Mode(DM_DISPLAYQUERYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL);
    ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &query, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(query.dmDisplayQueryOrientation, DWORD(DMDO_90 | DMDO_180 | DMDO_270));
    EXPECT_EQ(query.dmPelsWidth, 480u);
    EXPECT_EQ(query.dmPelsHeight, 640u);
    EXPECT_EQ(query.dmBitsPerPel, 16u);

    // Each value differs from the one before, so every step needs a real change, and DMDO_0 comes
    // last to leave the display as the test found it.
    for (DWORD orientation : {DMDO_90, DMDO_270, DMDO_180, DMDO_0}) {
        DEVMODEW set = Mode(DM_DISPLAYORIENTATION);
        set.dmDisplayOrientation = orientation;
        EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &set, nullptr, CDS_RESET, nullptr),
                  DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(Orientation(), orientation);
    }
}

TEST(DisplaySettings, WhatTheDisplayCannotDoIsRefusedAndChangesNothing) {
    // Starts from DMDO_90 because the records below mostly carry a zero orientation, which is
    // DMDO_0: a refused call that stored it anyway would be seen.
    DEVMODEW set = Mode(DM_DISPLAYORIENTATION);
    set.dmDisplayOrientation = DMDO_90;
    ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &set, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    struct Case {
        const char* what;
        DEVMODEW mode;
        DWORD flags;
        const wchar_t* device;
        LONG result;
    };
    DEVMODEW three = Mode(DM_DISPLAYORIENTATION);
    // The bits of DMDO_90 and DMDO_180 together, which a mask test would accept.
    three.dmDisplayOrientation = 3;
    // The orientation in this record is valid and only the width is wrong, so the case shows that
    // the mode is checked before anything is stored.
    DEVMODEW wider = Mode(DM_DISPLAYORIENTATION | DM_PELSWIDTH);
    wider.dmPelsWidth = 800;
    DEVMODEW small = Mode(DM_DISPLAYORIENTATION);
    small.dmSize = sizeof(DEVMODEW) - 4;
    const Case cases[] = {
        {"an orientation that is none", three, CDS_RESET, nullptr, DISP_CHANGE_BADMODE},
        {"another width", wider, CDS_RESET, nullptr, DISP_CHANGE_BADMODE},
        {"a short record", small, CDS_RESET, nullptr, DISP_CHANGE_BADPARAM},
        {"an unknown field", Mode(DM_DISPLAYORIENTATION | 0x1), CDS_RESET, nullptr, DISP_CHANGE_BADPARAM},
        {"an unknown flag", Mode(DM_DISPLAYORIENTATION), 0x8, nullptr, DISP_CHANGE_BADFLAGS},
        {"a named display", Mode(DM_DISPLAYORIENTATION), CDS_RESET, L"DISPLAY2", DISP_CHANGE_BADPARAM},
    };
    // Each case is copied because the call takes a pointer to a record it may write, and the table
    // is const.
    for (Case c : cases) {
        EXPECT_EQ(ChangeDisplaySettingsExW(c.device, &c.mode, nullptr, c.flags, nullptr), c.result) << c.what;
        EXPECT_EQ(Orientation(), DWORD(DMDO_90)) << c.what;
    }
    EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
}

}  // namespace
