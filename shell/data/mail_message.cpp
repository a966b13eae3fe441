/*
 * Turns one store entry into what a mail list shows: header fields first, then a recipient line
 * and a short body preview. A record starts with Init, which only notes the entry id and the
 * store; the getters go through FetchDataFromStore, which opens the message once and keeps it
 * open. That fetch also fills the status bits by which GetTo and GetBody choose a body property,
 * so a fetch has to come before GetBody. MIME bodies run through MailBodyDecoder, whose callbacks
 * gather one text part and convert it when the part ends. Both GetTo and GetBody can meet the MIME
 * "to" header, and mimeParsed_ keeps it from being taken twice.
 */
#include "data/mail_message.h"

#include <cstring>
#include <new>

#include "base/trace.h"
#include "data/code_page.h"
#include "data/email_log.h"
#include "data/html_text.h"
#include "data/pie_helper.h"
#include "handset/com_guid.h"

namespace {

constexpr ULONG kTagEntryId = 0x0FFF0102;
constexpr ULONG kTagSenderName = 0x0C1A001F;
constexpr ULONG kTagSenderAddress = 0x0C1F001F;
constexpr ULONG kTagSubject = 0x0037001F;
constexpr ULONG kTagDeliveryTime = 0x0E060040;
constexpr ULONG kTagLastModification = 0x30080040;
constexpr ULONG kTagContentLength = 0x00090003;
constexpr ULONG kTagMessageClass = 0x001A001F;
constexpr ULONG kTagMessageFlags = 0x0E070003;
constexpr ULONG kTagMsgStatus = 0x0E170003;
constexpr ULONG kTagRecipientType = 0x0C150003;
constexpr ULONG kTagDisplayName = 0x3001001F;
constexpr ULONG kAllBodies = kStatusHasMime | kStatusHasBody | kStatusHasHtml;
constexpr HRESULT kNoRecipients = MAPI_E_NO_RECIPIENTS;

// A zero FILETIME stands for a delivery time that has not been read.
bool IsZero(const FILETIME& t) {
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

// Only the letters A to Z of `a` are folded, so `b` has to be given in lower case: "TEXT" matches
// "text", but nothing holding a capital in `b` could match.
bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Skips leading blanks, tabs, line ends and byte-order marks; writes nothing when only they are left.
void CopyTrimmed(const CStr& text, wchar_t* buffer, int size) {
    if (text.IsNull() || buffer == nullptr || size <= 0) return;
    const wchar_t* p = text.GetBuffer();
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n' || *p == 0xFEFF) ++p;
    // Leaves before the write, so a body of blanks keeps whatever the caller had in the buffer.
    if (*p == L'\0') return;
    // Cuts the text to size - 1 characters and still terminates it; the cut is reported by a
    // return value that does not matter here.
    StringCchPrintfW(buffer, size_t(size), L"%s", p);
}

// UTF-16 bytes (little- or big-endian) appended as wide text, up to the first NUL.
void AppendUtf16(const std::string& bytes, bool bigEndian, CStr& text) {
    std::wstring wide = text.IsNull() ? std::wstring() : std::wstring(text.GetBuffer());
    size_t i = 0;
    // Joins two bytes into one code unit: 0x41 0x00 gives 0x0041 in little-endian order and 0x4100
    // in big-endian order. It reads at + 1, so the callers check the length first.
    auto unit = [&](size_t at) -> uint32_t {
        auto b0 = uint8_t(bytes[at]), b1 = uint8_t(bytes[at + 1]);
        return bigEndian ? (uint32_t(b0) << 8 | b1) : (uint32_t(b1) << 8 | b0);
    };
    if (bytes.size() >= 2 && unit(0) == 0xFEFF) i = 2;  // its own byte-order mark
    // The test on i + 1 drops an odd last byte, which cannot form a unit.
    for (; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        wide.push_back(wchar_t(c));
    }
    text.Assign(wide.c_str());
}

}  // namespace

// ---- MessageID ---------------------------------------------------------------------------------

MessageID::MessageID(const MessageID& other) {
    // The in-class initialisers have already made bytes_ null, which Init relies on because it
    // starts by freeing the bytes held.
    Init(other.length_, other.bytes_);
}

MessageID& MessageID::operator=(const MessageID& other) {
    // Init frees the old bytes before it copies, so assigning an id to itself would read freed
    // memory without this test.
    if (this != &other) Init(other.length_, other.bytes_);
    return *this;
}

MessageID::~MessageID() {
    Clear();
}

void MessageID::Clear() {
    if (bytes_ != nullptr) MAPIFreeBuffer(bytes_);
    bytes_ = nullptr;
    length_ = 0;
}

// Clearing comes first, so each early return leaves an empty id with length 0. For the same reason
// `bytes` must not point into the block this object already holds.
void MessageID::Init(ULONG length, const BYTE* bytes) {
    Clear();
    if (length == 0 || bytes == nullptr) return;
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(length, &block)) || block == nullptr) {
        DebugTrace(L"P2D MessageID::Init Fail");
        return;
    }
    std::memcpy(block, bytes, length);
    bytes_ = static_cast<BYTE*>(block);
    length_ = length;
}

