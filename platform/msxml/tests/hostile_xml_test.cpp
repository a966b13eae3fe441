// Answers come from outside: whatever they declare, the document reads no file of the handset,
// connects nowhere and does not multiply entities into huge texts. A watched file and a
// listening socket would see any attempt.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "dom_support.h"
#include "handset/host/files.h"
#include "handset/host/text.h"

namespace {

using msxml_test::Bstr;
using msxml_test::DomTest;
using msxml_test::Ptr;

// Feeds the DOM document XML that names outside resources or expands without bound, and checks
// what the document shows against what the system saw. The fixture sets two non-blocking traps
// before a test body runs: an inotify watch on a file holding a known word, and a loopback
// listener on a port the kernel picks. Tests build URLs from those two, load documents and then
// poll the traps; a poll consumes what it reports, so it speaks for the time since the previous
// one. The size and depth tests go by the load's answer instead.
class HostileXmlTest : public DomTest {
protected:
    void SetUp() override {
        DomTest::SetUp();
        ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\secret.txt", "TOPSECRET"));
        DWORD error = 0;
        ASSERT_TRUE(hs::files::ToHostPath(L"\\secret.txt", &secretHost_, &error));
        watch_ = inotify_init1(IN_NONBLOCK);
        // The watch is added after the file is written, so the fixture's own write is not
        // reported. IN_OPEN catches an attempt that opens the file but reads nothing.
        ASSERT_GE(inotify_add_watch(watch_, secretHost_.c_str(), IN_OPEN | IN_ACCESS), 0);

        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address asks for port 0, so the kernel chooses a free one; getsockname below
        // reads back which.
        ASSERT_EQ(0, bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address));
        // The kernel completes connections into this backlog without an accept, so an attempt
        // stays there until Connected looks, and no server thread is needed.
        ASSERT_EQ(0, listen(listener_, 16));
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    void TearDown() override {
        close(listener_);
        close(watch_);
        DomTest::TearDown();
    }

    std::wstring FileUrl() const { return L"file://" + hs::FromUtf8(secretHost_); }
    std::wstring WebUrl() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/x.dtd"; }

    // With no event queued the non-blocking read gives -1, so the answer is false without waiting.
    // Reading also removes the events, so an access is reported once.
    bool SecretTouched() const {
        char buffer[4096];
        return read(watch_, buffer, sizeof buffer) > 0;
    }
    // Takes one waiting connection off the queue per call; the non-blocking accept gives -1 when
    // there is none.
    bool Connected() const {
        int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) close(client);
        return client >= 0;
    }
    // Everything the document shows of itself.
    std::wstring Everything() {
        Bstr text;
        Bstr xml;
        // Text and markup are both collected because entity content could turn up in one and not
        // in the other.
        doc_->get_text(text.Out());
        doc_->get_xml(xml.Out());
        return text.Text() + L"|" + xml.Text();
    }

    std::string secretHost_;
    int watch_ = -1;
    int listener_ = -1;
    int port_ = 0;
};

TEST_F(HostileXmlTest, TrapsSeeOpensAndConnections) {
    // The traps themselves work.
    if (FILE* f = std::fopen(secretHost_.c_str(), "r")) std::fclose(f);
    EXPECT_TRUE(SecretTouched());
    int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    // The connect succeeds before anyone accepts, and the connection stays queued after the client
    // closes, so Connected still finds it.
    ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address));
    close(client);
    EXPECT_TRUE(Connected());
}

