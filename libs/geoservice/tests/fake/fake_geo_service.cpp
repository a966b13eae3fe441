// The fake service's entry points (geotestsrvc.dll).
#include <cstring>

#include "fake_geo_service.h"
#include "handset/devices.h"

namespace {
// The test's pointer and the service's entry points share this one state without a lock, so a test
// should change it only between requests.
FakeGeoState g_state;
}

extern "C" {

__attribute__((visibility("default"))) FakeGeoState* FakeGeoControl() {
    return &g_state;
}

// For a device's init and open entry points zero means failure, so any nonzero value will do; the
// other entry points ignore it.
__attribute__((visibility("default"))) DWORD_PTR QGS_Init(DWORD_PTR, LPCVOID) {
    return 1;
}
__attribute__((visibility("default"))) BOOL QGS_Deinit(DWORD_PTR) {
    return TRUE;
}
__attribute__((visibility("default"))) DWORD_PTR QGS_Open(DWORD_PTR, DWORD, DWORD) {
    return 1;
}
__attribute__((visibility("default"))) BOOL QGS_Close(DWORD_PTR) {
    return TRUE;
}

__attribute__((visibility("default"))) BOOL QGS_IOControl(DWORD_PTR, DWORD code, PBYTE in, DWORD inBytes,
                                                          PBYTE out, DWORD outBytes, PDWORD actualOut) {
    if (code != IOCTL_SERVICE_CONTROL || in == nullptr || inBytes < sizeof(GeoSrvcRequest)) return FALSE;
    GeoSrvcRequest request;
    // The input is a plain byte pointer with no promised alignment, so it is copied instead of
    // cast.
    std::memcpy(&request, in, sizeof request);
    // Recording comes before the command is examined, so commands without a script are seen too.
    // From the 65th request on, requests are still answered but no longer recorded.
    if (g_state.seenCount < 64) g_state.seen[g_state.seenCount++] = request;
    // Commands outside the query range succeed with no reply and need no output buffer. The check
    // also comes before the command is used as an index into the answers.
    if (request.command < GEOSRVC_NETWORK_POSITION || request.command > GEOSRVC_ADDRESS) return TRUE;
    if (out == nullptr || outBytes < sizeof(GeoSrvcReply)) return FALSE;
    const bool english = request.command == GEOSRVC_CITY_NAME_EX && request.wszLocale[0] == u'e' &&
                         std::memcmp(request.wszLocale, u"en-us", 12) == 0;
    const FakeGeoAnswer& answer = english ? g_state.englishNames : g_state.answers[request.command];
    GeoSrvcReply reply;
    // The client's own reply is the starting point, so fields the script does not set, such as
    // cbSize, go back as they came.
    std::memcpy(&reply, out, sizeof reply);
    reply.result = answer.result;
    reply.longitude = answer.longitude;
    reply.latitude = answer.latitude;
    std::memcpy(reply.text1, answer.text1, sizeof reply.text1);
    std::memcpy(reply.text2, answer.text2, sizeof reply.text2);
    std::memcpy(reply.text3, answer.text3, sizeof reply.text3);
    std::memcpy(reply.text4, answer.text4, sizeof reply.text4);
    std::memcpy(out, &reply, sizeof reply);
    // The length comes from the script, not from the bytes written. A test can set it below the
    // reply size to make Ask treat a fully written reply as incomplete.
    if (actualOut != nullptr) *actualOut = answer.actual;
    return TRUE;
}

}  // extern "C"
