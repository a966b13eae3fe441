/*
 * Loads a text or multimedia message from a MAPI store into plain fields, changes its read flag,
 * and saves or restores the fields through a byte stream. Both Init forms record the entry id,
 * open the message and hand it to Read, which takes the common properties first, then the message
 * class, then the sender and recipients in the way that class needs. Sender, subject and
 * recipients are heap copies owned by the object, so MAPI buffers can be freed as soon as the
 * setters return. The opened message is kept in message_, which IsMMS and SetReadStatus work on,
 * so both fail before a successful open.
 */
#include "data/mapi_message.h"

#include <cwctype>
#include <new>
#include <string>

namespace {

constexpr ULONG kTagSenderName = 0x0C1A001F;
constexpr ULONG kTagSubject = 0x0037001F;
constexpr ULONG kTagMessageClass = 0x001A001F;
constexpr ULONG kTagSenderAddress = 0x0C1F001F;
constexpr ULONG kTagEmailAddress = 0x3003001F;
constexpr ULONG kTagMmsSender = 0x800B001F;
constexpr ULONG kTagMmsRecipients[] = {0x800C001F, 0x800D001F, 0x800E001F};

// The text must not be null. The caller owns the result and frees it with delete[]; a failed
// allocation gives null instead of throwing.
wchar_t* Copy(const wchar_t* text) {
    size_t n = wcslen(text) + 1;
    auto* copy = new (std::nothrow) wchar_t[n];
    if (copy != nullptr) std::wmemcpy(copy, text, n);
    return copy;
}

// The stream form's strings: a 32-bit count, then count + 1 UTF-16 units (none for 0).
bool WriteString(CmapiByteStream* stream, const wchar_t* text) {
    std::u16string units;
    // Null is written like an empty string. Where wchar_t is wider than 16 bits, a character above
    // 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and
    // 0xDE00.
    for (const wchar_t* p = text ? text : L""; *p; ++p) {
        uint32_t c = uint32_t(*p);
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    // The count is in UTF-16 units, not characters, and leaves out the terminator. "Hi" gives
    // count 2 and then 6 bytes, 10 bytes in all.
    ULONG count = ULONG(units.size());
    if (stream->Write(&count, 4) != 4) return false;
    if (count == 0) return true;
    ULONG bytes = (count + 1) * 2;
    return stream->Write(units.c_str(), bytes) == bytes;
}

// Into a 260-character buffer; a count of 260 or more leaves the characters unread.
bool ReadString(CmapiByteStream* stream, std::wstring* text) {
    ULONG count = 0;
    if (stream->Read(&count, 4) != 4) return false;
    text->clear();
    if (count == 0 || count >= 260) return true;
    // The largest count that gets here is 259, so at most 260 units are read. The zeroed extra
    // unit keeps the text terminated whatever the stream holds.
    char16_t units[261] = {};
    ULONG bytes = (count + 1) * 2;
    if (stream->Read(units, bytes) != bytes) return false;
    // A zero unit inside the counted text ends it early. The whole block has been consumed by
    // then, so the next field still starts at the right place.
    for (ULONG i = 0; i < count && units[i]; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        text->push_back(wchar_t(c));
    }
    return true;
}

}  // namespace

CmapiMessage::~CmapiMessage() {
    delete[] sender_;
    delete[] text_;
    if (message_ != nullptr) message_->Release();
    ClearRecipients();
}

// Opens the entry through `opener` (a container or a session), dropping a message opened before.
template <class Opener>
static HRESULT OpenMessage(Opener* opener, ULONG size, const BYTE* bytes, IMessage** message) {
    if (*message != nullptr) {
        (*message)->Release();
        *message = nullptr;
    }
    // OpenEntry needs somewhere to put the object type, though nothing here uses it. After a
    // failure the pointer is null, so a later Release or null test never meets a stale message.
    ULONG type = 0;
    HRESULT hr = opener->OpenEntry(size, reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(bytes)), nullptr, 0,
                                   &type, reinterpret_cast<LPUNKNOWN*>(message));
    if (FAILED(hr)) *message = nullptr;
    return hr;
}

