// Between the control-hosting window and a control of the layer that it hosts.
#pragma once

#include "handset/com.h"
#include "handset/host/com.h"

// {0E6A5031-EE74-482D-862B-BFFE4500E99A}
DEFINE_GUID(IID_IAxHostedControl, 0x0E6A5031, 0xEE74, 0x482D, 0x86, 0x2B, 0xBF, 0xFE, 0x45, 0x00, 0xE9, 0x9A);

// A control that does work on its host's thread: it posts AxHostedWorkMessage() to the host
// window, whose procedure then calls DoHostedWork. This is how the control's apartment keeps
// its events on the thread that hosts it, whichever thread asked for the work.
struct IAxHostedControl : public IUnknown {
    // The hosting window, or NULL when it goes away.
    virtual void STDMETHODCALLTYPE SetHostWindow(HWND host) = 0;
    virtual void STDMETHODCALLTYPE DoHostedWork() = 0;
};

HS_COM_INTERFACE(IAxHostedControl, IID_IAxHostedControl, IUnknown);

namespace hs::htmldoc {

UINT AxHostedWorkMessage();

}  // namespace hs::htmldoc
