// QorGeoSrvc's service entry points: "QGS0:" in the device host. Each command of a request runs
// on the one service object under the one service lock.
#include <windows.h>

#include <cstring>

#include "DebLog.h"
#include "GeoSrvc.h"
#include "handset/devices.h"
#include "google_service.h"
#include "utf16_field.h"

namespace {

using geosrvc::CGoogleService;

// Bytes of a device context, room for two DWORDs. The same number is stored in the first DWORD,
// and QGS_Deinit looks for it before freeing.
constexpr DWORD kContextSize = 8;

#define LOGI(...) DEBLOG_MSG(DEBLOG_ZONE_QORGEOSRVC, DEBLOG_INFO, __VA_ARGS__)
#define LOGE(...) DEBLOG_MSG_AT(DEBLOG_ZONE_QORGEOSRVC, DEBLOG_ERROR, __VA_ARGS__)

// Built when the library loads and gone when it unloads; the object's destructor ends what it
// still runs (the manager's threads) before its code goes.
struct ServiceState {
    ServiceState() { InitializeCriticalSection(&lock); }
    ~ServiceState() { DeleteCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    CGoogleService gCLLService;
};
ServiceState g_state;

// Holds the service lock for the life of a scope. The Run functions and QGS_Deinit take it first
// and keep it to their end, so commands run one at a time and a slow one holds up the others.
class ServiceLock {
public:
    ServiceLock() { EnterCriticalSection(&g_state.lock); }
    ~ServiceLock() { LeaveCriticalSection(&g_state.lock); }
    // A copy would leave the critical section twice for one enter.
    ServiceLock(const ServiceLock&) = delete;
    ServiceLock& operator=(const ServiceLock&) = delete;
};

HRESULT MapResult(int result) {
    if (result == 0) return S_OK;
    if (result == -1) return HRESULT(0x88000001u);
    if (result == -2) return HRESULT(0x88000003u);  // the crossing is what clients expect
    if (result == -3) return HRESULT(0x88000002u);
    // The number is carried over into the code: -7 gives 0x88000007 and -10 gives 0x8800000A.
    // Positive results and those below -10 end as E_FAIL.
    if (result <= -4 && result >= -10) return HRESULT(0x88000000u + uint32_t(-result));
    return E_FAIL;
}

// Texts of the service object into a reply field of 50 or 260 UTF-16 units.
template <size_t N>
void PutText(const wchar_t* text, char16_t (&field)[N]) {
    geosrvc::WriteUtf16(text, field);
}

void RunInit(const GeoSrvcRequest& request) {
    ServiceLock hold;
    CGoogleService& service = g_state.gCLLService;
    // INIT may come again on a running service, for instance with another locale. The old state is
    // ended under the same hold of the lock, so no other command can run between fnDeinit and
    // fnInit. The client gets no result, since this command fills no reply.
    service.fnDeinit();
    const std::wstring locale = geosrvc::ReadUtf16(request.wszLocale);
    if (!locale.empty()) {
        LOGI(L"g_pCll->fnInit(pRequest->wszLocale)");
        service.fnInit(locale.c_str());
    } else {
        service.fnInit();
    }
}

void RunPosition(GeoSrvcReply* reply) {
    ServiceLock hold;
    // Starts from the coordinates the client left in its reply, not those of the request, so a
    // value that fnGetLongiLati does not write goes back unchanged.
    double longitude = reply->longitude, latitude = reply->latitude;
    const int result = g_state.gCLLService.fnGetLongiLati(&longitude, &latitude);
    reply->longitude = longitude;
    reply->latitude = latitude;
    reply->result = MapResult(result);
    LOGI(L"gCLLService.fnGetLongiLati(%f, %f) nRet = %d", longitude, latitude, result);
}

void RunCityName(const GeoSrvcRequest& request, GeoSrvcReply* reply) {
    ServiceLock hold;
    LOGI(L"gCLLService.fnGetCityName(%f, %f)", request.longitude, request.latitude);
    // Zeroed, so that both are valid empty texts for PutText and the log if the call fails without
    // writing them. The counts passed along must match the array sizes.
    wchar_t admin[50] = {}, locality[50] = {};
    int adminCount = 50, localityCount = 50;
    const int result = g_state.gCLLService.fnGetCityName(request.longitude, request.latitude, admin,
                                                         &adminCount, locality, &localityCount);
    // The texts are written whatever the result, so the client has to look at the result field
    // first. text3 and text4 keep what the client had in them.
    PutText(admin, reply->text1);
    PutText(locality, reply->text2);
    reply->result = MapResult(result);
    LOGI(L"gCLLService.fnGetCityName nRet = %d, %s, %s", result, admin, locality);
}

// Fills all four texts, in another order than RunCityName: the admin area is in text3 here but in
// text1 there, and the locality in text4 instead of text2.
void RunCityNameEx(const GeoSrvcRequest& request, GeoSrvcReply* reply) {
    ServiceLock hold;
    LOGI(L"gCLLService.Helper_GetCityEx(%f, %f)", request.longitude, request.latitude);
    const std::wstring locale = geosrvc::ReadUtf16(request.wszLocale);
    wchar_t country[50] = {}, code[50] = {}, admin[50] = {}, locality[50] = {};
    int countryCount = 50, codeCount = 50, adminCount = 50, localityCount = 50;
    const int result = g_state.gCLLService.fnGetCityNameEx(
        locale.c_str(), request.longitude, request.latitude, country, &countryCount, code, &codeCount, admin,
        &adminCount, locality, &localityCount);
    PutText(country, reply->text1);
    PutText(code, reply->text2);
    PutText(admin, reply->text3);
    PutText(locality, reply->text4);
    reply->result = MapResult(result);
    LOGI(L"gCLLService.fnGetCityNameEx nRet = %d, %s, %s, %s, %s", result, country, code, admin, locality);
}

void RunAddress(const GeoSrvcRequest& request, GeoSrvcReply* reply) {
    ServiceLock hold;
    LOGI(L"gCLLService.Helper_GetAddress(%f, %f)", request.longitude, request.latitude);
    const std::wstring locale = geosrvc::ReadUtf16(request.wszLocale);
    // As long as text1, the only reply field of 260 units; the other texts hold 50.
    wchar_t address[260] = {};
    int count = 260;
    const int result = g_state.gCLLService.fnGetAddress(locale.c_str(), request.longitude, request.latitude,
                                                        address, &count);
    PutText(address, reply->text1);
    reply->result = MapResult(result);
    LOGI(L"gCLLService.Helper_GetAddress nRet = %d, %s", result, address);
}

void RunDeinit() {
    ServiceLock hold;
    g_state.gCLLService.fnDeinit();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DEBLOG_REGISTER_ZONE(DEBLOG_ZONE_QORGEOSRVC, L"QorGeoSrvc");
    return TRUE;
}

extern "C" DWORD_PTR QGS_Init(DWORD_PTR, LPCVOID) {
    // LPTR gives zeroed memory for two DWORDs: the size mark and a second word set to all ones.
    // The service object is not started here; that waits for a GEOSRVC_INIT request.
    auto* context = static_cast<DWORD*>(LocalAlloc(LPTR, kContextSize));
    if (context == nullptr) {
        LOGE(L"QGS_Init - Out of memory !");
        // Zero tells the device host that the service failed to initialise.
        return 0;
    }
    context[0] = kContextSize;
    context[1] = 0xFFFFFFFFu;
    geosrvc::PublishedPosition::Instance().Set(0, L"", true);
    geosrvc::PublishedPosition::Instance().Set(1, L"", true);
    LOGI(L"QGS_Init - pSrv = 0x%08X ", unsigned(reinterpret_cast<uintptr_t>(context)));
    return reinterpret_cast<DWORD_PTR>(context);
}

extern "C" BOOL QGS_Deinit(DWORD_PTR deviceContext) {
    ServiceLock hold;
    // Done before the context is looked at, so the service object is shut down even when the
    // handle is null or carries another size mark.
    g_state.gCLLService.fnDeinit();
    LOGI(L"QGS_Deinit - pSrv = 0x%08X ", unsigned(deviceContext));
    auto* context = reinterpret_cast<DWORD*>(deviceContext);
    if (context != nullptr && context[0] == kContextSize) LocalFree(context);
    return TRUE;
}

// There is no state for each open: every caller gets the same nonzero handle, which QGS_IOControl
// only logs.
extern "C" DWORD_PTR QGS_Open(DWORD_PTR, DWORD, DWORD) {
    return 1;
}

extern "C" BOOL QGS_Close(DWORD_PTR) {
    return 1;
}

extern "C" void QGS_PowerUp(DWORD_PTR) {}
extern "C" void QGS_PowerDown(DWORD_PTR) {}

// Checks the request, runs one command and copies the reply back. FALSE means a malformed call; a
// command that fails still returns TRUE and reports through the reply's result field. Control
// codes other than IOCTL_SERVICE_CONTROL do nothing and return TRUE.
extern "C" BOOL QGS_IOControl(DWORD_PTR openContext, DWORD code, PBYTE in, DWORD inBytes, PBYTE out,
                              DWORD outBytes, PDWORD actualOut) {
    LOGI(L"++ QGS_IOControl - wOpen: 0x%x  dwCode: 0x%x", unsigned(openContext), unsigned(code));
    if (code == IOCTL_SERVICE_CONTROL) {
        // The record is read only within what the caller passed, and its own cbSize must agree.
        GeoSrvcRequest request{};
        // A longer input is accepted, but only its first 48 bytes are read.
        if (in == nullptr || inBytes < sizeof request) {
            LOGE(L"-- QGS_IOControl: invalid params");
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The copy also gives the doubles their proper alignment, and keeps the checked command
        // from changing if the caller writes to its buffer meanwhile.
        std::memcpy(&request, in, sizeof request);
        if (request.cbSize != sizeof request) {
            LOGE(L"-- QGS_IOControl: invalid params");
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const bool replies =
            request.command >= GEOSRVC_NETWORK_POSITION && request.command <= GEOSRVC_ADDRESS;
        // Only commands 2 to 5 need the output buffer, and it must hold a whole reply: 847 bytes
        // are refused, 848 are enough. INIT and DEINIT pass with any output length.
        if (replies && out != nullptr && outBytes < sizeof(GeoSrvcReply)) {
            LOGE(L"-- QGS_IOControl: invalid params");
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Worked on a copy, so that only this command's fields change in the caller's reply.
        GeoSrvcReply reply;
        // Otherwise reply stays unset, which holds only because the null checks in the switch and
        // the same condition on the copy back keep it from being read.
        if (replies && out != nullptr) std::memcpy(&reply, out, sizeof reply);
        switch (request.command) {
            case GEOSRVC_INIT:
                RunInit(request);
                break;
            case GEOSRVC_NETWORK_POSITION:
                // With no output buffer, commands 2 to 5 are skipped and the call still succeeds.
                if (out) RunPosition(&reply);
                break;
            case GEOSRVC_CITY_NAME:
                if (out) RunCityName(request, &reply);
                break;
            case GEOSRVC_CITY_NAME_EX:
                if (out) RunCityNameEx(request, &reply);
                break;
            case GEOSRVC_ADDRESS:
                if (out) RunAddress(request, &reply);
                break;
            case GEOSRVC_DEINIT:
                RunDeinit();
                break;
            // An unknown command is not an error: it changes nothing in the service or in the
            // caller's reply.
            default:
                break;
        }
        if (replies && out != nullptr) std::memcpy(out, &reply, sizeof reply);
        if (actualOut != nullptr) *actualOut = sizeof(GeoSrvcReply);
    }
    LOGI(L"-- QGS_IOControl - wOpen: 0x%x  dwCode: 0x%x", unsigned(openContext), unsigned(code));
    return TRUE;
}
