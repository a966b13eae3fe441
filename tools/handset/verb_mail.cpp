// The phone's message stores and mail:
//   handset store add|remove NAME [--provider P]     handset store rename OLD NEW
//   handset store folder add STORE NAME              (prints the folder's id)
//   handset store prop STORE TAG VALUE               (TAG in hex; VALUE as the tag's type reads it)
//   handset mail deliver STORE FILE.eml... [--body mime|plain|html] [--busy N]
//                                                    (into the store's Inbox; prints ids; N body reads
//                                                    of each message answer "busy")
//   handset msg read|unread|delete ID                handset msg list [STORE]
//   handset msg move|copy ID FOLDER                  (FOLDER: a folder id or STORE/NAME; copy prints the id)
//   handset sms deliver FROM TEXT [--name N] [--sim SLOT]   (into the SMS store's Inbox)
//   handset mms deliver FROM SUBJECT [--name N]             (into the MMS store's Inbox)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "eml_reader.h"
#include "handset/clock.h"
#include "handset/host/mail_store.h"
#include "handset/host/sim.h"
#include "handset/host/text.h"
#include "handset/mapi.h"
#include "verbs.h"

namespace handset_tool {

namespace {

using hs::mail::Property;

// The low 16 bits of a tag are its MAPI type: 001F is wide text, 001E an 8-bit string, 0003 a
// 32-bit number, 0040 a file time and 0102 binary. The type decides which helper below fits a tag:
// Text for 001F, Number for 0003 and 0040, Bytes for 001E and 0102.
constexpr ULONG kTagSubject = 0x0037001F;
constexpr ULONG kTagSenderName = 0x0C1A001F;
constexpr ULONG kTagSenderAddress = 0x0C1F001F;
constexpr ULONG kTagLastModification = 0x30080040;
constexpr ULONG kTagContentLength = 0x00090003;
constexpr ULONG kTagMessageClass = 0x001A001F;
constexpr ULONG kTagMsgStatus = 0x0E170003;
constexpr ULONG kTagMimeSource = 0x81030102;
constexpr ULONG kTagBody = 0x1000001E;
constexpr ULONG kTagBodyHtml = 0x1013001E;
// Each status bit names the body property a message carries, and FromEml sets just one of them.
// The top bit of kStatusHtml stays a positive number because the value is unsigned until Number
// widens it to 64 bits.
constexpr ULONG kStatusMime = 0x08000000;
constexpr ULONG kStatusBody = 0x10000000;
constexpr ULONG kStatusHtml = 0x80000000;

Property Text(ULONG tag, const std::string& utf8) {
    return hs::mail::TextProperty(tag, hs::FromUtf8(utf8));
}

Property Number(ULONG tag, int64_t n) {
    return hs::mail::NumberProperty(tag, n);
}

// The bytes go in without the UTF-8 conversion that Text makes, so a body keeps whatever character
// set it came in.
Property Bytes(ULONG tag, std::string bytes) {
    return hs::mail::BytesProperty(tag, std::move(bytes));
}

// Finds the folder by its role, so its name does not matter; the first match wins. On failure
// *folder is left as it was.
bool Inbox(const hs::mail::Store& store, int64_t* folder, std::string* error) {
    std::vector<hs::mail::Folder> folders;
    if (!hs::mail::ListFolders(store.id, &folders, error)) return false;
    for (const auto& f : folders) {
        if (f.role == hs::mail::FolderRole::kInbox) {
            *folder = f.id;
            return true;
        }
    }
    *error = "the store has no Inbox";
    return false;
}

// The message of an .eml file with the body in the form asked for (the other forms when the
// message lacks it: the MIME source always exists).
bool FromEml(const std::string& path, const std::string& form, hs::mail::Message* out, std::string* error,
             int64_t deliveredAt = 0) {
    // Binary mode keeps the line ends as they are in the file: these bytes may be stored whole as
    // the MIME source, and their count becomes the content length.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EmlMessage eml;
    if (!ReadEml(bytes, &eml)) {
        *error = path + " is not a message";
        return false;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Zero means "now". Times are FILETIME ticks of 100 ns, so messages an hour apart differ by
    // 36,000,000,000.
    int64_t ticks =
        deliveredAt ? deliveredAt : int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    hs::mail::Message m;
    // Flags of 0 make the message unread. The content length is the size of the whole file, even
    // when only its plain or HTML part is stored below.
    m.props = {Text(kTagSubject, eml.subject),      Number(PR_MESSAGE_DELIVERY_TIME, ticks),
               Number(kTagLastModification, ticks), Text(kTagMessageClass, "IPM.Note"),
               Number(PR_MESSAGE_FLAGS, 0),         Number(kTagContentLength, int64_t(bytes.size()))};
    // Only the first From address counts, and it stands in for a missing name. Without a From
    // header the message gets neither sender property.
    if (!eml.from.empty()) {
        m.props.push_back(
            Text(kTagSenderName, eml.from[0].name.empty() ? eml.from[0].address : eml.from[0].name));
        m.props.push_back(Text(kTagSenderAddress, eml.from[0].address));
    }
    // The body property and the status bit are chosen together and must agree. A missing form
    // falls back to the MIME source and not to the other text form: "html" on a message with only
    // a plain part stores the whole source with kStatusMime.
    ULONG status = 0;
    if (form == "plain" && !eml.plain.empty()) {
        m.props.push_back(Bytes(kTagBody, eml.plain));
        status = kStatusBody;
    } else if (form == "html" && !eml.html.empty()) {
        m.props.push_back(Bytes(kTagBodyHtml, eml.html));
        status = kStatusHtml;
    } else {
        m.props.push_back(Bytes(kTagMimeSource, bytes));
        status = kStatusMime;
    }
    m.props.push_back(Number(kTagMsgStatus, status));
    // Recipients keep the order of the headers, To before Cc, and an address without a name is
    // shown as the address.
    for (const auto& a : eml.to)
        m.recipients.push_back(
            {MAPI_TO, hs::FromUtf8(a.name.empty() ? a.address : a.name), hs::FromUtf8(a.address)});
    for (const auto& a : eml.cc)
        m.recipients.push_back(
            {MAPI_CC, hs::FromUtf8(a.name.empty() ? a.address : a.name), hs::FromUtf8(a.address)});
    *out = std::move(m);
    return true;
}

// RunMail has checked that args[0] is "deliver" and that args[1], the store, exists. Options and
// files may be mixed in any order after them; the last --body or --busy counts, and it holds for
// every file.
int Deliver(const Args& args) {
    std::string form = "mime";
    std::vector<std::string> files;
    int busy = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--busy" && i + 1 < args.size()) {
            if (!ParseInteger(args[++i], 0, 1000, &busy))
                return UsageError("mail", "--busy takes 0 to 1000 reads");
        } else if (args[i] == "--body" && i + 1 < args.size()) {
            form = args[++i];
            if (form != "mime" && form != "plain" && form != "html")
                return UsageError("mail", "--body is mime, plain or html");
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty())
        return UsageError("mail", "expected deliver STORE FILE.eml... [--body mime|plain|html]");
    std::string error;
    hs::mail::Store store;
    int64_t inbox = 0;
    // The store and its Inbox are looked up once, before any file is read, so a wrong store name
    // delivers nothing.
    if (!hs::mail::FindStore(hs::FromUtf8(args[1]), &store, &error) || !Inbox(store, &inbox, &error))
        return Failure("mail", error);
    // Files are delivered one by one and the first failure ends the run. If the third file cannot
    // be read, the first two stay in the Inbox and their ids have been printed.
    for (const std::string& path : files) {
        hs::mail::Message m;
        if (!FromEml(path, form, &m, &error)) return Failure("mail", error);
        if (busy > 0) m.props.push_back(Number(hs::mail::kBusyReadsTag, busy));
        int64_t id = 0;
        if (!hs::mail::DeliverMessage(inbox, m, &id, &error)) return Failure("mail", error);
        std::printf("%lld\n", static_cast<long long>(id));
    }
    return 0;
}

// A text or multimedia message from FROM into the Inbox of `store`, now.
int DeliverShort(const char* verb, const wchar_t* store, const Args& args, bool mms) {
    // The count is checked first, since args[1] and args[2] are read without another test.
    if (args.size() < 3 || args[0] != "deliver")
        return UsageError(verb, mms ? "expected deliver FROM SUBJECT [--name N]"
                                    : "expected deliver FROM TEXT [--name N] [--sim SLOT]");
    ShortMessage message;
    message.mms = mms;
    message.from = args[1];
    // The sender's address doubles as the name until --name replaces it.
    message.name = args[1];
    message.text = args[2];
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--name" && i + 1 < args.size()) {
            message.name = args[++i];
        } else if (!mms && args[i] == "--sim" && i + 1 < args.size()) {
            // Slots start at 1 because a slot of 0 means "not on the SIM" to DeliverShortMessage.
            // For MMS the option falls through to the usage error.
            if (!ParseInteger(args[++i], 1, 255, &message.simSlot))
                return UsageError(verb, "--sim takes a slot, 1 to 255");
        } else {
            return UsageError(verb, "unexpected argument \"" + args[i] + "\"");
        }
    }
    std::string error;
    int64_t id = 0;
    if (!DeliverShortMessage(store, message, &id, &error)) return Failure(verb, error);
    std::printf("%lld\n", static_cast<long long>(id));
    return 0;
}

}  // namespace

