// The library's entry point and its one export.
#include <windows.h>

#include "QorGeoTOS.h"
#include "tos_dialog.h"
#include "tos_flags.h"
#include "trace.h"

namespace {
HINSTANCE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept for the dialog, which loads its strings and creates its windows from this module
        // rather than from the calling program.
        g_module = module;
        DEBLOG_REGISTER_ZONE(DEBLOG_ZONE_QORGEOTOS, L"QorGeoTOS");
    }
    return TRUE;
}

// A null inOut counts as "not forced": the stored flags may still answer, and the dialog may still
// open, but no answer is written.
extern "C" HRESULT qorInvokeCllTOS(HWND parent, int* inOut) {
    using geotos::CllTosFlags;
    TOS_INFO(L"qorInvokeCllTOS");
    CllTosFlags& flags = CllTosFlags::Instance();
    if (inOut == nullptr || *inOut != CLLTOS_FORCE_DIALOG) {
        if (flags.Get(geotos::kTosAccepted, true) != 0) {
            TOS_INFO(L"CLL TOS already agreed");
            // Accepted terms without this permission are not enough; control falls through to the
            // don't-ask flag and then to the dialog.
            if (flags.Get(geotos::kServicesPermission, true) != 0) {
                TOS_INFO(L"Services.exe Permission already agreed");
                if (inOut != nullptr) *inOut = CLLTOS_ALREADY_AGREED;
                return S_OK;
            }
        }
        if (flags.Get(geotos::kDontShowAgreement, true) != 0) {
            TOS_INFO(L"Dont show agreement");
            if (inOut != nullptr) *inOut = CLLTOS_DONT_ASK;
            return S_OK;
        }
    }
    TOS_INFO(L"CllTosDlg.DoModal++");
    auto* dialog = new geotos::CllTosDlg(g_module, parent);
    dialog->DoModal(parent);
    // The answer comes from the dialog object, not from DoModal's result, so the object has to
    // outlive the modal loop.
    if (inOut != nullptr) *inOut = dialog->accepted() ? CLLTOS_ACCEPTED : CLLTOS_NOT_ACCEPTED;
    TOS_INFO(L"CllTosDlg.DoModal--");
    delete dialog;
    return S_OK;
}
