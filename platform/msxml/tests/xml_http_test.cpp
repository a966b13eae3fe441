// The XML HTTP request against a loopback server: the status and the answer's document, the
// handset's host name table, and answers that fail (cut off, held until aborted).
#include <string>
#include <thread>

#include "dom_support.h"
#include "handset/msxml.h"
#include "handset/msxml_http.h"
#include "handset/testing/http_server.h"
#include "handset/wininet.h"

namespace {

using hs::testing::HttpReply;
using hs::testing::HttpTestServer;
using msxml_test::Bstr;
using msxml_test::Ptr;

// Drives the XML HTTP request object through real exchanges with a server in the same process. A
// test scripts answers by path, runs a synchronous open and send, mostly through Get, and then
// compares the object's answer members with the script and with the request the server recorded.
// An answer has to be scripted before the request that wants it, and a new send needs a new open.
// The small helpers shape plain values into COM arguments; Wide widens byte by byte, so it suits
// ASCII text.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A 16-bit integer owns no memory, so callers can pass the result as a temporary without clearing
// it.
VARIANT Short(short value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

// VariantInit leaves the type VT_EMPTY, which stands here for an argument that is not given: no
// user, no password, no body.
VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

class XmlHttp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_XMLHTTPRequest, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IXMLHTTPRequest, http_.OutVoid()));
    }
    void TearDown() override {
        // The request must be released while COM is still initialised, so this comes before
        // CoUninitialize.
        http_.Reset();
        CoUninitialize();
    }
    // open as the single-place download calls it: GET, not asynchronous (a 16-bit 0), no user.
    HRESULT Get(const std::string& url) {
        // The temporary strings live until the end of this statement, which covers the whole call.
        HRESULT hr = http_->open(Bstr(L"GET"), Bstr(Wide(url).c_str()), Short(0), Empty(), Empty());
        if (FAILED(hr)) return hr;
        // Because the request is synchronous, the answer is complete or has failed by the time
        // this returns.
        return http_->send(Empty());
    }
    // Problems come back as marker texts in angle brackets, so a failed comparison shows which
    // step went wrong: no node, not an element, or no such attribute.
    std::wstring Attribute(IXMLDOMDocument* doc, const wchar_t* xpath, const wchar_t* name) {
        Ptr<IXMLDOMNode> node;
        if (doc->selectSingleNode(Bstr(xpath), node.Out()) != S_OK) return L"<none>";
        Ptr<IXMLDOMElement> element;
        if (node->QueryInterface(IID_IXMLDOMElement, element.OutVoid()) != S_OK) return L"<not an element>";
        VARIANT value;
        VariantInit(&value);
        if (element->getAttribute(Bstr(name), &value) != S_OK) return L"<no attribute>";
        std::wstring text(value.bstrVal, SysStringLen(value.bstrVal));
        // The variant owns the attribute's string, so it is cleared after the text has been copied
        // out.
        VariantClear(&value);
        return text;
    }

    HttpTestServer server_;
    Ptr<IXMLHTTPRequest> http_;
};