// Fills in the properties that the two kinds share, then those of the one kind, writes the SIM
// slot if there is one, and delivers last.
bool DeliverShortMessage(const wchar_t* store, const ShortMessage& message, int64_t* id, std::string* error) {
    hs::mail::Store found;
    int64_t inbox = 0;
    if (!hs::mail::FindStore(store, &found, error) || !Inbox(found, &inbox, error)) return false;
    // A time of 0 stands for the current time; a caller that wants an older message sets ticks
    // itself.
    int64_t ticks = message.ticks;
    if (ticks == 0) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ticks = int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    }
    hs::mail::Message m;
    // The whole text is stored as the subject, with no body property, so `msg list` shows a text
    // message in full.
    m.props = {Text(kTagSubject, message.text), Text(kTagSenderName, message.name),
               Number(PR_MESSAGE_DELIVERY_TIME, ticks), Number(kTagLastModification, ticks),
               Number(PR_MESSAGE_FLAGS, message.read ? MSGFLAG_READ : 0)};
    // The two kinds keep the sender's address under different tags: an MMS has no
    // kTagSenderAddress.
    if (message.mms) {
        m.props.push_back(Text(kTagMessageClass, "IPM.MMS"));
        m.props.push_back(Text(0x800B001F, message.from));
    } else {
        // A message on the SIM differs in its class and also carries its slot number.
        m.props.push_back(Text(kTagMessageClass, message.simSlot ? "IPM.SMStext.SIM" : "IPM.SMStext"));
        m.props.push_back(Text(kTagSenderAddress, message.from));
        if (message.simSlot) m.props.push_back(Number(0x825C0003, message.simSlot));
    }
    // The SIM keeps its own copy in the slot.
    if (message.simSlot &&
        !hs::sim::WriteSlot(message.simSlot, hs::FromUtf8(message.from), hs::FromUtf8(message.text), error))
        return false;
    // A failed slot write has already returned, so the store does not get a message whose SIM copy
    // could not be made.
    return hs::mail::DeliverMessage(inbox, m, id, error);
}

