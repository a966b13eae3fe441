/*
 * Subscribes to one registry value and passes its changes to a plain function. Initialize must
 * come first, since Start refuses to run without a root and both names. Start registers OnChange
 * with the object's own address, so the object has to stay in place until Stop.
 */
#include "base/reg_notify.h"

CRegNotify::~CRegNotify() {
    Stop();
}

HRESULT CRegNotify::Initialize(HKEY root, const wchar_t* subkey, const wchar_t* valueName,
                               RegNotifyCallback callback, void* context, DWORD parameter) {
    if (!root || !subkey || !valueName) return E_INVALIDARG;
    if (!subkey_.Assign(subkey) || !valueName_.Assign(valueName)) return E_FAIL;
    root_ = root;
    callback_ = callback;
    context_ = context;
    parameter_ = parameter;
    return S_OK;
}

HRESULT CRegNotify::Start() {
    if (!root_ || subkey_.IsEmpty() || valueName_.IsEmpty()) return E_INVALIDARG;
    // A second Start would overwrite the handle, and the first subscription could no longer be
    // closed.
    if (handle_) return S_OK;
    HREGNOTIFY handle = nullptr;
    HRESULT hr = RegistryNotifyCallback(root_, subkey_.GetBuffer(), valueName_.GetBuffer(), OnChange,
                                        reinterpret_cast<DWORD_PTR>(this), nullptr, &handle);
    if (FAILED(hr)) return hr;
    handle_ = handle;
    return S_OK;
}

void CRegNotify::Stop() {
    if (!handle_) return;
    RegistryCloseNotification(handle_);
    handle_ = nullptr;
}

void CRegNotify::OnChange(HREGNOTIFY, DWORD_PTR userData, const BYTE*, const UINT) {
    auto* self = reinterpret_cast<CRegNotify*>(userData);
    // A null callback is accepted by Initialize, so it is tested here.
    if (self && self->callback_) self->callback_(self->context_, self->parameter_);
}