// ---- ReadPropertyStream ------------------------------------------------------------------------

HRESULT ReadPropertyStream(IMAPIProp* object, ULONG tag, BYTE** bytes, ULONG* count) {
    *bytes = nullptr;
    *count = 0;
    // The outputs were reset before this test, so a caller can use delete[] on *bytes after any
    // result.
    if (object == nullptr) return E_INVALIDARG;
    IStream* stream = nullptr;
    HRESULT hr = object->OpenProperty(tag, nullptr, 0, 1, reinterpret_cast<LPUNKNOWN*>(&stream));
    // A success code without a stream becomes E_FAIL, because callers take success to mean that
    // there are bytes to decode.
    if (FAILED(hr) || stream == nullptr) return FAILED(hr) ? hr : E_FAIL;
    STATSTG stat = {};
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr)) {
        // Callers pass the count on as an int, so a larger stream is refused. The limit also keeps
        // size + 1 from wrapping.
        if (stat.cbSize.QuadPart > 0x7FFFFFFF) {
            hr = E_OUTOFMEMORY;
        } else {
            ULONG size = ULONG(stat.cbSize.QuadPart);
            // One byte more, zeroed, so that text bodies end as C strings.
            *bytes = new (std::nothrow) BYTE[size_t(size) + 1]();
            if (*bytes == nullptr) {
                hr = E_OUTOFMEMORY;
            } else {
                *count = size;
                // The count handed out is the size from Stat, not this one; after a short read the
                // remaining bytes are the zeros from the allocation.
                ULONG read = 0;
                hr = stream->Read(*bytes, size, &read);
            }
        }
    }
    stream->Release();
    return hr;
}

// ---- MailMessage -------------------------------------------------------------------------------

MailMessage::MailMessage() = default;

MailMessage::~MailMessage() {
    // The message was opened from the store, so it is let go first.
    if (message_ != nullptr) message_->Release();
    if (store_ != nullptr) store_->Release();
}

void MailMessage::Init(MessageID& entryId, IMsgStore* store) {
    entryId_ = entryId;
    entryId.Clear();
    // The new reference is taken before the old one is dropped, so passing the store already held
    // cannot release its last reference in between.
    if (store != nullptr) store->AddRef();
    if (store_ != nullptr) store_->Release();
    store_ = store;
    // Zero makes the next getter read the store again, and the cleared status means no body is
    // chosen until that read has happened.
    fetched_ = 0;
    mimeParsed_ = 0;
    status_ = 0;
    flags_ = 0;
    // Each Init makes a new identity, so a 16-byte id handed out earlier for this record no longer
    // matches it.
    CoCreateGuid(&messageId_);
}