bool CmapiMessage::Init(IMAPIContainer* folder, ULONG size, const BYTE* bytes) {
    if (folder == nullptr || bytes == nullptr) {
        MapiTraceError(L"CmapiMessage::Init: null params.");
        return false;
    }
    // The id is stored before the open, so it stays set even when Init returns false.
    SetEntryID(size, bytes);
    if (FAILED(OpenMessage(folder, size, bytes, &message_))) {
        MapiTraceError(L"CmapiMessage::Init: pMAPIContainer->OpenEntry failed.");
        return false;
    }
    return Read(message_);
}

bool CmapiMessage::Init(IMAPISession* session, ULONG size, const BYTE* bytes) {
    if (session == nullptr || bytes == nullptr) {
        MapiTraceError(L"CmapiMessage::Init: null params.");
        return false;
    }
    SetEntryID(size, bytes);
    OpenMessage(session, size, bytes, &message_);  // a message that is not there fails in Read
    return Read(message_);
}

bool CmapiMessage::Read(IMessage* message) {
    // The readers below append recipients, so without this a second Init would list them twice.
    ClearRecipients();
    int mms = 0;
    // ReadMessage has to run first: it stores the display name that ReadMMS combines with the
    // address and that ReadSMS replaces by it.
    if (!ReadMessage(message) || !IsMMS(&mms)) return false;
    return mms ? ReadMMS(message) : ReadSMS(message);
}

bool CmapiMessage::ReadMessage(IMessage* message) {
    if (message == nullptr) {
        MapiTraceError(L"CmapiMessage::ReadMessage: null params.");
        return false;
    }
    SizedSPropTagArray(4, tags) = {4,
                                   {kTagSenderName, PR_MESSAGE_DELIVERY_TIME, kTagSubject, PR_MESSAGE_FLAGS}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    if (FAILED(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &values))) {
        MapiTraceError(L"CmapiMessage::ReadMessage: pMessage->GetProps failed.");
        return false;
    }
    if (count != 4) {
        MapiTraceError(L"CmapiMessage::ReadMessage: 4 != cCount.");
        MAPIFreeBuffer(values);
        return false;
    }
    // GetProps can succeed with single properties missing; such an entry comes back with an error
    // type in its tag. Comparing the tag keeps the error code from being read as a string pointer
    // or a time, and the field then keeps its former value.
    if (values[0].ulPropTag == kTagSenderName) SetSender(values[0].Value.lpszW);
    if (values[1].ulPropTag == PR_MESSAGE_DELIVERY_TIME) deliveryTime_ = values[1].Value.ft;
    if (values[2].ulPropTag == kTagSubject) SetSubject(values[2].Value.lpszW);
    if (values[3].ulPropTag == PR_MESSAGE_FLAGS) unread_ = (values[3].Value.ul & MSGFLAG_READ) ? 0 : 1;
    MAPIFreeBuffer(values);
    return true;
}

bool CmapiMessage::IsMMS(int* isMms) {
    if (message_ == nullptr) {
        MapiTraceError(L"CmapiMessage::IsMMS: null params.");
        return false;
    }
    SizedSPropTagArray(1, tags) = {1, {kTagMessageClass}};
    ULONG count = 0;
    LPSPropValue value = nullptr;
    if (FAILED(message_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &value)) ||
        count != 1) {
        MapiTraceError(L"CmapiMessage::IsMMS: pMessage->GetProps failed.");
        MAPIFreeBuffer(value);
        return false;
    }
    if (value[0].ulPropTag != kTagMessageClass || value[0].Value.lpszW == nullptr) {
        MapiTraceError(L"CmapiMessage::IsMMS: pMessage->GetProps failed2.");
        MAPIFreeBuffer(value);
        return false;
    }
    // The match works on an upper-case copy, so the case of the stored class doesn't matter. A
    // class longer than 260 characters is cut but still terminated.
    wchar_t upper[261] = {};
    StringCchCopyW(upper, 261, value[0].Value.lpszW);
    for (wchar_t* p = upper; *p; ++p) *p = towupper(*p);
    wchar_t mms[260];
    CmapiCategoryName::GetMMSCategoryName(mms);
    // A substring test, so a class that merely contains the category name counts as well.
    isMms_ = wcsstr(upper, mms) != nullptr ? 1 : 0;
    if (isMms) *isMms = isMms_;
    if (wcsstr(upper, L"IPM.SMSTEXT.SIM") != nullptr) onSim_ = 1;
    MAPIFreeBuffer(value);
    return true;
}