TEST_F(XmlHttp, StatusAndTheAnswersDocumentInItsDeclaredEncoding) {
    // "Malmö" in latin1: the document's text comes out as the place's name.
    std::string answer =
        "<?xml version=\"1.0\" encoding=\"latin1\" ?>\n<weather><location name=\"Malm\xF6\"/>"
        "<current><temp f=\"41\"/><condition icon=\"7\"/></current></weather>\n";
    server_.Answer("/widget/forecast", {.headers = {{"Content-Type", "text/xml"}}, .body = answer});
    server_.Answer("/gone", {.status = 404, .reason = "Not Found", .body = "no such place"});
    // The elements are left unclosed on purpose: the transfer succeeds and just the parsing of the
    // body fails.
    server_.Answer("/notxml", {.body = "<weather><current>"});

    LONG state = -1;
    ASSERT_EQ(S_OK, http_->get_readyState(&state));
    // 0 is the state before any open; after a completed send it is 4.
    EXPECT_EQ(0, state);
    ASSERT_EQ(S_OK, Get(server_.Url("/widget/forecast?ac=Qm7vXe4L&locCode=SE-1042")));
    LONG status = 0;
    ASSERT_EQ(S_OK, http_->get_status(&status));
    EXPECT_EQ(200, status);
    ASSERT_EQ(S_OK, http_->get_readyState(&state));
    EXPECT_EQ(4, state);
    Bstr type;
    // Asked for in lower case while the server sends "Content-Type", so this also checks that
    // header names match regardless of case.
    EXPECT_EQ(S_OK, http_->getResponseHeader(Bstr(L"content-type"), type.Out()));
    EXPECT_EQ(L"text/xml", type.Text());
    Ptr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, http_->get_responseXML(dispatch.Out()));
    Ptr<IXMLDOMDocument> doc;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IXMLDOMDocument, doc.OutVoid()));
    EXPECT_EQ(L"41", Attribute(doc.get(), L"weather/current/temp", L"f"));
    EXPECT_EQ(L"7", Attribute(doc.get(), L"weather/current/condition", L"icon"));
    // The byte F6 is a whole character in latin1 but not valid UTF-8, so the name comes out right
    // only if the parser follows the encoding the document declares.
    EXPECT_EQ(L"Malm\u00F6", Attribute(doc.get(), L"weather/location", L"name"));
    ASSERT_TRUE(server_.WaitForRequests(1));
    // The query has to reach the server unchanged and attached to the path.
    EXPECT_EQ("/widget/forecast?ac=Qm7vXe4L&locCode=SE-1042", server_.Requests()[0].target);

    // A second request on the same object: an error status is an answer, not a failure.
    ASSERT_EQ(S_OK, Get(server_.Url("/gone")));
    ASSERT_EQ(S_OK, http_->get_status(&status));
    EXPECT_EQ(404, status);
    Bstr text;
    ASSERT_EQ(S_OK, http_->get_statusText(text.Out()));
    EXPECT_EQ(L"Not Found", text.Text());
    ASSERT_EQ(S_OK, http_->get_responseText(text.Out()));
    EXPECT_EQ(L"no such place", text.Text());

    // An answer that does not parse gives a document without content.
    ASSERT_EQ(S_OK, Get(server_.Url("/notxml")));
    ASSERT_EQ(S_OK, http_->get_responseXML(dispatch.Out()));
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IXMLDOMDocument, doc.OutVoid()));
    Ptr<IXMLDOMElement> root;
    // The document exists but has no root element, which is reported as S_FALSE and not as an
    // error.
    EXPECT_EQ(S_FALSE, doc->get_documentElement(root.Out()));
}

TEST_F(XmlHttp, TheHostNameTablePointsAHostAtTheLoopbackServer) {
    server_.Answer("/widget/qor/forecast-data_v3.asp", {.body = "<weather/>"});
    HKEY hosts = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts", 0, nullptr, 0,
                                             0, nullptr, &hosts, nullptr));
    // The table's value carries a port as well, because the URL requested below names none and the
    // test server's port differs from run to run.
    std::wstring target = L"127.0.0.1:" + std::to_wstring(server_.Port());
    // The size of a REG_SZ value is given in bytes and includes the terminating null, hence the +
    // 1.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hosts, L"forecast.partner.example", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(target.c_str()),
                                            static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(hosts);

    ASSERT_EQ(S_OK, Get("http://forecast.partner.example/widget/qor/forecast-data_v3.asp?ac=x&locCode=y"));
    LONG status = 0;
    ASSERT_EQ(S_OK, http_->get_status(&status));
    EXPECT_EQ(200, status);
    ASSERT_TRUE(server_.WaitForRequests(1));
    // The table changes where the connection goes, not what is asked: the Host header still
    // carries the name from the URL.
    EXPECT_EQ("forecast.partner.example", server_.Requests()[0].Header("Host"));
    // A host the table does not name is not resolved locally.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INTERNET_NAME_NOT_RESOLVED),
              Get("http://unknown.partner.example/widget/qor/forecast-data_v3.asp"));
}

TEST_F(XmlHttp, AFailedTransferIsAnErrorAndLeavesNoAnswer) {
    // The cut is set at 1500 bytes of a body of 4000, so the transfer breaks partway. Neither the
    // status nor the part received may be shown afterwards.
    server_.Answer("/cut", {.body = std::string(4000, 'x'), .chunkSize = 1000, .cutAfter = 1500});
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INTERNET_CONNECTION_ABORTED), Get(server_.Url("/cut")));
    LONG status = 0;
    EXPECT_EQ(E_PENDING, http_->get_status(&status));
    Ptr<IDispatch> dispatch;
    EXPECT_EQ(E_PENDING, http_->get_responseXML(dispatch.Out()));

    // Nothing listens on the port of a server that has gone.
    uint16_t port = 0;
    {
        // The inner scope ends this server, which leaves a port number that was in use a moment
        // ago and has no listener now.
        HttpTestServer gone;
        port = gone.Port();
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INTERNET_CANNOT_CONNECT),
              Get("http://127.0.0.1:" + std::to_string(port) + "/"));
}