// Opens the message if needed, reads ten properties in one call, then walks the recipient table.
// The record counts as complete only if the entry id and message class came without error, a sent
// message has a delivery time, and the table was read to its end or there are no recipients.
// Otherwise fetched_ becomes 0 and a later call without force tries again.
int MailMessage::FetchDataFromStore(int force) {
    if (!force && fetched_ == 1) return 1;
    if (message_ == nullptr) {
        if (store_ == nullptr) {
            DebugTrace(L"P2D MailMsg:Can't fetch data when Message wasn't initialized with a message store");
            return 0;
        }
        LPUNKNOWN object = nullptr;
        if (FAILED(store_->OpenEntry(entryId_.GetLength(),
                                     reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(entryId_.GetBytes())),
                                     nullptr, MAPI_MODIFY, nullptr, &object))) {
            DebugTrace(L"P2D MailMsg:FetchDataFromStore-1");
            return 0;
        }
        message_ = reinterpret_cast<IMessage*>(object);
        if (message_ == nullptr) {
            DebugTrace(L"P2D MailMsg:Couldn't retrieve Message object");
            return 0;
        }
    }
    // The 10 stands twice, as the array size and as its count, and both must follow the number of
    // tags listed.
    SizedSPropTagArray(10, tags) = {
        10,
        {kTagEntryId, kTagSenderName, kTagSenderAddress, kTagSubject, kTagDeliveryTime, kTagLastModification,
         kTagContentLength, kTagMessageClass, kTagMessageFlags, kTagMsgStatus}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // GetProps also succeeds when single properties could not be read; those come back as error
    // values and are sorted out in the loop below.
    if (FAILED(message_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &values))) {
        DebugTrace(L"P2D MailMsg::FetchDataFromStore=-2");
        MAPIFreeBuffer(values);
        return 0;
    }
    bool missing = false;
    for (ULONG i = 0; i < count && values != nullptr; ++i) {
        const SPropValue& v = values[i];
        ULONG id = PROP_ID(v.ulPropTag);
        // An error value keeps the property id but has PT_ERROR as its type, so 0x001A001F arrives
        // as 0x001A000A. That is why ids are compared here and not whole tags. An unreadable
        // subject or sender does not make the record incomplete.
        if (PROP_TYPE(v.ulPropTag) == PT_ERROR) {
            if (id == PROP_ID(kTagEntryId) || id == PROP_ID(kTagMessageClass)) missing = true;
            continue;
        }
        // The strings belong to `values`, which is freed at the end of this method, so no pointer
        // into it may be kept.
        switch (v.ulPropTag) {
            case kTagSenderName:
                senderName_.Assign(v.Value.lpszW);
                break;
            case kTagSenderAddress:
                senderAddress_.Assign(v.Value.lpszW);
                break;
            case kTagSubject:
                subject_.Assign(v.Value.lpszW);
                break;
            case kTagMessageClass:
                messageClass_.Assign(v.Value.lpszW);
                break;
            case kTagDeliveryTime:
                deliveryTime_ = v.Value.ft;
                break;
            case kTagLastModification:
                lastModified_ = v.Value.ft;
                break;
            case kTagMessageFlags:
                flags_ = v.Value.ul;
                break;
            case kTagMsgStatus:
                status_ = v.Value.ul;
                break;
            default:
                break;
        }
    }
    // A draft has not been delivered and may lack the time. For any other message a zero time
    // means the header is not all there yet.
    if ((flags_ & MSGFLAG_UNSENT) == 0 && IsZero(deliveryTime_)) missing = true;

    IMAPITable* table = nullptr;
    HRESULT hr = message_->GetRecipientTable(0, &table);
    // Without recipients there is no table to walk, so the properties alone decide.
    if (hr == kNoRecipients) {
        fetched_ = missing ? 0 : 1;
    } else if (FAILED(hr) || table == nullptr) {
        fetched_ = 0;
    } else {
        // Reads one row at a time until an empty row set marks the end. Any failed query leaves
        // the record incomplete, though names found so far stay.
        for (;;) {
            LPSRowSet rows = nullptr;
            if (FAILED(table->QueryRows(1, 0, &rows)) || rows == nullptr) {
                fetched_ = 0;
                FreeProws(rows);
                break;
            }
            if (rows->cRows == 0) {
                fetched_ = missing ? 0 : 1;
                FreeProws(rows);
                break;
            }
            const SRow& row = rows->aRow[0];
            // Type and name are gathered over the whole row before use, since nothing here relies
            // on their order. Rows of another type, such as copy recipients, are passed over.
            bool to = false;
            const wchar_t* name = nullptr;
            for (ULONG i = 0; i < row.cValues; ++i) {
                if (row.lpProps[i].ulPropTag == kTagRecipientType) to = row.lpProps[i].Value.ul == MAPI_TO;
                if (row.lpProps[i].ulPropTag == kTagDisplayName) name = row.lpProps[i].Value.lpszW;
            }
            if (to && name != nullptr) to_.Assign(name);
            FreeProws(rows);
        }
    }
    if (table != nullptr) table->Release();
    MAPIFreeBuffer(values);
    return fetched_;
}

