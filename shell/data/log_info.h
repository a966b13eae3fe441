// The message cache's records: a CLogInfo per message, a self-contained copy of what the messaging
// tab shows (type, number, sender, text, time, read and SIM flags, entry id) named by a GUID, and
// CActivityLogToolCat, which fills one from an opened message.
#pragma once

#include <windows.h>

#include "data/mapi_tree.h"

class CmapiMessage;

// A growable UTF-16 string with room for 16 characters inside; out of memory leaves it unchanged.
class InlineString {
public:
    InlineString() = default;
    explicit InlineString(const wchar_t* text);
    InlineString(const InlineString& other);
    InlineString& operator=(const InlineString& other);
    ~InlineString();

    bool Assign(const wchar_t* text);
    bool Append(const wchar_t* text);
    const wchar_t* c_str() const { return text_; }
    size_t Length() const { return length_; }

private:
    bool Reserve(size_t n);

    wchar_t* text_ = inner_;
    wchar_t inner_[16 + 1] = {};
    size_t length_ = 0;
    size_t capacity_ = 16;
};

enum LogType { kLogUnknown = 0, kLogSms = 2, kLogMms = 3 };

class CLogInfo {
public:
    CLogInfo() = default;
    CLogInfo(const CLogInfo& other) = default;
    CLogInfo& operator=(const CLogInfo& other) = default;

    bool SetLogType(int type);
    int GetLogType() const { return type_; }
    // The number inside the first "<...>" of the sender text, or the whole text.
    bool SetPhoneNumber(const wchar_t* senderText);
    void SetSender(const wchar_t* text);
    bool GetPhoneNumber(wchar_t* buffer, int capacity) const;
    bool GetSender(wchar_t* buffer, int capacity) const;
    const wchar_t* PhoneNumber() const { return phone_; }
    const wchar_t* Sender() const { return sender_; }
    void SetText(const wchar_t* text) { text_.Assign(text ? text : L""); }
    const wchar_t* Text() const { return text_.c_str(); }
    void SetTime(FILETIME time) { time_ = time; }
    FILETIME GetTime() const { return time_; }
    void SetRead(int read) { read_ = read; }
    bool IsRead() const { return read_ != 0; }
    void SetOnSim(int onSim) { onSim_ = onSim; }
    bool IsOnSim() const { return onSim_ != 0; }
    void SetEntryID(const CEntryID& id) { entryId_ = id; }
    const CEntryID& GetEntryID() const { return entryId_; }
    const GUID& GetGuid() const { return id_; }
    void NewGuid();
    // Follows a change of the stored message; `changed` is set when its delivery time moved.
    bool Refresh(CmapiMessage* message, int* changed);

private:
    int type_ = kLogUnknown;
    FILETIME time_ = {};
    wchar_t phone_[96] = {};
    wchar_t sender_[256] = {};
    InlineString text_;
    GUID id_ = {};
    int read_ = 0;
    int onSim_ = 0;
    CEntryID entryId_;
};

class CActivityLogToolCat {
public:
    static bool MessageToLog(CmapiMessage* message, CLogInfo* record);
    static bool ClearNationCode(const wchar_t* text, wchar_t* out, int capacity);
};