// The steps are chained with &&, so the first that fails ends the delivery and its text is what
// *error holds. A deliveredAt of 0 means now, as in FromEml. The new message's id is not reported.
bool DeliverEml(const std::wstring& storeName, const std::string& path, const std::string& form,
                int64_t deliveredAt, std::string* error) {
    hs::mail::Store store;
    int64_t inbox = 0;
    hs::mail::Message m;
    return hs::mail::FindStore(storeName, &store, error) && Inbox(store, &inbox, error) &&
           FromEml(path, form, &m, error, deliveredAt) && hs::mail::DeliverMessage(inbox, m, nullptr, error);
}

// The store is looked up by this fixed name; RunInit adds it, and the MMS one, to a new handset.
int RunSms(const Args& args) {
    return DeliverShort("sms", L"SMS", args, false);
}

int RunMms(const Args& args) {
    return DeliverShort("mms", L"MMS", args, true);
}

// Each form is recognised by its argument count together with its keywords, and whatever matches
// none ends at the usage error on the last line.
int RunStore(const Args& args) {
    std::string error;
    if (args.size() >= 2 && (args[0] == "add" || args[0] == "remove")) {
        // Stays empty when no provider is given. Only "add" takes --provider: "remove NAME
        // --provider P" has four arguments, fails both tests and is a usage error.
        std::wstring provider;
        if (args.size() == 4 && args[2] == "--provider" && args[0] == "add")
            provider = hs::FromUtf8(args[3]);
        else if (args.size() != 2)
            return UsageError("store", "expected add|remove NAME [--provider P]");
        bool ok = args[0] == "add" ? hs::mail::AddStore(hs::FromUtf8(args[1]), provider, nullptr, &error)
                                   : hs::mail::RemoveStore(hs::FromUtf8(args[1]), &error);
        return ok ? 0 : Failure("store", error);
    }
    if (args.size() == 3 && args[0] == "rename")
        return hs::mail::RenameStore(hs::FromUtf8(args[1]), hs::FromUtf8(args[2]), &error)
                   ? 0
                   : Failure("store", error);
    if (args.size() == 4 && args[0] == "folder" && args[1] == "add") {
        hs::mail::Store store;
        int64_t id = 0;
        if (!hs::mail::FindStore(hs::FromUtf8(args[2]), &store, &error) ||
            !hs::mail::AddFolder(store.id, hs::FromUtf8(args[3]), &id, &error))
            return Failure("store", error);
        // The printed id can be given as FOLDER to `msg move` and `msg copy`.
        std::printf("%lld\n", static_cast<long long>(id));
        return 0;
    }
    if (args.size() == 4 && args[0] == "prop") {
        hs::mail::Store store;
        if (!hs::mail::FindStore(hs::FromUtf8(args[1]), &store, &error)) return Failure("store", error);
        char* end = nullptr;
        unsigned long tag = std::strtoul(args[2].c_str(), &end, 16);
        // Refuses a text with no hex digits, one with characters left over, and a value wider than
        // 32 bits, which a 64-bit long could hold. PT_ERROR is refused as it marks an error, not a
        // value that can be set.
        if (end == args[2].c_str() || *end != '\0' || tag > 0xFFFFFFFFul || PROP_TYPE(tag) == PT_ERROR)
            return UsageError("store", "TAG is a property tag in hexadecimal, such as 8119001F");
        Property p;
        p.tag = ULONG(tag);
        // The tag's type picks the field that is filled. For 8119001F the low half is 001F,
        // PT_UNICODE, so VALUE becomes text.
        switch (PROP_TYPE(p.tag)) {
            case PT_UNICODE:
                p.text = hs::FromUtf8(args[3]);
                break;
            case PT_STRING8:
            case PT_BINARY:
                // Binary takes the argument's own bytes; hex digits are not decoded.
                p.bytes = args[3];
                break;
            // Every remaining type is read as a number through an int, so a value beyond
            // 2147483647 either way is refused, for 64-bit types too.
            default: {
                int value = 0;
                if (!ParseInteger(args[3], -0x7FFFFFFF, 0x7FFFFFFF, &value))
                    return UsageError("store", "VALUE of a number property is a whole number");
                p.number = value;
            }
        }
        return hs::mail::SetStoreProperty(store.id, p, &error) ? 0 : Failure("store", error);
    }
    return UsageError("store", "expected add, remove, rename, folder add or prop");
}