// Several getters can share one counter: the first that finds its field empty spends it on a
// forced read, and the others then settle for what is there. A null counter never forces a read.
const wchar_t* MailMessage::FieldFetched(CStr& field, int* fetchOnce) {
    if (field.IsEmpty() && fetchOnce != nullptr && *fetchOnce == 1) {
        FetchDataFromStore(1);
        *fetchOnce = 0;
    } else {
        FetchDataFromStore(0);
    }
    return Text(field);
}

const wchar_t* MailMessage::GetSenderName(int* fetchOnce) {
    return FieldFetched(senderName_, fetchOnce);
}

const wchar_t* MailMessage::GetSubject(int* fetchOnce) {
    return FieldFetched(subject_, fetchOnce);
}

const wchar_t* MailMessage::GetSenderAddress(int* fetchOnce) {
    return FieldFetched(senderAddress_, fetchOnce);
}

const wchar_t* MailMessage::GetTo(int fetchOnce) {
    // Has to run before the status test, because status_ and message_ are filled by it.
    FetchDataFromStore(to_.IsEmpty() && fetchOnce == 1 ? 1 : 0);
    if ((status_ & kStatusHasMime) && mimeParsed_ == 0) {
        // Set before the read, so a MIME source that cannot be read is not tried again on each
        // call.
        mimeParsed_ = 1;
        BYTE* bytes = nullptr;
        ULONG count = 0;
        if (SUCCEEDED(ReadPropertyStream(message_, kTagMimeSource, &bytes, &count))) {
            // With no text output the decoder drops the body data and delivers only the "to"
            // header.
            MailBodyDecoder decoder(&to_, nullptr);
            decoder.feed(reinterpret_cast<const char*>(bytes), int(count));
            decoder.finish();
        }
        delete[] bytes;
    }
    return Text(to_);
}

void MailMessage::GetDeliveryTime(FILETIME* time, int* fetchOnce) {
    // A record without any body bit is also read again, so a caller that asks for the time first
    // has a fresh status when it goes on to GetBody.
    if (fetchOnce != nullptr && *fetchOnce == 1 && (IsZero(deliveryTime_) || (status_ & kAllBodies) == 0)) {
        FetchDataFromStore(1);
        *fetchOnce = 0;
    } else {
        FetchDataFromStore(0);
    }
    if (time != nullptr) *time = deliveryTime_;
}

bool MailMessage::IsUnread() {
    FetchDataFromStore(0);
    return (flags_ & MSGFLAG_READ) == 0;
}

MailMessage* MailMessage::Fetch() {
    FetchDataFromStore(0);
    return this;
}

HRESULT MailMessage::Display() {
    FetchDataFromStore(0);
    return MailDisplayMessage(const_cast<BYTE*>(entryId_.GetBytes()), entryId_.GetLength());
}

