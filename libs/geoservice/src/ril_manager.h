// The serving cell's mobile country code, asked of the radio layer once per initialisation; the
// answer arrives later on the radio's thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "handset/ril.h"

namespace qorgeo {

class RilManager {
public:
    static RilManager& Instance();
    virtual ~RilManager();

    bool Init();
    void Deinit();
    DWORD MobileCountryCode() const { return mobileCountryCode_.load(); }
    // The command identifier of the last cell tower query.
    HRESULT CellTowerCommand() const { return cellTowerCommand_.load(); }

    // The radio's result routine; `param` is the manager.
    static void RILResultCallback(DWORD code, HRESULT commandId, const void* data, DWORD size,
                                  DWORD_PTR param);

private:
    RilManager() = default;
    void OnResult(HRESULT commandId, const void* data);

    HRIL hRil_ = nullptr;
    std::atomic<HRESULT> cellTowerCommand_{0};
    std::atomic<DWORD> mobileCountryCode_{0};
};

}  // namespace qorgeo