TEST_F(XmlHttp, AbortEndsASendThatWaitsForItsAnswer) {
    server_.Answer("/held", {.body = std::string(2000, 'x'), .holdAfter = 100});
    HRESULT sent = S_OK;
    // send blocks its caller, so it needs a thread of its own for abort to arrive meanwhile. The
    // result is read after join, which orders the two threads' accesses to it.
    std::thread sender([&] { sent = Get(server_.Url("/held")); });
    // Without this wait abort could run before send has started, and send would then clear the
    // abort flag and carry on.
    ASSERT_TRUE(server_.WaitForHold());
    EXPECT_EQ(S_OK, http_->abort());
    sender.join();
    EXPECT_EQ(E_ABORT, sent);
    // Lets the server finish the answer it is still holding before it is used again.
    server_.Release();
    // The object is usable again after open.
    server_.Answer("/after", {.body = "fine"});
    ASSERT_EQ(S_OK, Get(server_.Url("/after")));
    Bstr text;
    ASSERT_EQ(S_OK, http_->get_responseText(text.Out()));
    EXPECT_EQ(L"fine", text.Text());
}

TEST_F(XmlHttp, CallsOutOfOrderOrWithBadArgumentsAreRefused) {
    Bstr get(L"GET");
    Bstr url(Wide(server_.Url("/x")).c_str());
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    // VARIANT_TRUE asks for an asynchronous request, which is refused as not implemented, before
    // any state changes.
    yes.boolVal = VARIANT_TRUE;
    EXPECT_EQ(E_NOTIMPL, http_->open(get, url, yes, Empty(), Empty()));
    EXPECT_EQ(E_NOTIMPL, http_->open(get, url, Empty(), Empty(), Empty()));  // missing means asynchronous
    EXPECT_EQ(E_INVALIDARG, http_->open(get, Bstr(L"ftp://127.0.0.1/x"), Short(0), Empty(), Empty()));
    // None of the opens above succeeded, so there is no request to send.
    EXPECT_EQ(E_UNEXPECTED, http_->send(Empty()));
    LONG status = 0;
    EXPECT_EQ(E_PENDING, http_->get_status(&status));

    // Headers go out as given; a value with a line break could add headers of its own.
    server_.Answer("/post", {.body = "ok"});
    ASSERT_EQ(S_OK, http_->open(Bstr(L"POST"), Bstr(Wide(server_.Url("/post")).c_str()), Short(0), Empty(),
                                Empty()));
    // A refused header leaves the request open and adds nothing to it, so the next call still
    // works and the server sees no X-Evil.
    EXPECT_EQ(E_INVALIDARG, http_->setRequestHeader(Bstr(L"X-Place"), Bstr(L"a\r\nX-Evil: 1")));
    EXPECT_EQ(S_OK, http_->setRequestHeader(Bstr(L"X-Place"), Bstr(L"Stockholm")));
    VARIANT body;
    VariantInit(&body);
    body.vt = VT_BSTR;
    body.bstrVal = SysAllocString(L"lat=59.329444");
    EXPECT_EQ(S_OK, http_->send(body));
    // send takes its own copy of the text, so the caller still owns the string and frees it.
    VariantClear(&body);
    ASSERT_TRUE(server_.WaitForRequests(1));
    auto seen = server_.Requests()[0];
    EXPECT_EQ("POST", seen.method);
    EXPECT_EQ("lat=59.329444", seen.body);
    EXPECT_EQ("Stockholm", seen.Header("X-Place"));
    EXPECT_EQ("", seen.Header("X-Evil"));
    // Headers are accepted between open and send; once the answer is there, a new open is needed
    // first.
    EXPECT_EQ(E_UNEXPECTED, http_->setRequestHeader(Bstr(L"X-Late"), Bstr(L"1")));
}

}  // namespace