// Picks one body by the status bits in the order MIME, plain, HTML: 0x18000000 reads the MIME
// source, 0x90000000 the plain body. There is no fallback to the next one when the read fails. It
// does not fetch by itself, so a record never fetched has status 0 and answers E_FAIL.
HRESULT MailMessage::GetBody(wchar_t* buffer, int size) {
    HRESULT answer = E_FAIL;
    CStr text;
    DWORD started = GetTickCount();
    BYTE* bytes = nullptr;
    ULONG count = 0;
    if (status_ & kStatusHasMime) {
        answer = ReadPropertyStream(message_, kTagMimeSource, &bytes, &count);
        EmailLogWrite(L"MailMessage::GetBody+(MSGSTATUS_HAS_PR_CE_MIME_TEXT, %x)", answer);
        if (SUCCEEDED(answer)) {
            // Once GetTo has parsed the source, recipients are switched off here so that the "to"
            // header is not added a second time.
            MailBodyDecoder decoder(mimeParsed_ ? nullptr : &to_, &text);
            decoder.feed(reinterpret_cast<const char*>(bytes), int(count));
            decoder.finish();
            mimeParsed_ = 1;
        }
    } else if (status_ & kStatusHasBody) {
        answer = ReadPropertyStream(message_, kTagBody, &bytes, &count);
        EmailLogWrite(L"MailMessage::GetBody+(MSGSTATUS_HAS_PR_BODY, %x)", answer);
        if (SUCCEEDED(answer))
            CodePageMultiByteToWideChar(CP_UTF8, reinterpret_cast<char*>(bytes), int(count), text);
    } else if (status_ & kStatusHasHtml) {
        answer = ReadPropertyStream(message_, kTagBodyHtml, &bytes, &count);
        EmailLogWrite(L"MailMessage::GetBody+(MSGSTATUS_HAS_PR_BODY_HTML, %x)", answer);
        if (SUCCEEDED(answer)) {
            const char* html = reinterpret_cast<const char*>(bytes);
            int length = int(count);
            char* converted = nullptr;
            int convertedLength = 0;
            // Only HTML that is not valid UTF-8 is converted. If it is valid, or the conversion
            // yields nothing, the bytes are used as they came.
            if (!IsValidUtf8(html, length) &&
                ConvertHTMLToUtf8(html, length, &converted, &convertedLength) == 1 && converted != nullptr) {
                EmailLogWrite(L"MailMessage::DecodeString1");
                html = converted;
                length = convertedLength;
            } else {
                EmailLogWrite(L"MailMessage::DecodeString2");
            }
            HtmlTextExtractor extractor(&text);
            extractor.Convert(html, length);
            // Freed only after Convert, because html may point into it.
            delete[] converted;
        }
    }

    CMyPieHelperMgr* helper = GetPieHelperMgr();
    // The helper is used whenever the HTML bit is set, even if the text was taken from the MIME
    // source or the plain body. It gets at most the first 509 characters.
    if ((status_ & kStatusHasHtml) && helper->IsEnabled() == 1 && helper->IsReady() == 1 && !text.IsEmpty()) {
        wchar_t html[510];
        StringCchPrintfW(html, 510, L"%s", text.GetBuffer());
        helper->Parse(html, 510, buffer, size - 1);
        // Drops a leading byte-order mark. The length still counts the mark, so the move takes the
        // terminator along: for the mark, A and B it is 3, which moves A, B and the final zero.
        if (buffer != nullptr && buffer[0] == 0xFEFF) std::wmemmove(buffer, buffer + 1, wcslen(buffer));
    } else {
        // With a size of 255, CopyTrimmed gets 254 and writes at most 253 characters and a
        // terminator.
        CopyTrimmed(text, buffer, size - 1);
    }

    delete[] bytes;
    wchar_t timing[60];
    StringCchPrintfW(timing, 60, L"%d,%dms, %x, %x", helper->IsEnabled(), int(GetTickCount() - started),
                     status_, answer);
    wchar_t line[100];
    StringCchPrintfW(line, 100, L"MailMessage::GetBody()-%s\n", timing);
    OutputDebugStringW(line);
    return answer;
}

