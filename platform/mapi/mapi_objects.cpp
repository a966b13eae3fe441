// CE MAPI over the phone's message stores: sessions, the stores table, message stores, folders
// with their contents tables, and messages with their properties, recipients and body streams.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset/host/com.h"
#include "handset/host/mail_store.h"
#include "handset/host/not_supported.h"
#include "handset/host/text.h"
#include "handset/mapi.h"
#include "advise_hub.h"
#include "entry_ids.h"

HS_COM_INTERFACE(IMAPIProp, IID_IMAPIProp, IUnknown);
HS_COM_INTERFACE(IMAPIContainer, IID_IMAPIContainer, IMAPIProp);
HS_COM_INTERFACE(IMAPIFolder, IID_IMAPIFolder, IMAPIContainer);
HS_COM_INTERFACE(IMessage, IID_IMessage, IMAPIProp);
HS_COM_INTERFACE(IMsgStore, IID_IMsgStore, IMAPIProp);
HS_COM_INTERFACE(IMAPITable, IID_IMAPITable, IUnknown);
HS_COM_INTERFACE(IMAPISession, IID_IMAPISession, IUnknown);

namespace hs::mapi {

namespace {

using mail::Property;

// A tag carries the property id in its high 16 bits and the value type in its low 16: here id
// 0x0C15 with type 0x0003, PT_LONG.
constexpr ULONG kTagRecipientType = 0x0C150003;
constexpr ULONG kTagEmailAddress = 0x3003001F;
// Bodies are read through OpenProperty, never with the other properties; the busy count is the
// handset's own.
const std::vector<ULONG> kStreamOnly = {0x81030102, 0x1000001E, 0x1013001E, mail::kBusyReadsTag,
                                        mail::kCopiedFromTag};
// The Win32 error 32, ERROR_SHARING_VIOLATION, as an HRESULT: 0x8007 marks a Win32 failure and
// 0x0020 is 32.
constexpr HRESULT kSharingViolation = HRESULT(0x80070020);

Property Bytes(ULONG tag, std::string bytes) {
    return mail::BytesProperty(tag, std::move(bytes));
}

Property Text(ULONG tag, std::wstring text) {
    return mail::TextProperty(tag, std::move(text));
}

Property Number(ULONG tag, int64_t number) {
    return mail::NumberProperty(tag, number);
}

// ---- Property values ---------------------------------------------------------------------------

// One value for the tag asked, its strings chained to `block`.
void Answer(const std::vector<Property>& props, ULONG asked, void* block, SPropValue* out) {
    // The match is on the id alone, so the type asked may differ from the one stored. The first
    // match wins, which matters where the objects append computed properties after the stored
    // ones.
    const Property* found = nullptr;
    for (const Property& p : props) {
        if (PROP_ID(p.tag) == PROP_ID(asked)) {
            found = &p;
            break;
        }
    }
    ULONG type = PROP_TYPE(asked);
    // PT_UNSPECIFIED asks for whatever type is stored, so the answer's tag tells the caller which
    // member of the union to read.
    if (found != nullptr && type == PT_UNSPECIFIED) type = PROP_TYPE(found->tag);
    ULONG storedType = found ? PROP_TYPE(found->tag) : 0;
    // Only the two string types convert into each other. A name stored as 0x3001001F can be asked
    // as 0x3001001E and comes back in UTF-8, but asked as 0x30010003 it counts as not found.
    bool fits = found != nullptr && (type == storedType || (type == PT_STRING8 && storedType == PT_UNICODE) ||
                                     (type == PT_UNICODE && storedType == PT_STRING8));
    if (!fits) {
        // A missing property fills its own slot with an error value and leaves the others usable.
        // AnswerProps sees the PT_ERROR type and turns it into a warning for the whole call.
        out->ulPropTag = CHANGE_PROP_TYPE(asked, PT_ERROR);
        out->Value.err = MAPI_E_NOT_FOUND;
        return;
    }
    out->ulPropTag = CHANGE_PROP_TYPE(asked, type);
    switch (type) {
        case PT_UNICODE: {
            // A PT_UNICODE property keeps its value in `text`; the byte types keep theirs in
            // `bytes`, read as UTF-8 when wide text is asked.
            std::wstring text = storedType == PT_UNICODE ? found->text : FromUtf8(found->bytes);
            void* copy = nullptr;
            MAPIAllocateMore(ULONG((text.size() + 1) * sizeof(wchar_t)), block, &copy);
            if (copy) std::wmemcpy(static_cast<wchar_t*>(copy), text.c_str(), text.size() + 1);
            out->Value.lpszW = static_cast<wchar_t*>(copy);
            break;
        }
        case PT_STRING8:
        case PT_BINARY: {
            std::string bytes = storedType == PT_UNICODE ? ToUtf8(found->text) : found->bytes;
            void* copy = nullptr;
            // The extra byte takes the null that ends c_str(). A PT_STRING8 caller needs it; for
            // PT_BINARY it is not counted in cb, so 3 bytes take 4 but report 3.
            MAPIAllocateMore(ULONG(bytes.size() + 1), block, &copy);
            if (copy) std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
            if (type == PT_STRING8)
                out->Value.lpszA = static_cast<char*>(copy);
            else
                out->Value.bin = {ULONG(bytes.size()), static_cast<BYTE*>(copy)};
            break;
        }
        case PT_SYSTIME:
            // FILETIME holds the 64-bit count as two halves: 0x0000000200000005 becomes low 5 and
            // high 2. MessageObject::SetProps joins them again.
            out->Value.ft = {DWORD(uint64_t(found->number)), DWORD(uint64_t(found->number) >> 32)};
            break;
        case PT_I8:
            out->Value.li.QuadPart = found->number;
            break;
        case PT_BOOLEAN:
            out->Value.b = found->number ? 1 : 0;
            break;
        // The remaining types are answered from the low 32 bits of the number.
        default:
            out->Value.l = LONG(found->number);
            break;
    }
}

// Builds one array of values in the order asked, or one for each property when `tags` is null.
// Strings and binaries are chained to the array, so a single MAPIFreeBuffer on *out releases
// everything and no pointer inside it may be freed or kept alone.
HRESULT AnswerProps(const std::vector<Property>& props, LPSPropTagArray tags, ULONG* count,
                    LPSPropValue* out) {
    if (count == nullptr || out == nullptr) return MAPI_E_INVALID_PARAMETER;
    std::vector<ULONG> asked;
    if (tags != nullptr) {
        asked.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    } else {
        for (const Property& p : props) asked.push_back(p.tag);
    }
    void* block = nullptr;
    // An empty list still gets room for one value, so the caller has a real block to free along
    // with a count of 0.
    if (FAILED(MAPIAllocateBuffer(ULONG(std::max<size_t>(1, asked.size()) * sizeof(SPropValue)), &block)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* values = static_cast<SPropValue*>(block);
    bool errors = false;
    for (size_t i = 0; i < asked.size(); ++i) {
        Answer(props, asked[i], block, &values[i]);
        errors = errors || PROP_TYPE(values[i].ulPropTag) == PT_ERROR;
    }
    *count = ULONG(asked.size());
    *out = values;
    // MAPI_W_ERRORS_RETURNED is a success code: FAILED() is false for it, and the caller must look
    // at each value's tag to find what is missing.
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// ---- Tables ------------------------------------------------------------------------------------

class Table final : public com::Object<IMAPITable> {
public:
    // The table is a snapshot. It owns rows read beforehand and does not go back to the store, so
    // later changes show only in a new table. `columns` is the set returned until SetColumns
    // replaces it.
    Table(std::vector<std::vector<Property>> rows, std::vector<ULONG> columns)
        : rows_(std::move(rows)), columns_(std::move(columns)) {}

    HRESULT STDMETHODCALLTYPE SetColumns(LPSPropTagArray tags, ULONG) override {
        if (tags == nullptr) return MAPI_E_INVALID_PARAMETER;
        // Only the choice of columns changes. Each row keeps its full property list, so a column
        // left out now can be asked for later and the cursor stays where it is.
        columns_.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRowCount(ULONG, ULONG* count) override {
        if (count == nullptr) return MAPI_E_INVALID_PARAMETER;
        *count = ULONG(rows_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SeekRow(BOOKMARK origin, LONG rows, LONG* sought) override {
        int64_t from = origin == BOOKMARK_BEGINNING ? 0
                       : origin == BOOKMARK_END     ? int64_t(rows_.size())
                                                    : cursor_;
        // Nothing has been changed yet at this point, so an unknown bookmark leaves the cursor in
        // place.
        if (origin > BOOKMARK_END) return MAPI_E_INVALID_PARAMETER;
        // The sum is made in 64 bits and held within the table, so a seek past either end stops
        // there. With 10 rows and the cursor at 8, seeking 5 forward ends at 10 and reports 2.
        int64_t to = std::clamp<int64_t>(from + rows, 0, int64_t(rows_.size()));
        if (sought) *sought = LONG(to - from);
        cursor_ = size_t(to);
        return S_OK;
    }
    // Sorts by the keys in order; a row without a key's property comes first.
    HRESULT STDMETHODCALLTYPE SortTable(LPSSortOrderSet order, ULONG) override {
        if (order == nullptr) return MAPI_E_INVALID_PARAMETER;
        std::vector<SSortOrder> keys(order->aSort, order->aSort + order->cSorts);
        // The sort is stable, so rows equal on every key keep their present order. Keys are looked
        // up in the whole row and need not be among the columns.
        std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) {
            for (const SSortOrder& key : keys) {
                int c = Compare(Find(a, key.ulPropTag), Find(b, key.ulPropTag));
                // The first key that differs decides. Descending order turns the comparison round,
                // so there a row without the property comes last.
                if (c != 0) return key.ulOrder == TABLE_SORT_DESCEND ? c > 0 : c < 0;
            }
            return false;
        });
        // The old position means nothing in the new order, so reading starts again from the top.
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryRows(LONG count, ULONG, LPSRowSet* out) override {
        if (out == nullptr || count < 0) return MAPI_E_INVALID_PARAMETER;
        // The cursor is at most rows_.size(), so the subtraction cannot wrap. With 10 rows and the
        // cursor at 8, asking for 5 gives 2; at the end the caller gets S_OK with an empty set,
        // which is how a reading loop knows to stop.
        size_t n = std::min(size_t(count), rows_.size() - cursor_);
        LPSRowSet set = nullptr;
        if (FAILED(MAPIAllocateBuffer(ULONG(sizeof(SRowSet) + std::max<size_t>(n, 1) * sizeof(SRow)),
                                      reinterpret_cast<void**>(&set))))
            return MAPI_E_NOT_ENOUGH_MEMORY;
        set->cRows = 0;
        // The tag array lives on the stack with room for 64 tags, so a row carries at most the
        // first 64 columns.
        SizedSPropTagArray(64, tags);
        size_t columns = std::min<size_t>(columns_.size(), 64);
        tags.cValues = ULONG(columns);
        for (size_t i = 0; i < columns; ++i) tags.aulPropTag[i] = columns_[i];
        for (size_t i = 0; i < n; ++i) {
            SRow& row = set->aRow[i];
            row.ulAdrEntryPad = 0;
            // Each row's properties are a block of their own, not chained to the set, so the
            // result must be released with FreeProws: MAPIFreeBuffer on the set alone would leak
            // every row. A column the row lacks arrives as a PT_ERROR value in its slot, which
            // keeps the columns aligned.
            AnswerProps(rows_[cursor_ + i], reinterpret_cast<LPSPropTagArray>(&tags), &row.cValues,
                        &row.lpProps);
            ++set->cRows;
        }
        // The next call continues after these rows, so repeated calls walk the whole table.
        cursor_ += n;
        *out = set;
        return S_OK;
    }

private:
    static const Property* Find(const std::vector<Property>& row, ULONG tag) {
        for (const Property& p : row) {
            if (PROP_ID(p.tag) == PROP_ID(tag)) return &p;
        }
        return nullptr;
    }
    static int Compare(const Property* a, const Property* b) {
        // A missing property sorts below a present one, and two missing ones are equal, which lets
        // the next key decide.
        if (!a || !b) return a ? 1 : b ? -1 : 0;
        // Text is compared by character code, not by language or case: "Zoe" comes before "adam".
        if (PROP_TYPE(a->tag) == PT_UNICODE) return a->text.compare(b->text);
        if (PROP_TYPE(a->tag) == PT_BINARY || PROP_TYPE(a->tag) == PT_STRING8)
            return a->bytes.compare(b->bytes);
        // Compared rather than subtracted, since the difference of two 64-bit numbers could
        // overflow and give the wrong sign.
        return a->number < b->number ? -1 : a->number > b->number ? 1 : 0;
    }

    std::vector<std::vector<Property>> rows_;
    std::vector<ULONG> columns_;
    // Index of the next row to read, from 0 to rows_.size(). SeekRow, SortTable and QueryRows must
    // keep it in that range, because QueryRows subtracts it from the row count unchecked.
    size_t cursor_ = 0;
};

// The objects are made with new (std::nothrow), so a failed allocation arrives here as null and
// leaves as an error code, not as an exception through a COM call.
template <class T>
HRESULT Hand(T* made, LPUNKNOWN* out) {
    if (made == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
    *out = made->Identity();
    return S_OK;
}

// ---- Properties of the objects -----------------------------------------------------------------

// Answers the calls of IMAPIProp that the objects share: their properties are read when asked.
template <class Interface>
class PropObject : public com::Object<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        if (error) *error = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override { return S_OK; }  // every change is kept at once
    // The property list is built anew on each call, so the answer follows the store and not the
    // moment the object was opened. The flags are ignored: whether text comes wide or narrow
    // depends on the type in each tag.
    HRESULT STDMETHODCALLTYPE GetProps(LPSPropTagArray tags, ULONG, ULONG* count,
                                       LPSPropValue* out) override {
        std::vector<Property> props;
        if (!Props(&props)) return MAPI_E_NOT_FOUND;
        return AnswerProps(props, tags, count, out);
    }
    // The answer for stores and folders; MessageObject overrides it to hand out streams.
    HRESULT STDMETHODCALLTYPE OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* out) override {
        if (out) *out = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT STDMETHODCALLTYPE SetProps(ULONG, LPSPropValue, LPSPropProblemArray* problems) override {
        if (problems) *problems = nullptr;
        NotSupported("IMAPIProp::SetProps of a store or a folder");
        return MAPI_E_NO_SUPPORT;
    }
    // Messages get this answer too, since MessageObject overrides SetProps but not this method.
    HRESULT STDMETHODCALLTYPE DeleteProps(LPSPropTagArray, LPSPropProblemArray* problems) override {
        if (problems) *problems = nullptr;
        NotSupported("IMAPIProp::DeleteProps");
        return MAPI_E_NO_SUPPORT;
    }

protected:
    // Fills the full list of properties that GetProps picks from. False means the object could not
    // be read from the store, for instance after its deletion, and becomes MAPI_E_NOT_FOUND.
    virtual bool Props(std::vector<Property>* props) = 0;
};

// Declared ahead because the classes below reach it through OpenEntryId, while its body needs
// those classes complete.
HRESULT OpenById(Kind kind, int64_t id, ULONG* type, LPUNKNOWN* out);

// OpenEntry of every object: any entry id of the handset's stores.
HRESULT OpenEntryId(ULONG size, LPENTRYID id, ULONG* type, LPUNKNOWN* out) {
    if (out == nullptr) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    Kind kind;
    int64_t row;
    // The kind held in the id decides what is opened, not the object that was asked: a folder
    // opens a message of another folder just as well.
    if (!ParseEntryId(size, id, &kind, &row)) return MAPI_E_INVALID_ENTRYID;
    return OpenById(kind, row, type, out);
}

class MessageObject final : public PropObject<IMessage> {
public:
    // Only the id of the kept message is used afterwards. The methods read the store again, so two
    // objects open on the same message see each other's changes.
    explicit MessageObject(mail::Message message) : m_(std::move(message)) {}

    HRESULT STDMETHODCALLTYPE OpenProperty(ULONG tag, LPCIID iid, ULONG, ULONG, LPUNKNOWN* out) override {
        if (out == nullptr) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        // A null interface id is taken as a request for a stream, the only interface given here.
        if (iid != nullptr && !IsEqualIID(*iid, IID_IStream)) return MAPI_E_NO_SUPPORT;
        // The bodies are the first three entries of kStreamOnly by position; reordering that list
        // changes which tags are held to the busy check.
        bool body = tag == kStreamOnly[0] || tag == kStreamOnly[1] || tag == kStreamOnly[2];
        // Asked before the body is read, so a busy message gives the caller a sharing violation
        // and no stream. Other properties skip this check.
        if (body && mail::TakeBusyRead(m_.id)) return kSharingViolation;
        Property p;
        if (!mail::ReadProperty(m_.id, tag, &p)) return MAPI_E_NOT_FOUND;
        // Wide text is streamed as UTF-16 little endian whatever the size of wchar_t on the host:
        // "H" becomes the bytes 48 00. Other types go out as stored.
        std::string bytes = PROP_TYPE(tag) == PT_UNICODE ? ToUtf16LeBytes(p.text) : p.bytes;
        return com::CreateMemoryStream(bytes.data(), bytes.size(), reinterpret_cast<IStream**>(out));
    }
    HRESULT STDMETHODCALLTYPE SetProps(ULONG count, LPSPropValue values,
                                       LPSPropProblemArray* problems) override {
        if (problems) *problems = nullptr;
        if (values == nullptr) return MAPI_E_INVALID_PARAMETER;
        // All values are converted before the store is touched, so an unsupported type further
        // down the array returns an error with none of the earlier ones written.
        std::vector<Property> props;
        for (ULONG i = 0; i < count; ++i) {
            const SPropValue& v = values[i];
            switch (PROP_TYPE(v.ulPropTag)) {
                case PT_UNICODE:
                    // A null string is stored as an empty one; building a std::wstring from null
                    // would be undefined.
                    props.push_back(Text(v.ulPropTag, v.Value.lpszW ? v.Value.lpszW : L""));
                    break;
                case PT_STRING8:
                    props.push_back(Bytes(v.ulPropTag, v.Value.lpszA ? v.Value.lpszA : ""));
                    break;
                case PT_BINARY:
                    // The length comes from cb and not from a terminator, so null bytes inside the
                    // data are kept.
                    props.push_back(Bytes(
                        v.ulPropTag, std::string(reinterpret_cast<char*>(v.Value.bin.lpb), v.Value.bin.cb)));
                    break;
                case PT_SYSTIME:
                    // The high half is widened before the shift, since shifting a 32-bit value by
                    // 32 is undefined. High 2 and low 5 give 0x0000000200000005, the form Answer
                    // splits.
                    props.push_back(Number(v.ulPropTag, int64_t((uint64_t(v.Value.ft.dwHighDateTime) << 32) |
                                                                v.Value.ft.dwLowDateTime)));
                    break;
                case PT_LONG:
                case PT_BOOLEAN:
                case PT_I2:
                    props.push_back(Number(v.ulPropTag, v.Value.l));
                    break;
                case PT_I8:
                    props.push_back(Number(v.ulPropTag, v.Value.li.QuadPart));
                    break;
                default:
                    return MAPI_E_INVALID_PARAMETER;
            }
        }
        // The result covers the whole call: `problems` stays null even on failure, so callers
        // learn nothing about single properties from it.
        return mail::SetProperties(m_.id, props) ? S_OK : MAPI_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE GetRecipientTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        mail::Message now;
        if (!mail::ReadMessage(m_.id, &now, kStreamOnly)) return MAPI_E_NOT_FOUND;
        // A message without recipients is an error code of its own and not an empty table, so
        // callers must be ready for a null table here.
        if (now.recipients.empty()) return MAPI_E_NO_RECIPIENTS;
        std::vector<std::vector<Property>> rows;
        for (const mail::Recipient& r : now.recipients)
            rows.push_back({Number(kTagRecipientType, r.type), Text(PR_DISPLAY_NAME, r.name),
                            Text(kTagEmailAddress, r.address)});
        *table =
            new (std::nothrow) Table(std::move(rows), {kTagRecipientType, PR_DISPLAY_NAME, kTagEmailAddress});
        return *table ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // Reads the present flags, changes the one bit and writes the number back. PR_MESSAGE_FLAGS is
    // stored whole, so writing MSGFLAG_READ alone would wipe the other flags.
    HRESULT STDMETHODCALLTYPE SetReadFlag(ULONG flags) override {
        std::vector<Property> props;
        if (!Props(&props)) return MAPI_E_NOT_FOUND;
        // A message that has no flags yet starts from 0, that is, unread.
        int64_t messageFlags = 0;
        for (const Property& p : props) {
            if (p.tag == PR_MESSAGE_FLAGS) messageFlags = p.number;
        }
        constexpr ULONG kClearReadFlag = 0x00000004;
        // MSGFLAG_READ is bit 0: flags of 8 become 9 when the message is marked read, and 9
        // becomes 8 again when kClearReadFlag is given.
        messageFlags =
            (flags & kClearReadFlag) ? messageFlags & ~int64_t(MSGFLAG_READ) : messageFlags | MSGFLAG_READ;
        return mail::SetProperties(m_.id, {Number(PR_MESSAGE_FLAGS, messageFlags)}) ? S_OK : MAPI_E_NOT_FOUND;
    }

private:
    bool Props(std::vector<Property>* props) override {
        mail::Message now;
        if (!mail::ReadMessage(m_.id, &now, kStreamOnly)) return false;
        *props = std::move(now.props);
        // The entry ids are computed from the row ids on each read and added to the stored
        // properties.
        props->push_back(Bytes(PR_ENTRYID, EntryId(Kind::kMessage, m_.id)));
        // The parent comes from the message just read and not from m_, so it is right even after
        // the message was moved while this object was open.
        props->push_back(Bytes(PR_PARENT_ENTRYID, EntryId(Kind::kFolder, now.folder)));
        return true;
    }

    mail::Message m_;
};

class FolderObject final : public PropObject<IMAPIFolder> {
public:
    // The name and store are kept as they were when the folder was opened; the message counts are
    // read on each request.
    explicit FolderObject(mail::Folder folder) : f_(std::move(folder)) {}

    HRESULT STDMETHODCALLTYPE GetContentsTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        std::vector<int64_t> ids;
        if (!mail::ListMessages(f_.id, &ids)) return MAPI_E_NOT_FOUND;
        std::vector<std::vector<Property>> rows;
        // Each row takes every property of its message except the stream-only ones, so the caller
        // can choose or sort by other columns without another read. The cost grows with the
        // folder, as all its messages are read here.
        for (int64_t id : ids) {
            mail::Message m;
            if (!mail::ReadMessage(id, &m, kStreamOnly)) continue;  // deleted meanwhile
            m.props.push_back(Bytes(PR_ENTRYID, EntryId(Kind::kMessage, id)));
            m.props.push_back(Bytes(PR_PARENT_ENTRYID, EntryId(Kind::kFolder, f_.id)));
            rows.push_back(std::move(m.props));
        }
        *table = new (std::nothrow) Table(std::move(rows), {PR_ENTRYID});
        return *table ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    HRESULT STDMETHODCALLTYPE DeleteMessages(LPENTRYLIST list, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        if (list == nullptr || (list->cValues > 0 && list->lpbin == nullptr)) return MAPI_E_INVALID_PARAMETER;
        bool all = true;
        for (ULONG i = 0; i < list->cValues; ++i) {
            int64_t row;
            // `all` stands last so that an earlier failure does not skip the work: if the second
            // of three entries is bad, the first and third are still deleted. InThisFolder must
            // come first, since it fills `row` and keeps this folder from deleting another's
            // messages.
            all = InThisFolder(list->lpbin[i], &row) && mail::DeleteMessage(row) && all;
        }
        // Partial completion is a success code and is returned even when no entry could be
        // deleted.
        return all ? S_OK : MAPI_W_PARTIAL_COMPLETION;
    }
    HRESULT STDMETHODCALLTYPE CreateMessage(LPCIID, ULONG, IMessage** message) override {
        if (message == nullptr) return MAPI_E_INVALID_PARAMETER;
        *message = nullptr;
        int64_t id = 0;
        mail::Message made;
        // The message is in the store from this moment, before the caller sets a property or calls
        // SaveChanges. It is then read back so that the object starts from what the store holds.
        if (!mail::CreateMessage(f_.id, &id) || !mail::ReadMessage(id, &made, kStreamOnly))
            return MAPI_E_CALL_FAILED;
        *message = new (std::nothrow) MessageObject(std::move(made));
        return *message ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    HRESULT STDMETHODCALLTYPE CopyMessages(LPENTRYLIST list, LPCIID, LPVOID destination, ULONG_PTR,
                                           LPMAPIPROGRESS, ULONG flags) override {
        if (list == nullptr || destination == nullptr || (list->cValues > 0 && list->lpbin == nullptr))
            return MAPI_E_INVALID_PARAMETER;
        int64_t target = 0;
        // The destination arrives as a void pointer and is cast unchecked, so the caller must pass
        // an IMAPIFolder pointer and not another interface of the object.
        if (!FolderIdOf(static_cast<IMAPIFolder*>(destination), &target)) return MAPI_E_INVALID_PARAMETER;
        bool all = true;
        for (ULONG i = 0; i < list->cValues; ++i) {
            int64_t row;
            // The work is done before `all` is consulted, so one failed entry does not stop the
            // rest. As in DeleteMessages, entries from other folders are refused.
            bool here = InThisFolder(list->lpbin[i], &row) &&
                        ((flags & MESSAGE_MOVE) ? mail::MoveMessage(row, target)
                                                : mail::CopyMessage(row, target, nullptr));
            all = all && here;
        }
        return all ? S_OK : MAPI_W_PARTIAL_COMPLETION;
    }
    HRESULT STDMETHODCALLTYPE GetHierarchyTable(ULONG, IMAPITable** table) override {
        // Folders have no subfolders here, so the table is empty but valid. Callers find the
        // folders through the store's entry id properties or GetReceiveFolder.
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = new (std::nothrow) Table({}, {PR_ENTRYID, PR_DISPLAY_NAME});
        return *table ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    HRESULT STDMETHODCALLTYPE OpenEntry(ULONG size, LPENTRYID id, LPCIID, ULONG, ULONG* type,
                                        LPUNKNOWN* out) override {
        return OpenEntryId(size, id, type, out);
    }

private:
    bool Props(std::vector<Property>* props) override {
        std::vector<int64_t> ids;
        if (!mail::ListMessages(f_.id, &ids)) return false;
        int64_t unread = 0;
        for (int64_t id : ids) {
            Property flags;
            // A message whose flags cannot be read counts as unread. With flags 1, 8 and none at
            // all, the content count is 3 and the unread count 2.
            if (!mail::ReadProperty(id, PR_MESSAGE_FLAGS, &flags) || (flags.number & MSGFLAG_READ) == 0)
                ++unread;
        }
        // Every folder hangs from its store's root, as the notifications name its parent.
        *props = {Text(PR_DISPLAY_NAME, f_.name), Bytes(PR_ENTRYID, EntryId(Kind::kFolder, f_.id)),
                  Bytes(PR_PARENT_ENTRYID, EntryId(Kind::kStore, f_.store)),
                  Number(PR_CONTENT_COUNT, int64_t(ids.size())), Number(PR_CONTENT_UNREAD, unread)};
        return true;
    }

    // A message of this folder, by its entry id.
    bool InThisFolder(const SBinary& entry, int64_t* row) const {
        Kind kind;
        mail::Message m;
        // The checks run from cheap to costly: the id's form, its kind, then a read of the message
        // to learn its present folder. `row` may be used only when this returns true.
        return ParseEntryId(entry.cb, entry.lpb, &kind, row) && kind == Kind::kMessage &&
               mail::ReadMessage(*row, &m, kStreamOnly) && m.folder == f_.id;
    }

    // The id of a folder of the handset's stores, by its entry id.
    static bool FolderIdOf(IMAPIFolder* folder, int64_t* id) {
        // The id is asked through the interface and not by casting to FolderObject, so nothing is
        // assumed about the class behind the pointer.
        SizedSPropTagArray(1, tags) = {1, {PR_ENTRYID}};
        ULONG count = 0;
        LPSPropValue value = nullptr;
        if (FAILED(folder->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &value)))
            return false;
        Kind kind;
        // GetProps succeeds with a warning when the property is missing, so the tag must be
        // checked before the binary is read; a PT_ERROR value has no valid `bin`.
        bool ok = count == 1 && value[0].ulPropTag == PR_ENTRYID &&
                  ParseEntryId(value[0].Value.bin.cb, value[0].Value.bin.lpb, &kind, id) &&
                  kind == Kind::kFolder;
        // The entry id's bytes are chained to `value`, so this may come only after ParseEntryId
        // has read them.
        MAPIFreeBuffer(value);
        return ok;
    }

    mail::Folder f_;
};

class StoreObject final : public PropObject<IMsgStore> {
public:
    // Holds only the id; the name, provider and folders are looked up on each request.
    explicit StoreObject(int64_t id) : id_(id) {}

    HRESULT STDMETHODCALLTYPE OpenEntry(ULONG size, LPENTRYID id, LPCIID, ULONG, ULONG* type,
                                        LPUNKNOWN* out) override {
        return OpenEntryId(size, id, type, out);
    }
    HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG size1, LPENTRYID id1, ULONG size2, LPENTRYID id2, ULONG,
                                              ULONG* result) override;
    // Watches one object of this store, or the store itself when the id is null or names a store.
    // Both of those cases pass 0 as the object.
    HRESULT STDMETHODCALLTYPE Advise(ULONG size, LPENTRYID id, ULONG mask, LPMAPIADVISESINK sink,
                                     ULONG* connection) override {
        if (sink == nullptr || connection == nullptr) return MAPI_E_INVALID_PARAMETER;
        int64_t object = 0;
        if (id != nullptr) {
            Kind kind;
            if (!ParseEntryId(size, id, &kind, &object)) return MAPI_E_INVALID_ENTRYID;
            if (kind == Kind::kStore) object = 0;
        }
        *connection = AdviseStore(id_, object, mask, sink);
        // A connection of 0 means that no advise was set up, so 0 is not a number to give to
        // Unadvise.
        return *connection ? S_OK : MAPI_E_CALL_FAILED;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(ULONG connection) override {
        return UnadviseStore(connection) ? S_OK : MAPI_E_NOT_FOUND;
    }
    // The message class is ignored: the inbox receives every class. The entry id and the class
    // string are separate blocks, and the caller frees each with MAPIFreeBuffer.
    HRESULT STDMETHODCALLTYPE GetReceiveFolder(LPCWSTR, ULONG, ULONG* size, LPENTRYID* id,
                                               LPWSTR* explicitClass) override {
        if (size == nullptr || id == nullptr) return MAPI_E_INVALID_PARAMETER;
        *size = 0;
        *id = nullptr;
        if (explicitClass) *explicitClass = nullptr;
        std::vector<mail::Folder> folders;
        if (!mail::ListFolders(id_, &folders)) return MAPI_E_NOT_FOUND;
        auto inbox = std::find_if(folders.begin(), folders.end(),
                                  [](const mail::Folder& f) { return f.role == mail::FolderRole::kInbox; });
        if (inbox == folders.end()) return MAPI_E_NOT_FOUND;
        std::string bytes = EntryId(Kind::kFolder, inbox->id);
        void* copy = nullptr;
        if (FAILED(MAPIAllocateBuffer(ULONG(bytes.size()), &copy))) return MAPI_E_NOT_ENOUGH_MEMORY;
        std::memcpy(copy, bytes.data(), bytes.size());
        if (explicitClass) {
            void* empty = nullptr;
            if (FAILED(MAPIAllocateBuffer(sizeof(wchar_t), &empty))) {
                // The outputs are still null here, so the caller would have no pointer with which
                // to free the first block. They are set only once both allocations have succeeded.
                MAPIFreeBuffer(copy);
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            *static_cast<wchar_t*>(empty) = L'\0';
            *explicitClass = static_cast<wchar_t*>(empty);
        }
        *size = ULONG(bytes.size());
        *id = static_cast<LPENTRYID>(copy);
        return S_OK;
    }

private:
    bool Props(std::vector<Property>* props) override {
        std::vector<mail::Store> stores;
        if (!mail::ListStores(&stores)) return false;
        auto found =
            std::find_if(stores.begin(), stores.end(), [&](const mail::Store& s) { return s.id == id_; });
        if (found == stores.end()) return false;
        // The stored properties go in first and the computed ones after them. Since lookups take
        // the first match, a stored property with the same id would hide the computed one.
        if (!mail::ListStoreProperties(id_, props)) return false;
        props->push_back(Text(PR_DISPLAY_NAME, found->name));
        props->push_back(Bytes(PR_ENTRYID, EntryId(Kind::kStore, id_)));
        props->push_back(Text(PR_CE_PROVIDER, found->provider));
        std::vector<mail::Folder> folders;
        if (!mail::ListFolders(id_, &folders)) return false;
        for (const mail::Folder& f : folders) {
            // 0 means that the role has no property of its own; such a folder adds nothing to the
            // list.
            ULONG tag = 0;
            switch (f.role) {
                case mail::FolderRole::kInbox:
                    tag = PR_CE_IPM_INBOX_ENTRYID;
                    break;
                case mail::FolderRole::kDrafts:
                    tag = PR_CE_IPM_DRAFTS_ENTRYID;
                    break;
                case mail::FolderRole::kSentItems:
                    tag = PR_IPM_SENTMAIL_ENTRYID;
                    break;
                case mail::FolderRole::kOutbox:
                    tag = PR_IPM_OUTBOX_ENTRYID;
                    break;
                case mail::FolderRole::kDeletedItems:
                    tag = PR_IPM_WASTEBASKET_ENTRYID;
                    break;
                default:
                    break;
            }
            if (tag != 0) props->push_back(Bytes(tag, EntryId(Kind::kFolder, f.id)));
        }
        return true;
    }

    int64_t id_;
};

// Compares what the ids decode to and not their bytes. The kind counts as well as the row: folder
// 5 and message 5 are different objects.
HRESULT CompareIds(ULONG size1, LPENTRYID id1, ULONG size2, LPENTRYID id2, ULONG* result) {
    if (result == nullptr) return MAPI_E_INVALID_PARAMETER;
    Kind k1, k2;
    int64_t r1, r2;
    if (!ParseEntryId(size1, id1, &k1, &r1) || !ParseEntryId(size2, id2, &k2, &r2))
        return MAPI_E_INVALID_ENTRYID;
    *result = k1 == k2 && r1 == r2;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StoreObject::CompareEntryIDs(ULONG size1, LPENTRYID id1, ULONG size2, LPENTRYID id2,
                                                       ULONG, ULONG* result) {
    return CompareIds(size1, id1, size2, id2, result);
}

HRESULT OpenById(Kind kind, int64_t id, ULONG* type, LPUNKNOWN* out) {
    switch (kind) {
        case Kind::kStore:
            if (type) *type = MAPI_STORE;
            // The store is not looked up here, unlike folders and messages. An id whose store is
            // gone still yields an object, and its GetProps then answers MAPI_E_NOT_FOUND.
            return Hand(new (std::nothrow) StoreObject(id), out);
        case Kind::kFolder: {
            mail::Folder folder;
            if (!mail::FindFolder(id, &folder)) return MAPI_E_NOT_FOUND;
            // The type is written only after the lookup has succeeded, so it stays untouched when
            // the entry is gone.
            if (type) *type = MAPI_FOLDER;
            return Hand(new (std::nothrow) FolderObject(std::move(folder)), out);
        }
        case Kind::kMessage: {
            mail::Message message;
            if (!mail::ReadMessage(id, &message, kStreamOnly)) return MAPI_E_NOT_FOUND;
            if (type) *type = MAPI_MESSAGE;
            return Hand(new (std::nothrow) MessageObject(std::move(message)), out);
        }
    }
    // Reached only if `kind` holds none of the three values above.
    return MAPI_E_INVALID_ENTRYID;
}

// ---- Sessions ----------------------------------------------------------------------------------

class Session final : public com::Object<IMAPISession> {
public:
    HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        if (error) *error = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT STDMETHODCALLTYPE GetMsgStoresTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        std::vector<mail::Store> stores;
        if (!mail::ListStores(&stores)) return MAPI_E_CALL_FAILED;
        std::vector<std::vector<Property>> rows;
        // The PR_ENTRYID of a row is what the caller passes to OpenMsgStore.
        for (const mail::Store& s : stores)
            rows.push_back({Text(PR_DISPLAY_NAME, s.name), Bytes(PR_ENTRYID, EntryId(Kind::kStore, s.id)),
                            Text(PR_CE_PROVIDER, s.provider)});
        *table = new (std::nothrow) Table(std::move(rows), {PR_DISPLAY_NAME, PR_ENTRYID, PR_CE_PROVIDER});
        return *table ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    HRESULT STDMETHODCALLTYPE OpenMsgStore(ULONG_PTR, ULONG size, LPENTRYID id, LPCIID, ULONG,
                                           IMsgStore** store) override {
        if (store == nullptr) return MAPI_E_INVALID_PARAMETER;
        *store = nullptr;
        Kind kind;
        int64_t row;
        // Folder and message ids are refused, because the caller receives an IMsgStore pointer and
        // not the IUnknown that OpenEntry gives for any kind.
        if (!ParseEntryId(size, id, &kind, &row) || kind != Kind::kStore) return MAPI_E_INVALID_ENTRYID;
        std::vector<mail::Store> stores;
        if (!mail::ListStores(&stores)) return MAPI_E_CALL_FAILED;
        // The id may be well formed and still name a store that has been removed, so it is checked
        // against the present list.
        if (std::none_of(stores.begin(), stores.end(), [&](const mail::Store& s) { return s.id == row; }))
            return MAPI_E_NOT_FOUND;
        *store = new (std::nothrow) StoreObject(row);
        return *store ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    HRESULT STDMETHODCALLTYPE OpenEntry(ULONG size, LPENTRYID id, LPCIID, ULONG, ULONG* type,
                                        LPUNKNOWN* out) override {
        return OpenEntryId(size, id, type, out);
    }
    HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG size1, LPENTRYID id1, ULONG size2, LPENTRYID id2, ULONG,
                                              ULONG* result) override {
        return CompareIds(size1, id1, size2, id2, result);
    }
    // The session has no data members, so there is nothing to close.
    HRESULT STDMETHODCALLTYPE Logoff(ULONG_PTR, ULONG, ULONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Advise(ULONG size, LPENTRYID id, ULONG mask, LPMAPIADVISESINK sink,
                                     ULONG* connection) override {
        if (sink == nullptr || connection == nullptr) return MAPI_E_INVALID_PARAMETER;
        // A session is not tied to one store, so a store's id moves from `object` to `store`.
        // Store 3 passes (3, 0), folder 7 passes (0, 7) and a null id passes (0, 0).
        int64_t store = 0, object = 0;
        if (id != nullptr) {
            Kind kind;
            if (!ParseEntryId(size, id, &kind, &object)) return MAPI_E_INVALID_ENTRYID;
            if (kind == Kind::kStore) {
                store = object;
                object = 0;
            }
        }
        *connection = AdviseStore(store, object, mask, sink);
        return *connection ? S_OK : MAPI_E_CALL_FAILED;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(ULONG connection) override {
        return UnadviseStore(connection) ? S_OK : MAPI_E_NOT_FOUND;
    }
};

}  // namespace

}  // namespace hs::mapi

// No set-up is needed before the other calls, and calls to this and MAPIUninitialize are not
// counted.
extern "C" HRESULT MAPIInitialize(LPVOID) {
    return S_OK;
}

extern "C" void MAPIUninitialize() {}

// The profile name, password and flags are ignored, and each call makes a new session.
extern "C" HRESULT MAPILogonEx(ULONG_PTR, LPWSTR, LPWSTR, ULONG, LPMAPISESSION* session) {
    if (session == nullptr) return MAPI_E_INVALID_PARAMETER;
    *session = new (std::nothrow) hs::mapi::Session;
    return *session ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}
