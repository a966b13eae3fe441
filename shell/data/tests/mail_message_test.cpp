// A mail message read from a store: header fields, recipients and the body preview of each body
// form. The store is a small fake of the MAPI calls the record makes.
#include "data/mail_message.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/pie_helper.h"
#include "frame/thread_join.h"
#include "handset/host/com.h"
#include "handset/host/root.h"

HS_COM_INTERFACE(IMAPIProp, IID_IMAPIProp, IUnknown);
HS_COM_INTERFACE(IMessage, IID_IMessage, IMAPIProp);
HS_COM_INTERFACE(IMsgStore, IID_IMsgStore, IMAPIProp);
HS_COM_INTERFACE(IMAPITable, IID_IMAPITable, IUnknown);

namespace {

// The answers a fake MAPI object gives to what the record asks for.
template <class Interface>
class FakeProp : public hs::com::Object<Interface> {
public:
    // Every call starts out as E_NOTIMPL, and the fakes below override just what they answer. If
    // the record begins to use another call, it gets a failure here instead of an invented
    // success.
    HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, LPMAPIERROR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProps(LPSPropTagArray, ULONG, ULONG*, LPSPropValue*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetProps(ULONG, LPSPropValue, LPSPropProblemArray*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteProps(LPSPropTagArray, LPSPropProblemArray*) override {
        return E_NOTIMPL;
    }
};

// One row of the recipient table. The name is a bare pointer that is handed on as it is, so it has
// to outlive the message; the tests use literals.
struct Recipient {
    ULONG type;
    const wchar_t* name;  // null: the row has no display name
};

// Gives out one row per QueryRows call, whatever number is asked for, and then an empty set as the
// end mark. A reader therefore has to loop until cRows is 0.
class FakeTable final : public hs::com::Object<IMAPITable> {
public:
    FakeTable(std::vector<Recipient> rows, bool failRows) : rows_(std::move(rows)), fail_(failRows) {}
    HRESULT STDMETHODCALLTYPE SetColumns(LPSPropTagArray, ULONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetRowCount(ULONG, ULONG* count) override {
        *count = ULONG(rows_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SeekRow(BOOKMARK, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SortTable(LPSSortOrderSet, ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryRows(LONG, ULONG, LPSRowSet* out) override {
        // The first row is still served and the failure comes with the second call, so the reader
        // is already partway through. With no recipients next_ stays 0 and nothing fails.
        if (fail_ && next_ > 0) return E_FAIL;
        LPSRowSet set = nullptr;
        // The set and the properties of its row are separate MAPI buffers, the layout that
        // FreeProws releases. SRowSet has room for one row, which is enough because cRows is never
        // above 1.
        MAPIAllocateBuffer(sizeof(SRowSet), reinterpret_cast<void**>(&set));
        set->cRows = 0;
        if (next_ < rows_.size()) {
            const Recipient& r = rows_[next_++];
            LPSPropValue props = nullptr;
            MAPIAllocateBuffer(2 * sizeof(SPropValue), reinterpret_cast<void**>(&props));
            props[0].ulPropTag = 0x0C150003;
            props[0].Value.ul = r.type;
            // A missing column is reported the MAPI way, by the type PT_ERROR in the tag. The
            // reader has to check the tag before it uses the string pointer, which is null in that
            // case.
            props[1].ulPropTag = r.name ? 0x3001001F : PROP_TAG(PT_ERROR, 0x3001);
            props[1].Value.lpszW = const_cast<wchar_t*>(r.name);
            set->cRows = 1;
            set->aRow[0].cValues = 2;
            set->aRow[0].lpProps = props;
        }
        *out = set;
        return S_OK;
    }

private:
    std::vector<Recipient> rows_;
    bool fail_;
    size_t next_ = 0;
};

// A message whose answers are set through public members, so a test can alter or erase a property
// between two fetches. Properties, body streams and recipients each have their own way to fail.
class FakeMessage final : public FakeProp<IMessage> {
public:
    std::map<ULONG, SPropValue> props;        // by tag; PT_ERROR tags answer as errors
    std::map<ULONG, std::string> streams;     // by tag
    std::map<ULONG, HRESULT> streamFailures;  // by tag
    std::vector<Recipient> recipients;
    HRESULT recipientTable = S_OK;  // MAPI_E_NO_RECIPIENTS or a failure
    bool failRows = false;
    // Shows whether a getter was served from the record's own fields or went back to the message.
    int getPropsCalls = 0;

    // Only the pointer is stored, so `text` has to outlive the message. The tag inside the value
    // stays unset here; GetProps fills it in.
    void Text(ULONG tag, const wchar_t* text) { props[tag].Value.lpszW = const_cast<wchar_t*>(text); }
    void Number(ULONG tag, ULONG value) { props[tag].Value.ul = value; }
    // The high half is the same for each time, so comparing the low half is enough in the tests.
    void Time(ULONG tag, DWORD low) { props[tag].Value.ft = FILETIME{low, 0x01D00000}; }

    // Answers in the order of the requested tags, one value per tag, in a single buffer that the
    // caller frees.
    HRESULT STDMETHODCALLTYPE GetProps(LPSPropTagArray tags, ULONG, ULONG* count,
                                       LPSPropValue* out) override {
        ++getPropsCalls;
        LPSPropValue values = nullptr;
        MAPIAllocateBuffer(ULONG(tags->cValues * sizeof(SPropValue)), reinterpret_cast<void**>(&values));
        bool errors = false;
        for (ULONG i = 0; i < tags->cValues; ++i) {
            auto found = props.find(tags->aulPropTag[i]);
            if (found == props.end()) {
                // The property id stays and only the type changes to PT_ERROR, so the caller can
                // still tell which property is missing.
                values[i].ulPropTag = CHANGE_PROP_TYPE(tags->aulPropTag[i], PT_ERROR);
                values[i].Value.err = MAPI_E_NOT_FOUND;
                errors = true;
            } else {
                values[i] = found->second;
                values[i].ulPropTag = tags->aulPropTag[i];
            }
        }
        *count = tags->cValues;
        *out = values;
        // MAPI_W_ERRORS_RETURNED is a success code and passes SUCCEEDED. The caller learns what is
        // missing only from the tag of each value.
        return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenProperty(ULONG tag, LPCIID, ULONG, ULONG, LPUNKNOWN* out) override {
        // A planned failure wins over a stream of the same tag, so Preview can store a body and
        // still see the error.
        if (streamFailures.count(tag)) return streamFailures[tag];
        auto found = streams.find(tag);
        if (found == streams.end()) return MAPI_E_NOT_FOUND;
        return hs::com::CreateMemoryStream(found->second.data(), found->second.size(),
                                           reinterpret_cast<IStream**>(out));
    }
    HRESULT STDMETHODCALLTYPE GetRecipientTable(ULONG, IMAPITable** table) override {
        // Both MAPI_E_NO_RECIPIENTS and real errors leave here without a table. Otherwise each
        // call gets a new table with its own copy of the rows, so a second fetch starts again at
        // the first recipient.
        if (FAILED(recipientTable)) return recipientTable;
        *table = new FakeTable(recipients, failRows);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetReadFlag(ULONG) override { return E_NOTIMPL; }
};

class FakeStore final : public FakeProp<IMsgStore> {
public:
    // The message is held without a reference, so it has to outlive the store.
    explicit FakeStore(FakeMessage* message) : message_(message) {}
    HRESULT STDMETHODCALLTYPE OpenEntry(ULONG cb, LPENTRYID id, LPCIID, ULONG, ULONG*,
                                        LPUNKNOWN* out) override {
        // Only the four bytes "MSG1" open the message. Any other id is answered as not found,
        // which one test below relies on.
        if (cb != 4 || std::memcmp(id, "MSG1", 4) != 0) return MAPI_E_NOT_FOUND;
        // The caller releases what it opened; this reference balances that, and the fixture keeps
        // its own.
        message_->AddRef();
        *out = static_cast<IMessage*>(message_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Advise(ULONG, LPENTRYID, ULONG, LPMAPIADVISESINK, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReceiveFolder(LPCWSTR, ULONG, ULONG*, LPENTRYID*, LPWSTR*) override {
        return E_NOTIMPL;
    }

private:
    FakeMessage* message_;
};

// A message with every header field, read on the phone, one To recipient; `status` names its bodies.
class Mail : public testing::Test {
protected:
    void SetUp() override {
        message_ = new FakeMessage;
        store_ = new FakeStore(message_);
        // The binary value carries its length, 4, and points at the literal without its NUL. The
        // same bytes open the message in FakeStore.
        message_->props[0x0FFF0102].Value.bin = {4, reinterpret_cast<LPBYTE>(const_cast<char*>("MSG1"))};
        message_->Text(0x0C1A001F, L"Ann Sender");
        message_->Text(0x0C1F001F, L"ann@example.org");
        message_->Text(0x0037001F, L"Lunch");
        message_->Time(0x0E060040, 1234);
        message_->Time(0x30080040, 5678);
        message_->Number(0x00090003, 100);
        message_->Text(0x001A001F, L"IPM.Note");
        // No flag is set, so the message is unread and counts as received, not unsent.
        message_->Number(0x0E070003, 0);
        message_->recipients = {{MAPI_TO, L"Bob"}};
    }
    // The order matters: the record goes while its store is alive, and the store goes before the
    // message it points to. Tests also call this by hand, followed by SetUp, to get a fresh
    // message for the next case.
    void TearDown() override {
        delete record_;
        store_->Release();
        message_->Release();
    }

    // Sets the body status and builds a record for the message, but fetches nothing yet, so a test
    // can still change properties afterwards. Call it once per SetUp: record_ holds one record,
    // and TearDown deletes that one.
    MailMessage& Record(ULONG status) {
        message_->Number(0x0E170003, status);
        record_ = new MailMessage;
        MessageID id;
        id.Init(4, reinterpret_cast<const BYTE*>("MSG1"));
        // Init takes over the id and leaves the caller's copy empty, as the next check shows.
        record_->Init(id, store_);
        EXPECT_EQ(id.GetLength(), 0u);  // taken
        return *record_;
    }

    // Runs one body through fetch and GetBody and returns what the buffer holds afterwards.
    std::wstring Preview(ULONG status, const std::string& body, int size = 255, HRESULT expected = S_OK) {
        // Picks the stream for the body: MIME goes before plain, plain before HTML. With
        // kStatusHasMime | kStatusHasHtml the body is stored as the MIME source.
        ULONG tag = status & kStatusHasMime   ? kTagMimeSource
                    : status & kStatusHasBody ? kTagBody
                                              : kTagBodyHtml;
        message_->streams[tag] = body;
        MailMessage& record = Record(status);
        // The fetch has to come first, because GetBody learns from it which bodies exist.
        EXPECT_EQ(record.FetchDataFromStore(1), 1);
        std::vector<wchar_t> buffer(size_t(size), L'\0');
        // A marker that survives if GetBody writes nothing. This tells an untouched buffer from an
        // empty preview, and it needs `size` to be at least 12.
        wcscpy(buffer.data(), L"<untouched>");
        EXPECT_EQ(record.GetBody(buffer.data(), size), expected);
        return buffer.data();
    }

    FakeMessage* message_ = nullptr;
    FakeStore* store_ = nullptr;
    MailMessage* record_ = nullptr;
};

TEST_F(Mail, HeaderFieldsComeFromOneFetch) {
    MailMessage& record = Record(kStatusHasBody);
    // The flag is in and out: it goes in as 1 and comes back as 0 once the getter has fetched. The
    // getters after it find their fields filled.
    int once = 1;
    EXPECT_STREQ(record.GetSenderName(&once), L"Ann Sender");
    EXPECT_EQ(once, 0);  // the field was empty: fetched with force
    EXPECT_STREQ(record.GetSubject(&once), L"Lunch");
    EXPECT_STREQ(record.GetSenderAddress(&once), L"ann@example.org");
    EXPECT_STREQ(record.GetTo(0), L"Bob");
    EXPECT_STREQ(record.GetMessageClass(), L"IPM.Note");
    FILETIME time = {};
    record.GetDeliveryTime(&time, &once);
    EXPECT_EQ(time.dwLowDateTime, 1234u);
    EXPECT_TRUE(record.IsUnread());
    EXPECT_EQ(message_->getPropsCalls, 1);  // complete: not read again without force
    // A forced fetch reads again even though the record is complete, and the count goes to 2.
    EXPECT_EQ(record.FetchDataFromStore(1), 1);
    EXPECT_EQ(message_->getPropsCalls, 2);
    EXPECT_NE(record.GetMessageId(), GUID_NULL);
}

TEST_F(Mail, MissingDataIsReadAgainAtEveryFetch) {
    struct Case {
        const char* what;
        void (*change)(FakeMessage&);
        int fetched;
    };
    // `fetched` is the expected answer of FetchDataFromStore: 1 if the record counts as complete,
    // 0 if something it needs is missing. A subject may be absent, a message class or entry id may
    // not. A delivery time is required unless the message is unsent.
    const Case cases[] = {
        {"complete", [](FakeMessage&) {}, 1},
        {"no recipients", [](FakeMessage& m) { m.recipientTable = MAPI_E_NO_RECIPIENTS; }, 1},
        {"no delivery time, received", [](FakeMessage& m) { m.props.erase(0x0E060040); }, 0},
        {"no delivery time, unsent",
         [](FakeMessage& m) {
             m.props.erase(0x0E060040);
             m.Number(0x0E070003, MSGFLAG_UNSENT);
         },
         1},
        {"no message class", [](FakeMessage& m) { m.props.erase(0x001A001F); }, 0},
        {"no entry id", [](FakeMessage& m) { m.props.erase(0x0FFF0102); }, 0},
        {"no subject", [](FakeMessage& m) { m.props.erase(0x0037001F); }, 1},
        {"recipient table fails", [](FakeMessage& m) { m.recipientTable = E_FAIL; }, 0},
        {"rows fail", [](FakeMessage& m) { m.failRows = true; }, 0},
    };
    for (const Case& c : cases) {
        // The fixture has already made a message, so each case drops that one and starts with all
        // properties present.
        TearDown();
        SetUp();
        c.change(*message_);
        MailMessage& record = Record(kStatusHasBody);
        EXPECT_EQ(record.FetchDataFromStore(0), c.fetched) << c.what;
        // The second unforced fetch shows the difference: a complete record doesn't ask the
        // message again and the count stays 1, while an incomplete one does and it becomes 2.
        record.FetchDataFromStore(0);
        EXPECT_EQ(message_->getPropsCalls, c.fetched ? 1 : 2) << c.what;
    }
}

TEST_F(Mail, TheLastToRecipientNamesTheLine) {
    // "Last" replaces "First"; the names are not joined. The BCC row comes after it and still
    // doesn't take its place.
    message_->recipients = {{MAPI_TO, L"First"},
                            {MAPI_CC, L"Copy"},
                            {MAPI_TO, nullptr},
                            {MAPI_TO, L"Last"},
                            {MAPI_BCC, L"Hidden"}};
    MailMessage& record = Record(0);
    EXPECT_STREQ(record.GetTo(1), L"Last");
}

TEST_F(Mail, AnErrorValueKeepsWhatTheFieldHad) {
    MailMessage& record = Record(0);
    // With the flag at 0 the subject is fetched all the same, since the field is still empty.
    int once = 0;
    EXPECT_STREQ(record.GetSubject(&once), L"Lunch");
    // The property now answers as PT_ERROR. The forced fetch still succeeds, and the subject read
    // earlier is not cleared.
    message_->props.erase(0x0037001F);
    EXPECT_EQ(record.FetchDataFromStore(1), 1);
    EXPECT_STREQ(record.GetSubject(&once), L"Lunch");
}

TEST_F(Mail, WithoutAStoreOrAMessageNothingIsRead) {
    // A record without Init has no store: the fetch answers 0, and GetBody fails without touching
    // the buffer.
    MailMessage empty;
    EXPECT_EQ(empty.FetchDataFromStore(1), 0);
    wchar_t buffer[16] = L"kept";
    EXPECT_EQ(empty.GetBody(buffer, 16), E_FAIL);
    EXPECT_STREQ(buffer, L"kept");
    MessageID unknown;
    // The store is valid but knows no such id, so the fetch fails when the message is opened.
    unknown.Init(4, reinterpret_cast<const BYTE*>("NONE"));
    MailMessage lost;
    lost.Init(unknown, store_);
    EXPECT_EQ(lost.FetchDataFromStore(1), 0);
    // Never fetched: no body bit known, nothing read.
    MailMessage& record = Record(kStatusHasBody);
    EXPECT_EQ(record.GetBody(buffer, 16), E_FAIL);
    EXPECT_STREQ(buffer, L"kept");
}

// Ends after a header line and without the empty line that closes the headers, so each source can
// add its own Content-Type before the body. The To name is encoded to show that the record doesn't
// decode it.
const char kMimeHead[] = "From: Ann <ann@example.org>\r\nTo: =?utf-8?q?B=C3=B6b?= <bob@example.org>\r\n";

TEST_F(Mail, MimePreviews) {
    struct Case {
        const char* what;
        std::string source;
        const wchar_t* preview;
    };
    // Type, charset and transfer encoding are matched without regard to case. The UTF-16 body
    // decodes to FF FE 48 00 69 00 21 00: the byte order mark sets the order and is left out,
    // giving "Hi!". In the quoted-printable case "=" at a line's end joins the lines, so "ve" and
    // " text" become one. Blanks before the text are dropped, but the line end after it stays.
    const Case cases[] = {
        {"plain",
         std::string(kMimeHead) +
             "Content-Type: text/plain; charset=utf-8\r\n\r\n  Hello \xC3\xA9t\xC3\xA9\r\n",
         L"Hello \u00E9t\u00E9\r\n"},
        {"plain, no charset", std::string(kMimeHead) + "Content-Type: text/plain\r\n\r\nHi there\r\n",
         L"Hi there\r\n"},
        {"html latin-1 only",
         std::string(kMimeHead) +
             "Content-Type: TEXT/HTML; Charset=\"ISO-8859-1\"\r\n\r\n<p>caf\xE9 <b>au</b> lait</p>",
         L"caf\u00E9 au lait\n"},
        {"second plain part ignored",
         std::string(kMimeHead) + "Content-Type: multipart/alternative; "
                                  "boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\none\r\n"
                                  "--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--b--\r\n",
         L"one\r\n"},  // the line end before a delimiter stays with the part
        {"picture first",
         std::string(kMimeHead) +
             "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--b\r\nContent-Type: "
             "text/plain\r\n\r\n"
             "caption\r\n--b--\r\n",
         L"caption\r\n"},
        {"utf-16",
         std::string(kMimeHead) +
             "Content-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n"
             "\r\n//5IAGkAIQA=\r\n",
         L"Hi!"},
        {"quoted-printable",
         std::string(kMimeHead) + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                  "Content-Transfer-Encoding: Quoted-Printable\r\n\r\nna=EFve=\r\n text\r\n",
         L"na\u00EFve text\r\n"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // Only the MIME bit is set, so HTML parts go through the extractor alone and keep the line
        // break of their closing paragraph.
        EXPECT_EQ(Preview(kStatusHasMime, c.source), c.preview) << c.what;
        // The "to" header joins the recipient line as written.
        EXPECT_STREQ(record_->GetTo(0), L"Bob=?utf-8?q?B=C3=B6b?= <bob@example.org>") << c.what;
    }
}

TEST_F(Mail, PlainAndHtmlBodies) {
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; written together, \x9Fe would be one escape.
    EXPECT_EQ(Preview(kStatusHasBody,
                      "\r\n\t Gr\xC3\xBC\xC3\x9F"
                      "e"),
              L"Gr\u00FC\u00DFe");
    TearDown();
    SetUp();
    EXPECT_EQ(Preview(kStatusHasBody,
                      "Gr\xFC\xDF"
                      "e"),
              L"Gr\u00FC\u00DFe");  // not UTF-8: detected
    TearDown();
    SetUp();
    EXPECT_EQ(
        Preview(kStatusHasHtml, "<html><head><style>p{}</style></head><body><p>a&amp;b</p></body></html>"),
        L"a&b\n");
    TearDown();
    SetUp();
    // The charset named in the META element decides how the bytes are read, and the element itself
    // adds nothing to the preview.
    EXPECT_EQ(Preview(kStatusHasHtml,
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"
                      "<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>"),
              L"\u041F\u0440\u0438\u0432\u0435\u0442\n");
}

TEST_F(Mail, TheBufferIsCutOrKept) {
    std::string longBody(400, 'x');
    std::wstring preview = Preview(kStatusHasBody, longBody, 255);
    // A buffer of 255 gives 253 characters, two fewer than its size, so 400 characters are cut
    // without an error.
    EXPECT_EQ(preview.size(), 253u);
    TearDown();
    SetUp();
    // Nothing is left after skipping the blanks and the mark. GetBody still answers S_OK, so the
    // caller can't tell from the result that the buffer was not written.
    EXPECT_EQ(Preview(kStatusHasBody, " \r\n\t \xEF\xBB\xBF "), L"<untouched>");  // blanks and a mark only
    TearDown();
    SetUp();
    // The error from opening the body stream comes out of GetBody unchanged. The fetch before it
    // still succeeds, as it doesn't depend on the body.
    message_->streamFailures[kTagBody] = HRESULT(0x80070020);
    message_->Number(0x0E170003, kStatusHasBody);
    EXPECT_EQ(Preview(kStatusHasBody, "", 255, HRESULT(0x80070020)), L"<untouched>");
}

TEST_F(Mail, AMimeSourceOfAnHtmlMessageGoesThroughTheReadyHelper) {
    CMyPieHelperMgr* helper = GetPieHelperMgr();
    ASSERT_TRUE(helper->InitInstance(nullptr));
    ASSERT_EQ(JoinAnsweringSends(helper->InitThread(), 10000), WAIT_OBJECT_0);
    // The helper reports ready only after this thread has dispatched its waiting messages, so the
    // queue is emptied before IsReady is checked.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);  // the page loads
    ASSERT_EQ(helper->IsReady(), 1);
    std::string source = std::string(kMimeHead) + "Content-Type: text/html\r\n\r\n<p>Hello <b>there</b></p>";
    // The extractor's text, "Hello there" and a line break, is read as HTML once more.
    EXPECT_EQ(Preview(kStatusHasMime | kStatusHasHtml, source), L"Hello there");
    TearDown();
    SetUp();
    // The final line break shows which way was taken: it is gone after the helper's second reading
    // and still there without it.
    EXPECT_EQ(Preview(kStatusHasMime, source), L"Hello there\n");  // no HTML bit: no helper
    EXPECT_TRUE(helper->ExitInstance());
}

TEST_F(Mail, DisplayAsksTheMessagingProgram) {
    MailMessage& record = Record(0);
    // The event is created before Display, so the signal can't be missed however fast the program
    // runs. It resets itself after one wait.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.tmail.Recorded");
    ASSERT_EQ(record.Display(), S_OK);
    // The log is written by another process, so reading has to wait for the signal.
    ASSERT_EQ(WaitForSingleObject(recorded, 10000), WAIT_OBJECT_0);
    CloseHandle(recorded);
    FILE* log = fopen((hs::RootPath("standins") + "/tmail.log").c_str(), "r");
    ASSERT_NE(log, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, log), nullptr);
    fclose(log);
    // The entry id is passed as hex digits, two per byte: "MSG1" is 4D 53 47 31.
    EXPECT_STREQ(line, "start\t-display 4D534731\n");
}

}  // namespace
