/*
 * Holds the message cache's record, the string type behind its text, and the code that fills it
 * from a message. MessageToLog fills a record and gives it a new GUID; Refresh later rereads the
 * same message but keeps the type and the GUID, so the record can still be found by its id. Both
 * take the number from the sender text through ClearNationCode. Strings are copied into the
 * record, which therefore does not depend on the message's buffers.
 */
#include "data/log_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/mapi_message.h"
#include "handset/com_guid.h"

// ---- InlineString ------------------------------------------------------------------------------

InlineString::InlineString(const wchar_t* text) {
    Assign(text);
}

InlineString::InlineString(const InlineString& other) {
    Assign(other.text_);
}

InlineString& InlineString::operator=(const InlineString& other) {
    if (this != &other) Assign(other.text_);
    return *this;
}

InlineString::~InlineString() {
    if (text_ != inner_) delete[] text_;
}

// Capacity leaves out the terminator, hence the extra character in each allocation. Growth is by
// half or to n, whichever is more: from 16, asking for 17 gives 24, asking for 100 gives 100. If
// that much is not to be had, exactly n is tried.
bool InlineString::Reserve(size_t n) {
    if (n <= capacity_) return true;
    size_t grown = std::max(capacity_ + capacity_ / 2, n);
    auto* buffer = new (std::nothrow) wchar_t[grown + 1];
    if (buffer == nullptr) {
        grown = n;
        buffer = new (std::nothrow) wchar_t[grown + 1];
        if (buffer == nullptr) return false;
    }
    std::wmemcpy(buffer, text_, length_ + 1);
    if (text_ != inner_) delete[] text_;
    text_ = buffer;
    capacity_ = grown;
    return true;
}

bool InlineString::Assign(const wchar_t* text) {
    if (text == text_) return true;
    size_t n = text ? wcslen(text) : 0;
    if (!Reserve(n)) return false;
    // The source may be a tail of this very string. It is then no longer than the capacity, so
    // Reserve has not freed it, and wmemmove allows the overlap.
    if (n) std::wmemmove(text_, text, n);
    text_[n] = L'\0';
    length_ = n;
    return true;
}

bool InlineString::Append(const wchar_t* text) {
    size_t n = text ? wcslen(text) : 0;
    if (n == 0) return true;
    // Reserve below could free the buffer `text` points into.
    if (text >= text_ && text <= text_ + length_) {  // a piece of itself: copy it out first
        InlineString copy(text);
        return Append(copy.c_str());
    }
    if (!Reserve(length_ + n)) return false;
    std::wmemcpy(text_ + length_, text, n + 1);
    length_ += n;
    return true;
}

// ---- CLogInfo ----------------------------------------------------------------------------------

bool CLogInfo::SetLogType(int type) {
    // An unknown type is refused and the earlier one stays.
    if (type == kLogUnknown) {
        MapiTraceError(L"CLogInfo::SetLogType: invalid params.");
        return false;
    }
    type_ = type;
    return true;
}

bool CLogInfo::SetPhoneNumber(const wchar_t* senderText) {
    if (senderText == nullptr) {
        phone_[0] = L'\0';
        return true;
    }
    wchar_t number[95];
    if (!CActivityLogToolCat::ClearNationCode(senderText, number, 95)) return false;
    StringCchCopyW(phone_, 96, number);
    return true;
}

void CLogInfo::SetSender(const wchar_t* text) {
    StringCchCopyNW(sender_, 256, text ? text : L"", 254);
}

bool CLogInfo::GetPhoneNumber(wchar_t* buffer, int capacity) const {
    if (buffer == nullptr) {
        MapiTraceError(L"CLogInfo::GetPhoneNumber: null param.");
        return false;
    }
    StringCchCopyW(buffer, size_t(capacity), phone_);
    return true;
}

bool CLogInfo::GetSender(wchar_t* buffer, int capacity) const {
    if (buffer == nullptr) {
        MapiTraceError(L"CLogInfo::GetSender: null param.");
        return false;
    }
    StringCchCopyW(buffer, size_t(capacity), sender_);
    return true;
}

void CLogInfo::NewGuid() {
    // Cleared first, so a failed CoCreateGuid cannot leave the former id in place.
    id_ = GUID{};
    CoCreateGuid(&id_);
}

bool CLogInfo::Refresh(CmapiMessage* message, int* changed) {
    if (message == nullptr) return false;
    int isMms = 0;
    message->IsMMS(&isMms);  // asked again; the record keeps its type
    read_ = message->IsUnread() ? 0 : 1;
    onSim_ = message->IsSimMessage() ? 1 : 0;
    if (const wchar_t* sender = message->GetSender()) {
        SetSender(sender);
        CActivityLogToolCat::ClearNationCode(sender, phone_, 95);
    } else {
        CActivityLogToolCat::ClearNationCode(nullptr, phone_, 95);
    }
    SetText(message->GetSubject());
    FILETIME now = message->GetDeliveryTime();
    // Compared before time_ is overwritten below. The flag is only ever set to 1, so the caller
    // has to clear it beforehand and can collect several records in one flag.
    if (changed != nullptr &&
        (now.dwLowDateTime != time_.dwLowDateTime || now.dwHighDateTime != time_.dwHighDateTime))
        *changed = 1;
    time_ = now;
    entryId_ = message->GetEntryID();
    return true;
}

// ---- CActivityLogToolCat -----------------------------------------------------------------------

bool CActivityLogToolCat::MessageToLog(CmapiMessage* message, CLogInfo* record) {
    if (message == nullptr || record == nullptr) {
        MapiTraceError(L"CActivityLogToolCat::MessageToLog: null params.");
        return false;
    }
    int isMms = 0;
    // When IsMMS fails, SetLogType refuses the unknown type: the record keeps the type it had, and
    // the other fields are still filled.
    record->SetLogType(message->IsMMS(&isMms) ? (isMms ? kLogMms : kLogSms) : kLogUnknown);
    record->SetTime(message->GetDeliveryTime());
    record->SetPhoneNumber(message->GetSender());
    record->SetSender(message->GetSender());
    record->SetEntryID(message->GetEntryID());
    record->SetText(message->GetSubject());
    record->SetRead(message->IsUnread() ? 0 : 1);
    record->SetOnSim(message->IsSimMessage() ? 1 : 0);
    record->NewGuid();
    return true;
}

// Takes the text between the first "<" and the next ">", or the whole text when the pair is
// incomplete; no digits are removed. "Shop <+123>" gives "+123": "<" is at 5 and ">" at 10, so 4
// characters are copied from 6.
bool CActivityLogToolCat::ClearNationCode(const wchar_t* text, wchar_t* out, int capacity) {
    if (text == nullptr || out == nullptr) {
        MapiTraceError(L"CActivityLogToolCat::ClearNationCode: null params.");
        return false;
    }
    if (capacity < 1) return true;
    // Working on a copy lets `out` be the buffer `text` lies in. Only the first 258 characters are
    // searched.
    wchar_t copy[259];
    StringCchCopyNW(copy, 259, text, 258);
    const wchar_t* open = wcschr(copy, L'<');
    const wchar_t* close = open ? wcschr(open + 1, L'>') : nullptr;
    const wchar_t* from = copy;
    size_t length = wcslen(copy);
    if (open != nullptr && close != nullptr) {
        from = open + 1;
        length = size_t(close - from);
    }
    length = std::min(length, size_t(capacity - 1));
    std::wmemmove(out, from, length);
    out[length] = L'\0';
    return true;
}
