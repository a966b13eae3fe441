// The verbs of the handset tool. Each takes the arguments after its own name and returns the
// exit code; errors go to stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"

namespace handset_tool {

using Args = std::vector<std::string>;

int RunInit(const Args& args);
int RunBoot(const Args& args);
int RunReg(const Args& args);
int RunLog(const Args& args);
int RunTime(const Args& args);
int RunData(const Args& args);
int RunConnMgr(const Args& args);
int RunPhone(const Args& args);
int RunForecast(const Args& args);
int RunCalendar(const Args& args);
int RunStore(const Args& args);
int RunMail(const Args& args);
int RunMsg(const Args& args);
int RunSms(const Args& args);
int RunSim(const Args& args);
int RunMms(const Args& args);
int RunBatch(const Args& args);
int RunAlarm(const Args& args);
int RunPower(const Args& args);
int RunRun(const Args& args);
int RunView(const Args& args);
int RunScreenshot(const Args& args);
int RunTap(const Args& args);
int RunDrag(const Args& args);
int RunKey(const Args& args);
int RunHold(const Args& args);
int RunRotate(const Args& args);
int RunSip(const Args& args);
int RunType(const Args& args);
int RunHwKey(const Args& args);
int RunPs(const Args& args);
int RunStop(const Args& args);
int RunStarts(const Args& args);
int RunServices(const Args& args);
int RunService(const Args& args);
int RunEvent(const Args& args);
int RunGeo(const Args& args);
int RunGps(const Args& args);
bool RunGpsSelfTest(const Args& args, int* exitCode);
int RunBubbles(const Args& args);
int RunBubble(const Args& args);
int RunSound(const Args& args);
int RunAnimation(const Args& args);

// A text or multimedia message into a store's Inbox (handset sms|mms deliver).
struct ShortMessage {
    bool mms = false;
    std::string from, name, text;  // UTF-8
    int simSlot = 0;               // 0: kept in the phone
    int64_t ticks = 0;             // delivery time (FILETIME, UTC); 0: now
    bool read = false;
};
bool DeliverShortMessage(const wchar_t* store, const ShortMessage& message, int64_t* id, std::string* error);
// The default image's messages (device/phone/messages.tsv), dated back from now.
bool AddDefaultMessages(std::string* error);

// Bad arguments of a verb: "handset: <verb>: <message>" and the verb's forms on stderr; returns 2.
int UsageError(const std::string& verb, const std::string& message);
// A failure of a verb: "handset: <verb>: <message>" on stderr; returns 1.
int Failure(const std::string& verb, const std::string& message);
// Starts \Windows\<ceName> detached from the tool (its output in <root>/run/programs.log).
bool StartProgram(const std::wstring& ceName, std::wstring commandLine, DWORD* pid, std::string* error);
// An .eml file into a store's Inbox with the body in the form asked for (mime, plain or html),
// delivered at the given FILETIME ticks.
bool DeliverEml(const std::wstring& store, const std::string& path, const std::string& form,
                int64_t deliveredAt, std::string* error);
// A decimal number from min to max, nothing else in the text.
bool ParseNumber(const std::string& text, double min, double max, double* value);
// A whole decimal number from min to max, nothing else in the text.
bool ParseInteger(const std::string& text, long long min, long long max, int* value);

}  // namespace handset_tool