bool CmapiMessage::ReadSMS(IMessage* message) {
    if (message == nullptr) {
        MapiTraceError(L"CmapiMessage::ReadSMS: null params.");
        return false;
    }
    SizedSPropTagArray(1, tags) = {1, {kTagSenderAddress}};
    ULONG count = 0;
    LPSPropValue value = nullptr;
    if (FAILED(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &value)) ||
        count != 1) {
        MapiTraceError(L"CmapiMessage::ReadSMS: pMessage->GetProps failed.");
        MAPIFreeBuffer(value);
        return false;
    }
    // Replaces the display name set by ReadMessage; if the address is missing, that name stays.
    if (value[0].ulPropTag == kTagSenderAddress) SetSender(value[0].Value.lpszW);
    MAPIFreeBuffer(value);
    IMAPITable* table = nullptr;
    // A message whose recipient table can't be opened still counts as read, just without
    // recipients.
    if (FAILED(message->GetRecipientTable(0, &table)) || table == nullptr) return true;
    // Fetches one row at a time until a query fails or brings no row. The columns are searched by
    // tag, so their order doesn't matter, and an empty address is skipped without ending the loop.
    for (;;) {
        LPSRowSet rows = nullptr;
        if (FAILED(table->QueryRows(1, 0, &rows)) || rows == nullptr || rows->cRows == 0) {
            FreeProws(rows);
            break;
        }
        const SRow& row = rows->aRow[0];
        for (ULONG i = 0; i < row.cValues; ++i) {
            if (row.lpProps[i].ulPropTag == kTagEmailAddress) AddRecipient(row.lpProps[i].Value.lpszW);
        }
        FreeProws(rows);
    }
    table->Release();
    return true;
}

bool CmapiMessage::ReadMMS(IMessage* message) {
    if (message == nullptr) {
        MapiTraceError(L"CmapiMessage::ReadMMS: null params.");
        return false;
    }
    SizedSPropTagArray(4, tags) = {
        4, {kTagMmsSender, kTagMmsRecipients[0], kTagMmsRecipients[1], kTagMmsRecipients[2]}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    if (FAILED(message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &values))) {
        MapiTraceError(L"CmapiMessage::ReadMMS: pMessage->GetProps failed.");
        return false;
    }
    if (count >= 1 && values[0].ulPropTag == kTagMmsSender && values[0].Value.lpszW != nullptr) {
        if (sender_ != nullptr) {
            // Built in a local buffer because SetSender frees the old sender before copying. A
            // display name Office with address 12345 becomes "Office" <12345>; a result over 255
            // characters is cut.
            wchar_t named[256];
            StringCchPrintfW(named, 256, L"\"%s\" <%s>", sender_, values[0].Value.lpszW);
            SetSender(named);
        } else {
            SetSender(values[0].Value.lpszW);
        }
    }
    // Values come back in the order requested, with the sender at 0, so value i belongs to
    // recipient tag i - 1. Each of the three properties may hold several addresses.
    for (ULONG i = 1; i < count && i < 4; ++i) {
        if (values[i].ulPropTag == kTagMmsRecipients[i - 1]) AddRecipients(values[i].Value.lpszW);
    }
    MAPIFreeBuffer(values);
    return true;
}

HRESULT CmapiMessage::SetReadStatus(int read) {
    if (message_ == nullptr) return E_FAIL;
    SizedSPropTagArray(1, tags) = {1, {PR_MESSAGE_FLAGS}};
    ULONG count = 0;
    LPSPropValue value = nullptr;
    HRESULT got = message_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &value);
    // E_FAIL is also the answer when the flag already has the wanted state, since nothing is
    // written then.
    HRESULT result = E_FAIL;
    if (SUCCEEDED(got) && count == 1 && value[0].ulPropTag == PR_MESSAGE_FLAGS) {
        bool isRead = (value[0].Value.ul & MSGFLAG_READ) != 0;
        if (!read && isRead) {
            // Changes one bit of the flags just read, so the others are written back as they were.
            value[0].Value.ul &= ~ULONG(MSGFLAG_READ);
            result = message_->SetProps(1, value, nullptr);
        } else if (read && !isRead) {
            value[0].Value.ul |= MSGFLAG_READ;
            result = message_->SetProps(1, value, nullptr);
        }
    }
    if (got == S_OK || got == MAPI_W_ERRORS_RETURNED) MAPIFreeBuffer(value);
    // The longest line is 33 fixed characters, two 8-digit codes, a comma and a newline: 51 and
    // the terminator, so it fits.
    wchar_t line[59];
    StringCchPrintfW(line, 59, L"P2D CmapiMessage::SetReadStatus::%x,%x\n", got, result);
    OutputDebugStringW(line);
    return result;
}