int RunMail(const Args& args) {
    if (args.size() >= 2 && args[0] == "deliver") return Deliver(args);
    return UsageError("mail", "expected deliver STORE FILE.eml... [--body mime|plain|html]");
}

namespace {

// A folder by its id, or by "STORE/NAME".
bool FolderOf(const std::string& text, int64_t* folder, std::string* error) {
    // A number is tried first and taken as an id without looking it up. A folder whose name is
    // "12" is therefore reached only as STORE/12.
    int id = 0;
    if (ParseInteger(text, 1, 0x7FFFFFFF, &id)) {
        *folder = id;
        return true;
    }
    // The first slash splits the text, so "Work/A/B" is the folder "A/B" of the store "Work".
    size_t slash = text.find('/');
    hs::mail::Store store;
    if (slash == std::string::npos ||
        !hs::mail::FindStore(hs::FromUtf8(text.substr(0, slash)), &store, error)) {
        // Without a slash FindStore was never called and *error is still empty, provided the
        // caller passed it empty as RunMsg does. An error from FindStore is kept.
        if (error->empty()) *error = "FOLDER is a folder id or STORE/NAME";
        return false;
    }
    std::vector<hs::mail::Folder> folders;
    if (!hs::mail::ListFolders(store.id, &folders, error)) return false;
    for (const auto& f : folders) {
        // The names are compared exactly, case included.
        if (hs::ToUtf8(f.name) == text.substr(slash + 1)) {
            *folder = f.id;
            return true;
        }
    }
    *error = "the store has no folder \"" + text.substr(slash + 1) + "\"";
    return false;
}

}  // namespace

