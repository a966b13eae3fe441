/*
 * Passes privacy requests from the handset to one reader and records the answers. A request enters
 * waiting_ through kGpsPrivacyRequestControl and sets the reader's event; a read moves it to
 * read_, and an answer that echoes it takes it out again. lock_ guards both queues and the event
 * id. The state belongs to the device and not to an open, so the open context plays no part.
 */
#include "gps_device.h"

#include <cstring>
#include <string>

#include "device_record.h"
#include "gps_selftest.h"
#include "handset/gps_driver.h"
#include "handset/host/devices.h"
#include "handset/host/kernel.h"
#include "host_trace.h"
#include "windows.h"

namespace hs::devices {

DWORD GpsDevice::Open(DWORD, DWORD, DWORD_PTR* openContext) {
    if (GpsSelfTestRefusesOpen()) return ERROR_NOT_READY;
    *openContext = 1;
    return ERROR_SUCCESS;
}

// The caller holds lock_. Without a registered reader the request just stays queued.
void GpsDevice::SignalReader() {
    if (readerEvent_ != 0 && !waiting_.empty()) kernel::SignalEventById(readerEvent_);
}

DWORD GpsDevice::IoControl(DWORD_PTR, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                           DWORD* actual) {
    // The self-test sees the control first, and what it handles does not reach the switch.
    if (DWORD result; GpsSelfTestControl(code, in, inBytes, out, outBytes, actual, &result)) return result;
    switch (code) {
        case IOCTL_GPS_PRIVACY_ENABLE: {
            const uint64_t event = CallerEventId();
            if (event == 0) return ERROR_INVALID_PARAMETER;
            std::lock_guard<std::mutex> guard(lock_);
            // A later caller replaces the earlier reader. Requests queued before anyone registered
            // are announced right away by the call below.
            readerEvent_ = event;
            SignalReader();
            return ERROR_SUCCESS;
        }
        case IOCTL_GPS_PRIVACY_READ: {
            if (!out || outBytes < sizeof(GPS_READ_NOTIFY_VERIFY)) return ERROR_INSUFFICIENT_BUFFER;
            std::lock_guard<std::mutex> guard(lock_);
            if (waiting_.empty()) return ERROR_NO_MORE_ITEMS;
            std::memcpy(out, &waiting_.front(), sizeof(GPS_READ_NOTIFY_VERIFY));
            // Kept for Answer to compare with, and copied before pop_front, which destroys the
            // element.
            read_.push_back(waiting_.front());
            waiting_.pop_front();
            *actual = sizeof(GPS_READ_NOTIFY_VERIFY);
            SignalReader();  // the next one waits too
            return ERROR_SUCCESS;
        }
        case IOCTL_GPS_PRIVACY_WRITE:
            return Answer(in, inBytes);
        case IOCTL_GPS_DELETE_REFERENCE_DATA:
            return DeleteReferenceData(in, inBytes);
        case kGpsPrivacyRequestControl: {
            if (!in || inBytes != sizeof(GPS_READ_NOTIFY_VERIFY)) return ERROR_INVALID_PARAMETER;
            std::lock_guard<std::mutex> guard(lock_);
            GPS_READ_NOTIFY_VERIFY request;
            std::memcpy(&request, in, sizeof request);
            waiting_.push_back(request);
            // Counts the queued requests, so the first gets 1. The number is returned if the
            // caller gave room for it; a missing or small buffer is no error.
            ++lastId_;
            if (out && outBytes >= sizeof(DWORD)) {
                std::memcpy(out, &lastId_, sizeof(DWORD));
                *actual = sizeof(DWORD);
            }
            SignalReader();
            return ERROR_SUCCESS;
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

namespace {
std::string LocalTimeText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char time[64];
    snprintf(time, sizeof time, "%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return time;
}
}  // namespace

// The receiver here keeps no reference data; the request is recorded for whoever looks.
DWORD GpsDevice::DeleteReferenceData(const uint8_t* in, DWORD inBytes) {
    if (!in || inBytes < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    // The second word is optional: four bytes of input leave it at 0, and whatever follows the
    // eighth byte is ignored.
    DWORD words[2] = {};
    std::memcpy(words, in, inBytes < sizeof words ? inBytes : sizeof words);
    Trace(L"GPS0: delete reference data %u %u", unsigned(words[0]), unsigned(words[1]));
    RecordDeviceLine(GpsAnswerLogPath(),
                     "reference\t" + LocalTimeText() + "\t" + std::to_string(words[0]) + "\t" +
                         std::to_string(words[1]) + "\n",
                     kGpsReferenceRecordedEvent, L"GPS0:");
    return ERROR_SUCCESS;
}

// An answer that matches no request still succeeds and is recorded, marked "differs" instead of
// "ok".
DWORD GpsDevice::Answer(const uint8_t* in, DWORD inBytes) {
    if (!in || inBytes < sizeof(GPS_WRITE_NOTIFY_VERIFY)) return ERROR_INVALID_PARAMETER;
    GPS_WRITE_NOTIFY_VERIFY answer;
    std::memcpy(&answer, in, sizeof answer);
    // The first four bytes of the info, copied out for the log line; the match below compares the
    // whole block.
    uint32_t type;
    std::memcpy(&type, answer.NotifyVerifyInfo, 4);
    const std::string time = LocalTimeText();
    std::lock_guard<std::mutex> guard(lock_);
    bool echoed = false;
    for (auto it = read_.begin(); it != read_.end(); ++it) {
        if (it->Event == answer.Event &&
            std::memcmp(it->NotifyVerifyInfo, answer.NotifyVerifyInfo, GPS_PRIVACY_INFO_BYTES) == 0) {
            // One request takes one answer: the same answer sent twice is "ok" first and "differs"
            // the second time, unless an identical request was also read.
            read_.erase(it);
            echoed = true;
            break;
        }
    }
    const std::string line = "answer\t" + time + "\t" + std::to_string(answer.Resp) + "\t" +
                             std::to_string(answer.Event) + "\t" + std::to_string(type) + "\t" +
                             (echoed ? "ok" : "differs") + "\n";
    Trace(L"GPS0: answer %u to type %u (%ls)", unsigned(answer.Resp), unsigned(type),
          echoed ? L"ok" : L"differs");
    // Still under lock_, so the lines stand in the order in which the answers were matched.
    RecordDeviceLine(GpsAnswerLogPath(), line, kGpsAnswerRecordedEvent, L"GPS0:");
    return ERROR_SUCCESS;
}

}  // namespace hs::devices