// The returned text still belongs to the message and is valid until the recipients are cleared, by
// another read or the destructor. On failure the output is left untouched.
bool CmapiMessage::GetRecipient(int index, const wchar_t** out) const {
    if (out == nullptr) {
        MapiTraceError(L"CmapiMessage::GetRecipient: null params.");
        return false;
    }
    if (index < 0 || index >= GetRecipientCount()) {
        MapiTraceError(L"CmapiMessage::GetRecipient: nIndex >= GetRecipientCount().");
        return false;
    }
    auto it = recipients_.begin();
    std::advance(it, index);
    *out = *it;
    return true;
}

bool CmapiMessage::AddRecipient(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        MapiTraceError(L"CmapiMessage::AddRecipient: null params.");
        return false;
    }
    wchar_t* copy = Copy(text);
    if (copy == nullptr) {
        MapiTraceError(L"CmapiMessage::AddRecipient: mem allocatted failed.");
        return false;
    }
    recipients_.push_back(copy);
    return true;
}

bool CmapiMessage::AddRecipients(const wchar_t* list) {
    if (list == nullptr || *list == L'\0') return false;
    std::wstring all(list);
    size_t start = 0;
    // Empty pieces are skipped: "a;;b;" adds a and b. After the last piece start becomes size + 1,
    // which ends the loop. Blanks around a piece are kept, and pieces added before a failure stay
    // in the list.
    while (start <= all.size()) {
        size_t end = all.find(L';', start);
        if (end == std::wstring::npos) end = all.size();
        std::wstring piece = all.substr(start, end - start);
        if (!piece.empty() && !AddRecipient(piece.c_str())) return false;
        start = end + 1;
    }
    return true;
}

void CmapiMessage::ClearRecipients() {
    for (wchar_t* r : recipients_) delete[] r;
    recipients_.clear();
}

// The text must not point into the current sender, which is freed first. Null leaves no sender,
// which ReadMMS tells apart from an empty one.
void CmapiMessage::SetSender(const wchar_t* text) {
    delete[] sender_;
    sender_ = text ? Copy(text) : nullptr;
}

void CmapiMessage::SetSubject(const wchar_t* text) {
    delete[] text_;
    // Null is stored as an empty string, so the subject is null only before the first call or
    // after a failed allocation.
    text_ = Copy(text && *text ? text : L"");
}

// The layout is an 8-byte time, the sender twice, the subject, a 32-bit recipient count and the
// recipients. ReadFromStream relies on this exact order, so both must change together. Entry id,
// read state and message kind are not part of it.
bool CmapiMessage::WriteToStream(CmapiByteStream* stream) {
    if (stream == nullptr) return false;
    if (stream->Write(&deliveryTime_, 8) != 8) return false;
    if (!WriteString(stream, sender_) || !WriteString(stream, sender_) || !WriteString(stream, text_))
        return false;
    ULONG count = ULONG(recipients_.size());
    if (stream->Write(&count, 4) != 4) return false;
    for (const wchar_t* r : recipients_) {
        if (!WriteString(stream, r)) return false;
    }
    return true;
}

bool CmapiMessage::ReadFromStream(CmapiByteStream* stream) {
    if (stream == nullptr) return false;
    if (stream->Read(&deliveryTime_, 8) != 8) return false;
    // The strings go into locals first, so a stream that ends here leaves the old sender and
    // subject in place, though the delivery time is already replaced.
    std::wstring sender, again, text;
    if (!ReadString(stream, &sender) || !ReadString(stream, &again) || !ReadString(stream, &text))
        return false;
    // The second copy of the sender is the one used. A null sender was written with count 0 and
    // returns as an empty string.
    SetSender(again.c_str());
    SetSubject(text.c_str());
    ClearRecipients();
    ULONG count = 0;
    if (stream->Read(&count, 4) != 4) return false;
    // A failure part way leaves the recipients read so far in the list. Empty entries are dropped
    // here because AddRecipient would trace an error for them.
    for (ULONG i = 0; i < count; ++i) {
        std::wstring r;
        if (!ReadString(stream, &r)) return false;
        if (!r.empty()) AddRecipient(r.c_str());
    }
    return true;
}
