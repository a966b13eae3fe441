/*
 * Opens a radio session, asks for the serving cell and keeps the country code from the answer.
 * Init sends the query and returns without waiting; the answer reaches RILResultCallback, which
 * finds the manager through its parameter and hands the data to OnResult. The command identifier
 * stored by Init ties the answer to the query. Identifier and code are atomic because the radio's
 * thread and the callers share them. The code reads 0 until an answer arrives and again after
 * Deinit.
 */
#include "ril_manager.h"

#include "trace.h"

namespace qorgeo {

RilManager& RilManager::Instance() {
    static RilManager manager;
    return manager;
}

RilManager::~RilManager() {
    Deinit();
}

bool RilManager::Init() {
    // Ending the previous session first lets Init be repeated without losing an open handle, and
    // clears the old country code.
    Deinit();
    HRIL ril = nullptr;
    const HRESULT hr =
        RIL_Initialize(1, &RILResultCallback, nullptr, 0, reinterpret_cast<DWORD_PTR>(this), &ril);
    if (FAILED(hr) || ril == nullptr) {
        GEO_ERROR(L"RIL_Initialize failed (%d)", int(hr));
        return false;
    }
    hRil_ = ril;
    GEO_INFO(L"RIL_Initialized.");
    cellTowerCommand_ = RIL_GetCellTowerInfo(hRil_);
    GEO_INFO(L"RIL_GetCellTowerInfo. %d", int(cellTowerCommand_.load()));
    return true;
}

void RilManager::Deinit() {
    // Without a session there is nothing to do, so Init and the destructor can call this at any
    // time.
    if (hRil_ == nullptr) return;
    const HRESULT hr = RIL_Deinitialize(hRil_);
    if (FAILED(hr)) GEO_ERROR(L"RIL_Deinitialize failed (%d)", int(hr));
    // The handle is dropped even when the release failed, so it is not released a second time.
    hRil_ = nullptr;
    mobileCountryCode_ = 0;
    GEO_INFO(L"RIL_Deinitialize.");
}

void RilManager::RILResultCallback(DWORD code, HRESULT commandId, const void* data, DWORD, DWORD_PTR param) {
    if (code != RIL_RESULT_OK) {
        GEO_INFO(L"RILResultCallback failed (%d)", int(code));
        return;
    }
    if (param == 0) {
        GEO_ERROR(L"No RilManager");
        return;
    }
    reinterpret_cast<RilManager*>(param)->OnResult(commandId, data);
}

void RilManager::OnResult(HRESULT commandId, const void* data) {
    // The identifier is compared before the cast below, because another command's data need not
    // have the cell tower layout.
    if (commandId != cellTowerCommand_.load()) return;
    if (data == nullptr) {
        GEO_ERROR(L"cellTowerInfo == NULL");
        return;
    }
    const auto* info = static_cast<const RILCELLTOWERINFO*>(data);
    mobileCountryCode_ = info->dwMobileCountryCode;
    GEO_INFO(L"MobileCountryCode : %u", unsigned(info->dwMobileCountryCode));
}

}  // namespace qorgeo
