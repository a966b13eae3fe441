// Registry change subscriptions kept together and closed together: the container holds the
// handles of its callback and window-message subscriptions and closes every one when it is
// destroyed. Listeners are called on the notification service's thread.
#pragma once

#include <windows.h>

#include "base/jlinked_list.h"

class CJRegistryNotifyListener {
public:
    // The value's new data as RegQueryValueEx gives it, NULL and 0 when it was deleted.
    virtual void OnRegistryChange(HREGNOTIFY handle, const BYTE* data, UINT size) = 0;

protected:
    ~CJRegistryNotifyListener() = default;
};

class CJRegistryNotifyContainer {
public:
    CJRegistryNotifyContainer() = default;
    CJRegistryNotifyContainer(const CJRegistryNotifyContainer&) = delete;
    CJRegistryNotifyContainer& operator=(const CJRegistryNotifyContainer&) = delete;
    virtual ~CJRegistryNotifyContainer();

    // The new subscription's handle, or NULL (also for a NULL listener).
    HREGNOTIFY AddCallbackNotify(HKEY root, const wchar_t* subkey, const wchar_t* valueName,
                                 CJRegistryNotifyListener* listener);
    BOOL AddWindowNotify(HKEY root, const wchar_t* subkey, const wchar_t* valueName, HWND window,
                         UINT message, DWORD_PTR userData);

private:
    static void OnChange(HREGNOTIFY handle, DWORD_PTR userData, const BYTE* data, const UINT size);
    // Keeps the handle; one that cannot be kept is closed at once, so none outlives the container.
    static bool Keep(CJLinkedList<HREGNOTIFY>& list, HREGNOTIFY handle);
    static void CloseAll(CJLinkedList<HREGNOTIFY>& list);

    CJLinkedList<HREGNOTIFY> callbacks_;
    CJLinkedList<HREGNOTIFY> windows_;
};