// ---- MailBodyDecoder ---------------------------------------------------------------------------

void MailBodyDecoder::headers_end(MimeEntity* entity) {
    // Only the outermost entity has no parent, so the "to" line of a message attached inside this
    // one is ignored.
    if (entity->parent != nullptr || recipients_ == nullptr) return;
    auto to = entity->headers.find("to");
    if (to == entity->headers.end() || to->second.value.empty()) return;
    UTF8ToWideStr(to->second.value.data(), int(to->second.value.size()), *recipients_, FALSE);
}

// Decides for each part whether its data is wanted. The first text/plain or text/html part sets
// taken_, and later parts are ignored: in a message with a plain part followed by an HTML part,
// only the plain one is used.
void MailBodyDecoder::data_begin(MimeEntity* entity) {
    mode_ = kIgnore;
    if (taken_ || !SameIgnoringCase(entity->type, "text")) return;
    if (SameIgnoringCase(entity->subtype, "plain"))
        mode_ = kPlain;
    else if (SameIgnoringCase(entity->subtype, "html"))
        mode_ = kHtml;
    else
        return;
    taken_ = true;
    // Stays 0 when the part names no charset.
    codePage_ = 0;
    collected_.clear();
    auto type = entity->headers.find("content-type");
    if (type == entity->headers.end()) return;
    auto charset = type->second.params.find("charset");
    if (charset == type->second.params.end()) return;
    std::string name = charset->second.substr(0, 63);
    codePage_ = LookupCharsetCodePage(name.c_str(), CharsetToCodePageMLang(name.c_str()));
}

void MailBodyDecoder::data(MimeEntity*, const char* bytes, int count) {
    // Chunks are only gathered here, since a multi-byte character may be split between two of
    // them; decoding waits for data_end.
    if ((mode_ == kPlain || mode_ == kHtml) && text_ != nullptr && count > 0)
        collected_.append(bytes, size_t(count));
}

void MailBodyDecoder::data_end(MimeEntity*) {
    EmailLogWrite(L"MailMessage::data_end+(%d, %d)", codePage_, mode_);
    if ((mode_ != kPlain && mode_ != kHtml) || text_ == nullptr) {
        mode_ = kIgnore;
        return;
    }
    // 1200 is little-endian and 1201 big-endian UTF-16, which AppendUtf16 decodes instead of
    // CodePageToWide.
    const bool utf16 = codePage_ == 1200 || codePage_ == 1201;
    char* utf8 = nullptr;
    int utf8Count = 0;
    const char* bytes = collected_.data();
    const int count = int(collected_.size());
    if (utf16) {
        // Two bytes a character: decoded as such, then as UTF-8 like every other part.
        CStr wide;
        AppendUtf16(collected_, codePage_ == 1201, wide);
        if (!wide.IsEmpty()) WideToUtf8(wide.GetBuffer(), int(wide.GetLength()), &utf8, &utf8Count);
    } else {
        wchar_t* wide = nullptr;
        if (CodePageToWide(codePage_, bytes, count, &wide) && wide != nullptr)
            WideToUtf8(wide, int(wcslen(wide)), &utf8, &utf8Count);
        delete[] wide;
    }
    if (mode_ == kPlain) {
        if (utf8 != nullptr && utf8Count > 0) UTF8ToWideStr(utf8, utf8Count, *text_, FALSE);
    } else {
        HtmlTextExtractor extractor(text_);
        // If no UTF-8 came out, HTML in a byte-oriented charset is still handed over raw, as its
        // tags and ASCII text remain readable. UTF-16 is left out, since its bytes are not such
        // text.
        if (utf8 != nullptr && utf8Count > 0)
            extractor.Convert(utf8, utf8Count);
        else if (!utf16)
            extractor.Convert(bytes, count);
    }
    // Data arriving before the next data_begin is then ignored.
    mode_ = kIgnore;
    delete[] utf8;
    EmailLogWrite(L"MailMessage::data_end-(1, %d)", utf8Count);
}
