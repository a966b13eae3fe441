// "MMSTransport.dll" of the MMS client: the forwarding window, recorded as
// "forward<TAB><entry id in hex>" in <root>/standins/MMSTransport.log.
#include <windows.h>

#include <type_traits>

#include "entry_id_text.h"
#include "handset/mms_client.h"
#include "standin_log.h"

extern "C" HRESULT ForwardMsgWithUI(BYTE* pbEntryId, ULONG cbEntryId) {
    if (pbEntryId == nullptr || cbEntryId == 0) return E_INVALIDARG;
    standin::Record("MMSTransport", "forward\t" + standin::HexBytes(pbEntryId, cbEntryId));
    return S_OK;
}

// The shell calls it through this type.
static_assert(std::is_same_v<decltype(&ForwardMsgWithUI), PFN_ForwardMsgWithUI>);
