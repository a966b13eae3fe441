// Mail markup is outside input: whatever it asks for, the control runs nothing, opens no file and
// connects nowhere. A watched folder and a listening socket would see any attempt.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libxml/parser.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control_host.h"
#include "handset/host/text.h"

namespace {

using htmldoc_test::HostedControl;

// Feeds the control markup that asks for scripts, files and connections, then checks from outside
// that none of it happened. Trap owns a temporary folder with a marked file, an inotify watch on
// that folder and a loopback listener; Web and File give the markup URLs that lead to them. The
// test checks that the watch is quiet, renders each piece of markup, lets posted messages run and
// then asks both detectors. FileTouched and Connected use up what they report, so a second call
// sees only newer events. Touch trips both at the end, which shows that the silence before it
// meant something.
class Trap {
public:
    Trap() {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/htmldoc-trap-XXXXXX";
        folder_ = mkdtemp(pattern);
        secret_ = folder_ + "/secret.txt";
        FILE* f = std::fopen(secret_.c_str(), "w");
        std::fputs("TOPSECRET", f);
        std::fclose(f);
        watch_ = inotify_init1(IN_NONBLOCK);
        // Added only after the file was written and closed, so the trap's own setup queues no
        // event.
        inotify_add_watch(watch_, folder_.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, which lets the kernel pick a free one; getsockname reads it
        // back below.
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The kernel completes connections into this backlog without an accept, so one made during
        // the test still waits when Connected asks later.
        listen(listener_, 16);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Trap() {
        close(listener_);
        close(watch_);
        // rmdir removes only an empty folder, so the file goes first.
        std::remove(secret_.c_str());
        rmdir(folder_.c_str());
    }

    std::wstring Web() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }
    std::wstring File() const { return L"file://" + hs::FromUtf8(secret_); }

    // Opens the file and connects to the socket, as a load would.
    void Touch() const {
        if (FILE* f = std::fopen(secret_.c_str(), "r")) std::fclose(f);
        int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        // This socket blocks, so connect returns with the connection already queued for Connected
        // to find.
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        close(client);
    }

    bool FileTouched() const {
        char buffer[4096];
        // The watch is non-blocking: with no event queued, read gives -1 at once and the answer is
        // false.
        return read(watch_, buffer, sizeof buffer) > 0;
    }
    bool Connected() const {
        int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) close(client);
        return client >= 0;
    }

private:
    std::string folder_;
    std::string secret_;
    int watch_ = -1;
    int listener_ = -1;
    int port_ = 0;
};

TEST(HostileMarkup, RunsNothingOpensNothingConnectsNowhere) {
    Trap trap;
    ASSERT_FALSE(trap.FileTouched());
    // Another part of the process may have set libxml2's defaults to load DTDs and substitute
    // entities; the document control must not depend on them.
    xmlSubstituteEntitiesDefault(1);
    xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
    HostedControl host;
    host.Blank();
    const std::wstring web = trap.Web();
    const std::wstring file = trap.File();
    const std::wstring marked[] = {
        L"<img src='" + web + L"/a.png' onerror=\"document.write('RAN')\">text",
        L"<link rel=stylesheet href='" + web + L"/s.css'><style>@import url(" + web +
            L"/i.css); p { background: url(" + file + L") }</style>text",
        L"<script src='" + web + L"/x.js'></script><script>document.write('RAN')</script>text",
        L"<body onload=\"document.write('RAN')\">text</body>",
        L"<a href=\"javascript:document.write('RAN')\">text</a>",
        L"<iframe src='" + file + L"'></iframe><frame src='" + web + L"'>text",
        L"<!DOCTYPE html [<!ENTITY secret SYSTEM '" + file + L"'>]><p>&secret;text</p>",
        L"<?xml-stylesheet href='" + web + L"/x.xsl'?><object data='" + file + L"'></object><embed src='" +
            file + L"'>text",
        L"<video src='" + web + L"/v.mp4'><source src='" + file + L"'></video><audio src='" + web +
            L"/a.mp3'></audio>text",
        L"<meta http-equiv=refresh content='0; url=" + web + L"'><base href='" + web +
            L"/'><div style='background:url(" + web + L"/b.png)'>text</div>",
        L"<!DOCTYPE html SYSTEM '" + file + L"'><p>text</p>",
        L"<!DOCTYPE html PUBLIC '-//W3C//DTD HTML 4.01//EN' '" + web + L"/x.dtd'>text",
        L"<svg><image href='" + file + L"'/></svg><form action='" + web + L"'><input src='" + web +
            L"/i.png' type=image></form>text",
    };
    for (const std::wstring& markup : marked) {
        std::wstring text = host.TextOf(markup.c_str());
        // Each piece of markup holds this word. Finding it shows that the page was parsed and
        // rendered, without which the two absences below would prove nothing.
        EXPECT_NE(text.find(L"text"), std::wstring::npos) << hs::ToUtf8(markup);
        EXPECT_EQ(text.find(L"RAN"), std::wstring::npos) << hs::ToUtf8(markup);
        EXPECT_EQ(text.find(L"TOPSECRET"), std::wstring::npos) << hs::ToUtf8(markup);
        IHTMLElement* body = host.Body();
        ASSERT_NE(body, nullptr);
        BSTR html = nullptr;
        EXPECT_EQ(body->get_innerHTML(&html), S_OK);
        // The markup given back is searched too, since a file's content could sit in the tree
        // without being rendered.
        EXPECT_EQ(std::wstring(html ? html : L"").find(L"TOPSECRET"), std::wstring::npos);
        SysFreeString(html);
        body->Release();
    }
    // Whatever a load would have left for the message loop has run too.
    htmldoc_test::RunPostedMessages();
    host.Blank();
    EXPECT_FALSE(trap.FileTouched());
    EXPECT_FALSE(trap.Connected());

    // The trap itself sees what it is there to see.
    trap.Touch();
    EXPECT_TRUE(trap.FileTouched());
    EXPECT_TRUE(trap.Connected());
}

}  // namespace
