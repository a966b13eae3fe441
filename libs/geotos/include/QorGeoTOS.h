// QorGeoTOS.dll: the location kit's terms of service. qorInvokeCllTOS answers from the stored
// consent, or asks the user in a modal dialog on the calling thread.
#pragma once

#include <windows.h>

// What *inOut holds on entry (kForceDialog) and on return.
enum CllTosAnswer : int {
    CLLTOS_ALREADY_AGREED = 1,  // the terms and the geo service's permission were stored
    CLLTOS_ACCEPTED = 2,        // accepted now
    CLLTOS_NOT_ACCEPTED = 3,    // declined, or the dialog was closed
    CLLTOS_DONT_ASK = 4,        // the user chose not to be asked
    CLLTOS_FORCE_DIALOG = 10101,
};

// Returns 0 in every case; nothing is written through a null pointer.
extern "C" __attribute__((visibility("default"))) HRESULT qorInvokeCllTOS(HWND parent, int* inOut);
