// A mail message as the mail lists show it: its entry id and store, a 16-byte identity of its own,
// the header fields read lazily from the store and the body preview from whichever body the store
// holds (the MIME source, a plain body or an HTML body). The mail query result owns the records
// and guards them with its lock; a record has none of its own.
#pragma once

#include <windows.h>

#include <string>

#include "base/cstr.h"
#include "data/mime_decoder.h"
#include "handset/mapi.h"

// MAPI entry id bytes held by value (allocated with MAPIAllocateBuffer).
class MessageID {
public:
    MessageID() = default;
    MessageID(const MessageID& other);
    MessageID& operator=(const MessageID& other);
    ~MessageID();

    // Frees the bytes held and copies `length` bytes; stays empty when that fails.
    void Init(ULONG length, const BYTE* bytes);
    void Clear();
    const BYTE* GetBytes() const { return bytes_; }
    ULONG GetLength() const { return length_; }

private:
    BYTE* bytes_ = nullptr;
    ULONG length_ = 0;
};

// PR_MSG_STATUS bits that say which bodies the message has.
constexpr ULONG kStatusHasMime = 0x08000000;
constexpr ULONG kStatusHasBody = 0x10000000;
constexpr ULONG kStatusHasHtml = 0x80000000;

constexpr ULONG kTagMimeSource = 0x81030102;
constexpr ULONG kTagBody = 0x1000001E;
constexpr ULONG kTagBodyHtml = 0x1013001E;

class MailMessage {
public:
    MailMessage();
    ~MailMessage();
    MailMessage(const MailMessage&) = delete;
    MailMessage& operator=(const MailMessage&) = delete;

    // Takes the entry id (emptying `entryId`) and a reference on the store; a new identity.
    void Init(MessageID& entryId, IMsgStore* store);
    // 1 when the header data is complete. Without force a complete record is not read again.
    int FetchDataFromStore(int force);

    // Fetch with force once (then *fetchOnce becomes 0) when the field is empty and *fetchOnce is 1.
    const wchar_t* GetSenderName(int* fetchOnce);
    const wchar_t* GetSubject(int* fetchOnce);
    const wchar_t* GetSenderAddress(int* fetchOnce);
    // The recipient line, with the MIME source's "to" header appended once.
    const wchar_t* GetTo(int fetchOnce);
    void GetDeliveryTime(FILETIME* time, int* fetchOnce);
    bool IsUnread();
    MailMessage* Fetch();
    HRESULT Display();
    // The preview into buffer (size in characters, at most size - 2 of them filled). E_FAIL when no
    // body was read; the reading failure (also 0x80070020, a body still being written) otherwise.
    // The buffer is untouched when no text came out.
    HRESULT GetBody(wchar_t* buffer, int size);

    // Re-encodes an HTML document as UTF-8 from the charset its own text declares. Answers 1
    // with *utf8 null when the declared code page cannot convert it (the caller keeps its bytes).
    static int ConvertHTMLToUtf8(const char* html, int count, char** utf8, int* utf8Count);

    const MessageID& GetEntryId() const { return entryId_; }
    const GUID& GetMessageId() const { return messageId_; }
    ULONG GetStatus() const { return status_; }
    ULONG GetFlags() const { return flags_; }
    const FILETIME& GetLastModificationTime() const { return lastModified_; }
    const wchar_t* GetMessageClass() const { return Text(messageClass_); }

private:
    static const wchar_t* Text(const CStr& s) { return s.IsNull() ? L"" : s.GetBuffer(); }
    const wchar_t* FieldFetched(CStr& field, int* fetchOnce);

    MessageID entryId_;
    GUID messageId_ = {};
    FILETIME deliveryTime_ = {};
    FILETIME lastModified_ = {};
    BYTE fetched_ = 0;
    BYTE mimeParsed_ = 0;
    ULONG status_ = 0;
    ULONG flags_ = 0;
    IMessage* message_ = nullptr;
    IMsgStore* store_ = nullptr;
    CStr messageClass_;
    CStr subject_;
    CStr senderAddress_;
    CStr senderName_;
    CStr to_;
};

// The MIME sink of a body preview: the top-level "to" header into the recipient output and the
// first text part (plain, or HTML turned into text) into the text output. One decoding.
class MailBodyDecoder : public MimeDecoder {
public:
    MailBodyDecoder(CStr* recipients, CStr* text) : recipients_(recipients), text_(text) {}

    void headers_end(MimeEntity* entity) override;
    void data_begin(MimeEntity* entity) override;
    void data(MimeEntity* entity, const char* bytes, int count) override;
    void data_end(MimeEntity* entity) override;

private:
    enum Mode { kIgnore = 0, kPlain = 1, kHtml = 2 };

    CStr* recipients_;
    CStr* text_;
    int mode_ = kIgnore;
    bool taken_ = false;
    UINT codePage_ = 0;
    std::string collected_;
};

// Reads a stream property whole: *bytes (count bytes, zeroed first) belong to the caller, with
// delete[], also when the read failed.
HRESULT ReadPropertyStream(IMAPIProp* object, ULONG tag, BYTE** bytes, ULONG* count);