TEST_F(HostileXmlTest, ExternalEntitiesAndSubsetsAreNeverRead) {
    // Asking for external resolution changes nothing.
    ASSERT_EQ(S_OK, doc_->put_resolveExternals(VARIANT_TRUE));
    ASSERT_EQ(S_OK, doc_->put_validateOnParse(VARIANT_TRUE));
    const std::wstring file = FileUrl();
    const std::wstring web = WebUrl();
    // The cases cover general entities, parameter entities, external subsets, XInclude and a
    // schema location. The secret is named by host URL, by relative name and by handset path.
    const std::wstring documents[] = {
        L"<!DOCTYPE a [<!ENTITY x SYSTEM \"" + file + L"\">]><a>&x;</a>",
        L"<!DOCTYPE a [<!ENTITY x SYSTEM \"secret.txt\">]><a>&x;</a>",
        L"<!DOCTYPE a [<!ENTITY x SYSTEM \"\\secret.txt\">]><a>&x;</a>",
        L"<!DOCTYPE a [<!ENTITY x SYSTEM \"" + web + L"\">]><a>&x;</a>",
        L"<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + file + L"\"> %p;]><a/>",
        L"<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + web + L"\"> %p;]><a/>",
        L"<!DOCTYPE a SYSTEM \"" + file + L"\"><a/>",
        L"<!DOCTYPE a SYSTEM \"" + web + L"\"><a/>",
        L"<!DOCTYPE a PUBLIC \"-//X//Y\" \"" + web + L"\"><a/>",
        L"<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + file +
            L"\" parse=\"text\"/></a>",
        L"<a xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:x " + web +
            L"\"/>",
    };
    for (const std::wstring& text : documents) {
        // The load's answer is not checked: a document may be refused or accepted, as long as
        // nothing leaks.
        LoadXml(text.c_str());
        EXPECT_EQ(std::wstring::npos, Everything().find(L"TOPSECRET")) << text;
        Ptr<IXMLDOMNode> node;
        // A refused document has no root to select, so the node's own text is checked just when
        // there is one.
        if (doc_->selectSingleNode(Bstr(L"a"), node.Out()) == S_OK) {
            Bstr value;
            node->get_text(value.Out());
            EXPECT_EQ(std::wstring::npos, value.Text().find(L"TOPSECRET")) << text;
        }
        // Polling inside the loop ties a hit to the document that caused it, and empties the trap
        // before the next.
        EXPECT_FALSE(SecretTouched()) << text;
        EXPECT_FALSE(Connected()) << text;
    }

    // The same through a file of the handset.
    std::string bytes = hs::ToUtf8(documents[0]);
    ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\entity.xml", bytes));
    SecretTouched();  // our own write above is not the document's
    Load(L"\\entity.xml");
    EXPECT_EQ(std::wstring::npos, Everything().find(L"TOPSECRET"));
    EXPECT_FALSE(SecretTouched());
}

// Builds nested entities that grow tenfold per level: lol0 is 3 characters, lol1 is 30, and lol9
// would be 3,000,000,000, all from a document of under a thousand characters.
std::wstring Laughs(int levels) {
    std::wstring text = L"<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= levels; ++i) {
        text += L"<!ENTITY lol" + std::to_wstring(i) + L" \"";
        for (int j = 0; j < 10; ++j) text += L"&lol" + std::to_wstring(i - 1) + L";";
        text += L"\">";
    }
    return text + L"]><lolz>&lol" + std::to_wstring(levels) + L";</lolz>";
}

TEST_F(HostileXmlTest, EntityExpansionStaysBounded) {
    // This document must survive the refused loads below: a failed load leaves the earlier tree in
    // place, which selecting "kept" proves.
    ASSERT_EQ(S_OK, LoadXml(L"<kept>yes</kept>"));
    // Starts as true so that the false checked below must have been written by the load.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, LoadXml(Laughs(9).c_str(), &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
    EXPECT_EQ(L"yes", SelectedText(L"kept"));

    ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\laughs.xml", hs::ToUtf8(Laughs(9))));
    EXPECT_EQ(S_FALSE, Load(L"\\laughs.xml", &ok));
    EXPECT_EQ(L"yes", SelectedText(L"kept"));

    // One large entity used many times: a gigabyte of text from 100 KB.
    std::wstring wide = L"<!DOCTYPE a [<!ENTITY big \"" + std::wstring(100000, L'x') + L"\">]><a>";
    // Nothing nests here, so a limit on nesting alone would not stop it; the bound has to count
    // the text produced.
    for (int i = 0; i < 10000; ++i) wide += L"&big;";
    wide += L"</a>";
    EXPECT_EQ(S_FALSE, LoadXml(wide.c_str(), &ok));
    EXPECT_EQ(L"yes", SelectedText(L"kept"));

    // Small internal entities are expanded as usual.
    ASSERT_EQ(S_OK, LoadXml(L"<!DOCTYPE a [<!ENTITY e \"x\"><!ENTITY f \"&e;y\">]><a>&f;-&f;</a>", &ok));
    EXPECT_EQ(L"xy-xy", SelectedText(L"a"));
    Ptr<IXMLDOMNode> a;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"a"), a.Out()));
    Ptr<IXMLDOMNodeList> children;
    ASSERT_EQ(S_OK, a->get_childNodes(children.Out()));
    Ptr<IXMLDOMNode> reference;
    ASSERT_EQ(S_OK, children->get_item(0, reference.Out()));
    DOMNodeType type = NODE_INVALID;
    ASSERT_EQ(S_OK, reference->get_nodeType(&type));
    EXPECT_EQ(NODE_ENTITY_REFERENCE, type);
    EXPECT_EQ(L"xy", TextOf(reference.get()));  // the reference alone, not its siblings
}

TEST_F(HostileXmlTest, DeepNestingFailsCleanly) {
    std::wstring deep;
    // The tags balance, so the refusal below comes from the depth or size of the document and not
    // from its syntax.
    for (int i = 0; i < 100000; ++i) deep += L"<a>";
    for (int i = 0; i < 100000; ++i) deep += L"</a>";
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, LoadXml(deep.c_str(), &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
}

}  // namespace