int RunMsg(const Args& args) {
    std::string error;
    if (args.size() == 3 && (args[0] == "move" || args[0] == "copy")) {
        // ParseInteger fills an int, so ids above 0x7FFFFFFF are refused here although the store's
        // ids have 64 bits.
        int id = 0;
        int64_t folder = 0;
        if (!ParseInteger(args[1], 1, 0x7FFFFFFF, &id)) return UsageError("msg", "ID is a whole number");
        if (!FolderOf(args[2], &folder, &error)) return Failure("msg", error);
        if (args[0] == "move") return hs::mail::MoveMessage(id, folder, &error) ? 0 : Failure("msg", error);
        // A copy is a new message with its own id, which is printed; a move prints nothing.
        int64_t copy = 0;
        if (!hs::mail::CopyMessage(id, folder, &copy, &error)) return Failure("msg", error);
        std::printf("%lld\n", static_cast<long long>(copy));
        return 0;
    }
    if (args.size() == 2 && (args[0] == "read" || args[0] == "unread" || args[0] == "delete")) {
        int id = 0;
        if (!ParseInteger(args[1], 1, 0x7FFFFFFF, &id)) return UsageError("msg", "ID is a whole number");
        if (args[0] == "delete") return hs::mail::DeleteMessage(id, &error) ? 0 : Failure("msg", error);
        // The flags are read first so that only the read bit changes: flags of 4 become 5 on
        // "read" and go back to 4 on "unread".
        Property flags;
        hs::mail::ReadProperty(id, PR_MESSAGE_FLAGS, &flags);
        // The mask is widened before it is inverted; the complement of an unsigned 32-bit flag
        // would clear the upper half of the number.
        int64_t value =
            args[0] == "read" ? (flags.number | MSGFLAG_READ) : (flags.number & ~int64_t(MSGFLAG_READ));
        return hs::mail::SetProperties(id, {Number(PR_MESSAGE_FLAGS, value)}, &error) ? 0
                                                                                      : Failure("msg", error);
    }
    if (!args.empty() && args[0] == "list" && args.size() <= 2) {
        std::vector<hs::mail::Store> stores;
        if (!hs::mail::ListStores(&stores, &error)) return Failure("msg", error);
        // With no store named there is nothing to miss, so a handset without stores lists nothing
        // and succeeds. A named store counts as found even when it holds no messages.
        bool found = args.size() == 1;
        for (const auto& s : stores) {
            if (args.size() == 2 && hs::ToUtf8(s.name) != args[1]) continue;
            found = true;
            std::vector<hs::mail::Folder> folders;
            if (!hs::mail::ListFolders(s.id, &folders, &error)) return Failure("msg", error);
            for (const auto& f : folders) {
                std::vector<int64_t> ids;
                if (!hs::mail::ListMessages(f.id, &ids, &error)) return Failure("msg", error);
                for (int64_t id : ids) {
                    Property subject, flags;
                    hs::mail::ReadProperty(id, kTagSubject, &subject);
                    hs::mail::ReadProperty(id, PR_MESSAGE_FLAGS, &flags);
                    // The subject comes last because it may contain spaces.
                    std::printf("%lld %s %s %s %s\n", static_cast<long long>(id), hs::ToUtf8(s.name).c_str(),
                                hs::ToUtf8(f.name).c_str(), (flags.number & MSGFLAG_READ) ? "read" : "unread",
                                hs::ToUtf8(subject.text).c_str());
                }
            }
        }
        // args[1] is read only when found is false, which can happen only when a store was named.
        return found ? 0 : Failure("msg", "no message store is named \"" + args[1] + "\"");
    }
    return UsageError("msg", "expected read|unread|delete ID, move|copy ID FOLDER or list [STORE]");
}

}  // namespace handset_tool
