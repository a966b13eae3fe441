/*
 * Registers registry subscriptions and owns their handles until destruction. Both Add methods
 * register first and then pass the handle to Keep, which closes it again if the list cannot take
 * it. Callback changes arrive in the static OnChange and go on to the listener.
 */
#include "base/registry_notify_container.h"

CJRegistryNotifyContainer::~CJRegistryNotifyContainer() {
    CloseAll(callbacks_);
    CloseAll(windows_);
}

HREGNOTIFY CJRegistryNotifyContainer::AddCallbackNotify(HKEY root, const wchar_t* subkey,
                                                        const wchar_t* valueName,
                                                        CJRegistryNotifyListener* listener) {
    if (!listener) return nullptr;
    HREGNOTIFY handle = nullptr;
    // The listener's address travels as the user data and is not owned here, so the listener must
    // live until the container has closed the subscription.
    if (FAILED(RegistryNotifyCallback(root, subkey, valueName, OnChange,
                                      reinterpret_cast<DWORD_PTR>(listener), nullptr, &handle))) {
        return nullptr;
    }
    return Keep(callbacks_, handle) ? handle : nullptr;
}

BOOL CJRegistryNotifyContainer::AddWindowNotify(HKEY root, const wchar_t* subkey, const wchar_t* valueName,
                                                HWND window, UINT message, DWORD_PTR userData) {
    HREGNOTIFY handle = nullptr;
    if (FAILED(RegistryNotifyWindow(root, subkey, valueName, window, message, userData, nullptr, &handle))) {
        return FALSE;
    }
    // FALSE means no subscription is left behind, whether registering or keeping failed.
    return Keep(windows_, handle);
}

void CJRegistryNotifyContainer::OnChange(HREGNOTIFY handle, DWORD_PTR userData, const BYTE* data,
                                         const UINT size) {
    auto* listener = reinterpret_cast<CJRegistryNotifyListener*>(userData);
    if (listener) listener->OnRegistryChange(handle, data, size);
}

bool CJRegistryNotifyContainer::Keep(CJLinkedList<HREGNOTIFY>& list, HREGNOTIFY handle) {
    if (list.AddTail(handle)) return true;
    RegistryCloseNotification(handle);
    return false;
}

void CJRegistryNotifyContainer::CloseAll(CJLinkedList<HREGNOTIFY>& list) {
    list.ResetCursor();
    HREGNOTIFY* handle = nullptr;
    while (list.GetNext(&handle)) RegistryCloseNotification(*handle);
    // The handles are closed by now; emptying the list keeps them from being closed twice.
    list.RemoveAll();
}
