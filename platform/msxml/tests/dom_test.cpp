// The DOM document as the weather code reads its answers and as a writer builds and saves one.
#include <string>
#include <thread>
#include <vector>

#include "dom_support.h"

namespace {

using msxml_test::Bstr;
using msxml_test::DomTest;
using msxml_test::Ptr;
using msxml_test::TextVariant;

// Fixes how the DOM document answers XPath queries, reads and changes nodes, loads, saves and
// reports failure. Tests on DomDocumentTest begin with kAnswer loaded, while those on DomTest
// begin with a new document and load or build their own content. A test typically selects a node,
// reads it through an out holder and compares the text; S_FALSE with a null result means there was
// nothing to give, and E_ codes mean the request itself was refused. The fixture makes a new
// document for each test, but files written by a test are not deleted here.
constexpr wchar_t kAnswer[] =
    L"<?xml version=\"1.0\" encoding=\"latin1\" ?>\n"
    L"<weather>\n"
    L"  <current><temp f=\"72\"/><condition icon=\"03\"/></current>\n"
    L"  <forecast>\n"
    L"    <day number=\"1\"><name>Monday</name><condition icon=\"01\"/><high f=\"80\"/><low "
    L"f=\"60\"/></day>\n"
    L"    <day number=\"2\"><name>Tuesday</name><condition icon=\"12\"/><high f=\"85\"/><low "
    L"f=\"70\"/></day>\n"
    L"  </forecast>\n"
    L"  <empty/>\n"
    L"  <mixed>a<b>b</b><!--c-->d<![CDATA[<e>]]></mixed>\n"
    L"</weather>\n";

class DomDocumentTest : public DomTest {
protected:
    // The base runs first because it creates doc_. Both the result and the flag are checked, as
    // malformed text gives S_FALSE, which is still a success code to SUCCEEDED.
    void SetUp() override {
        DomTest::SetUp();
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(S_OK, LoadXml(kAnswer, &ok));
        ASSERT_EQ(VARIANT_TRUE, ok);
    }
};

TEST_F(DomDocumentTest, XPathFromTheDocumentAndFromANode) {
    Ptr<IXMLDOMNode> day;
    // Context node for the rows with fromDay set; the other rows start at the document, so their
    // relative paths have to name weather first.
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"weather/forecast/day[@number='1']"), day.Out()));
    struct Case {
        bool fromDay;
        const wchar_t* xpath;
        const wchar_t* text;
    };
    // In //low[@f < 65]/../name only the low of 60 passes, not 70, and its parent day gives
    // Monday. The text of mixed joins a, b, d and <e> and leaves out the comment. From a day, a
    // leading slash still starts at the document, while plain forecast looks only among the day's
    // children.
    const Case cases[] = {
        {false, L"weather/current/temp/@f", L"72"},
        {false, L"weather/current/condition/@icon", L"03"},
        {false, L"weather/forecast/day[@number='2']/name", L"Tuesday"},
        {false, L"/weather/forecast/day[last()]/high/@f", L"85"},
        {false, L"//low[@f < 65]/../name", L"Monday"},
        {false, L"weather/mixed", L"abd<e>"},
        {false, L"weather/forecast/day[@number='9']", L"<none>"},
        {false, L"weather/nothing", L"<none>"},
        {false, L"Weather/current", L"<none>"},  // names keep their case
        {true, L"name", L"Monday"},
        {true, L"name/text()", L"Monday"},
        {true, L"condition/@icon", L"01"},
        {true, L"../day[2]/name", L"Tuesday"},
        {true, L"/weather/current/temp/@f", L"72"},
        {true, L"forecast", L"<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, SelectedText(c.xpath, c.fromDay ? day.get() : nullptr)) << c.xpath;
    }
}

TEST_F(DomDocumentTest, ExpressionsThatGiveNoNodesFail) {
    // Numbers and strings are valid XPath results but not nodes, so they fail with the same code
    // as a broken or empty expression.
    for (const wchar_t* xpath : {L"count(//day)", L"weather[", L"", L"string(weather)", L"1 + 1"}) {
        Ptr<IXMLDOMNode> node;
        EXPECT_EQ(E_FAIL, doc_->selectSingleNode(Bstr(xpath), node.Out())) << xpath;
        EXPECT_FALSE(node);
        Ptr<IXMLDOMNodeList> list;
        EXPECT_EQ(E_FAIL, doc_->selectNodes(Bstr(xpath), list.Out())) << xpath;
        EXPECT_FALSE(list);
    }
    Ptr<IXMLDOMNode> node;
    // A null string is a bad argument, while the zero-length one above counts as an expression and
    // gives E_FAIL.
    EXPECT_EQ(E_INVALIDARG, doc_->selectSingleNode(nullptr, node.Out()));
}

TEST_F(DomDocumentTest, NodeListsInDocumentOrder) {
    Ptr<IXMLDOMNodeList> days;
    ASSERT_EQ(S_OK, doc_->selectNodes(Bstr(L"//day/name"), days.Out()));
    LONG length = 0;
    ASSERT_EQ(S_OK, days->get_length(&length));
    ASSERT_EQ(2, length);
    Ptr<IXMLDOMNode> item;
    ASSERT_EQ(S_OK, days->get_item(1, item.Out()));
    EXPECT_EQ(L"Tuesday", TextOf(item.get()));
    // Indexes run from 0, so 2 is one past the end of two names. That is S_FALSE with a null item,
    // not an error.
    EXPECT_EQ(S_FALSE, days->get_item(2, item.Out()));
    EXPECT_FALSE(item);
    EXPECT_EQ(S_FALSE, days->get_item(-1, item.Out()));

    std::vector<std::wstring> walked;
    // The second round gets names again only because reset() moves the cursor back to the start;
    // without it walked would hold two names and not four.
    for (int round = 0; round < 2; ++round) {
        while (days->nextNode(item.Out()) == S_OK) walked.push_back(TextOf(item.get()));
        // The call that ended the loop left the holder empty.
        EXPECT_FALSE(item);
        days->reset();
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Monday", L"Tuesday", L"Monday", L"Tuesday"}), walked);

    Ptr<IXMLDOMNodeList> none;
    ASSERT_EQ(S_OK, doc_->selectNodes(Bstr(L"//night"), none.Out()));
    // A query that matches nothing still succeeds and gives a real list of length 0.
    ASSERT_EQ(S_OK, none->get_length(&length));
    EXPECT_EQ(0, length);

    // Whitespace between elements is not kept as text.
    Ptr<IXMLDOMNode> forecast;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"weather/forecast"), forecast.Out()));
    Ptr<IXMLDOMNodeList> children;
    ASSERT_EQ(S_OK, forecast->get_childNodes(children.Out()));
    ASSERT_EQ(S_OK, children->get_length(&length));
    // The line breaks and indents around the two days would make this 5 if they were kept: three
    // texts and two elements.
    EXPECT_EQ(2, length);
}

TEST_F(DomDocumentTest, AttributesByName) {
    Ptr<IXMLDOMNode> condition;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"weather/current/condition"), condition.Out()));
    Ptr<IXMLDOMNamedNodeMap> map;
    ASSERT_EQ(S_OK, condition->get_attributes(map.Out()));
    Ptr<IXMLDOMNode> icon;
    ASSERT_EQ(S_OK, map->getNamedItem(Bstr(L"icon"), icon.Out()));
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, icon->get_nodeValue(&value));
    ASSERT_EQ(VT_BSTR, value.vt);
    EXPECT_STREQ(L"03", value.bstrVal);
    VariantClear(&value);
    Bstr name;
    ASSERT_EQ(S_OK, icon->get_nodeName(name.Out()));
    EXPECT_EQ(L"icon", name.Text());
    Ptr<IXMLDOMAttribute> attribute;
    // The map hands out plain nodes; the attribute interface is reached by a query, and the
    // element interface is refused for the same object.
    EXPECT_EQ(S_OK, icon->QueryInterface(IID_IXMLDOMAttribute, attribute.OutVoid()));
    Ptr<IXMLDOMElement> notElement;
    EXPECT_EQ(E_NOINTERFACE, icon->QueryInterface(IID_IXMLDOMElement, notElement.OutVoid()));

    // Attribute names keep their case, just as element names do in XPath.
    EXPECT_EQ(S_FALSE, map->getNamedItem(Bstr(L"ICON"), icon.Out()));
    EXPECT_FALSE(icon);
    // The attribute f sits on temp, the sibling, so the map must hold only the attributes of its
    // own element.
    EXPECT_EQ(S_FALSE, map->getNamedItem(Bstr(L"f"), icon.Out()));

    Ptr<IXMLDOMElement> element;
    ASSERT_EQ(S_OK, condition->QueryInterface(IID_IXMLDOMElement, element.OutVoid()));
    VariantInit(&value);
    EXPECT_EQ(S_FALSE, element->getAttribute(Bstr(L"missing"), &value));
    // A missing attribute sets the variant to VT_NULL, which differs from the VT_EMPTY that
    // VariantInit left.
    EXPECT_EQ(VT_NULL, value.vt);

    // Texts have no attribute map.
    Ptr<IXMLDOMNode> text;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"//name/text()"), text.Out()));
    // Out() lets go of the condition's map first, so the null below belongs to this call.
    EXPECT_EQ(S_FALSE, text->get_attributes(map.Out()));
    EXPECT_FALSE(map);
}

TEST_F(DomDocumentTest, NamesValuesAndKinds) {
    struct Case {
        const wchar_t* xpath;
        const wchar_t* name;
        DOMNodeType type;
        VARTYPE valueType;
    };
    // The texts of mixed are a, d and the CDATA section, so text()[3] reaches the CDATA. This
    // holds only while the section stays a node of its own and is not merged into d.
    const Case cases[] = {
        {L"/", L"#document", NODE_DOCUMENT, VT_NULL},
        {L"weather/current/temp", L"temp", NODE_ELEMENT, VT_NULL},
        {L"weather/current/temp/@f", L"f", NODE_ATTRIBUTE, VT_BSTR},
        {L"//name/text()", L"#text", NODE_TEXT, VT_BSTR},
        {L"//mixed/comment()", L"#comment", NODE_COMMENT, VT_BSTR},
        {L"//mixed/text()[3]", L"#cdata-section", NODE_CDATA_SECTION, VT_BSTR},
    };
    for (const Case& c : cases) {
        Ptr<IXMLDOMNode> node;
        ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(c.xpath), node.Out())) << c.xpath;
        Bstr name;
        ASSERT_EQ(S_OK, node->get_nodeName(name.Out()));
        EXPECT_EQ(c.name, name.Text()) << c.xpath;
        DOMNodeType type = NODE_INVALID;
        ASSERT_EQ(S_OK, node->get_nodeType(&type));
        EXPECT_EQ(c.type, type) << c.xpath;
        VARIANT value;
        VariantInit(&value);
        // Accepts S_FALSE as well as S_OK, because documents and elements have no value; the
        // variant's type is what each row fixes.
        EXPECT_TRUE(SUCCEEDED(node->get_nodeValue(&value)));
        EXPECT_EQ(c.valueType, value.vt) << c.xpath;
        VariantClear(&value);
    }
}

TEST_F(DomDocumentTest, EmptyTextIsNullAndPutTextReplacesChildren) {
    Ptr<IXMLDOMNode> empty;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"weather/empty"), empty.Out()));
    Bstr text(L"old");
    ASSERT_EQ(S_OK, empty->get_text(text.Out()));
    // An element without text gives a null string, not a zero-length one, so callers must be ready
    // for null.
    EXPECT_TRUE(text.IsNull());

    // A node taken before put_text replaced it stays readable.
    Ptr<IXMLDOMNode> mixed;
    Ptr<IXMLDOMNode> inner;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"weather/mixed"), mixed.Out()));
    ASSERT_EQ(S_OK, mixed->selectSingleNode(Bstr(L"b"), inner.Out()));
    // The argument is plain text and not markup: it reads back unchanged, and & and < are escaped
    // only when get_xml writes it out.
    ASSERT_EQ(S_OK, mixed->put_text(Bstr(L"new & <text>")));
    EXPECT_EQ(L"new & <text>", TextOf(mixed.get()));
    EXPECT_EQ(L"b", TextOf(inner.get()));
    EXPECT_EQ(L"<none>", SelectedText(L"weather/mixed/b"));
    Bstr xml;
    ASSERT_EQ(S_OK, mixed->get_xml(xml.Out()));
    EXPECT_EQ(L"<mixed>new &amp; &lt;text&gt;</mixed>", xml.Text());

    // Null empties the element and is not refused, unlike a null XPath expression.
    ASSERT_EQ(S_OK, mixed->put_text(nullptr));
    ASSERT_EQ(S_OK, mixed->get_text(text.Out()));
    EXPECT_TRUE(text.IsNull());
    // The document node itself takes no text.
    EXPECT_EQ(E_FAIL, doc_->put_text(Bstr(L"x")));
}

TEST_F(DomDocumentTest, NodesOutliveTheDocumentAndItsReloads) {
    Ptr<IXMLDOMNode> name;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"//day[1]/name"), name.Out()));
    // The reload replaces the tree that name belongs to, yet name must go on reading the old one.
    ASSERT_EQ(S_OK, LoadXml(L"<other>x</other>"));
    EXPECT_EQ(L"x", SelectedText(L"other"));
    EXPECT_EQ(L"Monday", TextOf(name.get()));
    // Drops the test's reference to the document; the later Reset() in TearDown then finds null
    // and does nothing.
    doc_.Reset();
    EXPECT_EQ(L"Monday", TextOf(name.get()));
    Ptr<IXMLDOMNode> parent;
    // The way up has to survive too, so a held node keeps its surroundings alive and not just
    // itself.
    ASSERT_EQ(S_OK, name->get_parentNode(parent.Out()));
    Bstr parentName;
    ASSERT_EQ(S_OK, parent->get_nodeName(parentName.Out()));
    EXPECT_EQ(L"day", parentName.Text());
}

TEST_F(DomDocumentTest, ReferencesCountedFromManyThreads) {
    Ptr<IXMLDOMNode> node;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"weather/current"), node.Out()));
    std::vector<std::thread> threads;
    // Four threads make 40000 AddRef and Release pairs on each object. A count that was not atomic
    // could lose updates and end too high or too low.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                node->AddRef();
                doc_->AddRef();
                node->Release();
                doc_->Release();
            }
        });
    }
    // All threads must end before the counts are read, and before node, which they capture by
    // reference, goes away.
    for (std::thread& t : threads) t.join();
    // The holder's own reference plus this one make 2, and the Release takes it back to 1.
    EXPECT_EQ(2u, node->AddRef());
    EXPECT_EQ(1u, node->Release());
}

TEST_F(DomTest, MalformedInputKeepsThePreviousContent) {
    ASSERT_EQ(S_OK, LoadXml(L"<kept><v>1</v></kept>"));
    // Covers no root element, unclosed or crossed tags, repeated attributes, two roots, an unknown
    // entity, a control character and a bare < in a value. The last row is well formed up to its
    // final <, so v would read 2 if content were replaced before parsing had finished.
    const wchar_t* malformed[] = {
        L"",
        L"   ",
        L"plain text",
        L"<a>",
        L"<a></b>",
        L"<a><b></a></b>",
        L"<a x='1' x='2'/>",
        L"<a/><b/>",
        L"<?xml version='1.0'?>",
        L"<a>&undefined;</a>",
        L"<a>\x1</a>",
        L"<a b=\"<\"/>",
        L"<kept><v>2</v></kept><",
    };
    for (const wchar_t* text : malformed) {
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(S_FALSE, LoadXml(text, &ok)) << text;
        EXPECT_EQ(VARIANT_FALSE, ok) << text;
        EXPECT_EQ(L"1", SelectedText(L"kept/v")) << text;
    }
    VARIANT_BOOL ok = VARIANT_TRUE;
    // Null text is reported like malformed text, with S_FALSE.
    EXPECT_EQ(S_FALSE, doc_->loadXML(nullptr, &ok));
    EXPECT_EQ(S_FALSE, Load(L"\\missing.xml", &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    // A variant that is not a string cannot name a file, so this is a bad argument, whereas a path
    // that finds nothing gives S_FALSE.
    EXPECT_EQ(E_INVALIDARG, doc_->load(number, &ok));
    EXPECT_EQ(L"1", SelectedText(L"kept/v"));
}

TEST_F(DomTest, EncodingsOfTextAndFiles) {
    // Text is already decoded: the declared encoding is not applied again.
    ASSERT_EQ(S_OK, LoadXml(L"<?xml version=\"1.0\" encoding=\"latin1\" ?><a>\u00e9\u20ac\U0001F600</a>"));
    EXPECT_EQ(L"\u00e9\u20ac\U0001F600", SelectedText(L"a"));

    // A file is read in the encoding it declares; its path is a CE path matched without case.
    ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\Answer.xml",
                                           "<?xml version=\"1.0\" encoding=\"latin1\" ?><a>caf\xe9</a>"));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Load(L"\\ANSWER.XML", &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    EXPECT_EQ(L"caf\u00e9", SelectedText(L"a"));

    // The length is given because the bytes contain nulls: 2 for the byte order mark and 8
    // characters of 2 bytes make 18. No declaration is present, so the mark alone tells the
    // encoding.
    ASSERT_TRUE(
        msxml_test::WriteFileBytes(L"\\utf16.xml", std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18)));
    ASSERT_EQ(S_OK, Load(L"\\utf16.xml", &ok));
    EXPECT_EQ(L"\u00e9", SelectedText(L"a"));

    // A path that leaves the handset's file system is refused like a missing file.
    EXPECT_EQ(S_FALSE, Load(L"\\..\\..\\etc\\passwd", &ok));
    // The refused load leaves the content of the UTF-16 file in place.
    EXPECT_EQ(L"\u00e9", SelectedText(L"a"));
}

TEST_F(DomTest, BuildsElementsAndRefusesWrongMoves) {
    Ptr<IXMLDOMNode> root;
    // The kind of node travels as an integer variant; this one is reused below with lVal changed.
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_I4;
    element.lVal = NODE_ELEMENT;
    ASSERT_EQ(S_OK, doc_->createNode(element, Bstr(L"cities"), Bstr(L""), root.Out()));
    ASSERT_EQ(S_OK, doc_->appendChild(root.get(), nullptr));
    Ptr<IXMLDOMNode> city;
    // A null namespace works like the empty one given for the root.
    ASSERT_EQ(S_OK, doc_->createNode(element, Bstr(L"city"), nullptr, city.Out()));
    Ptr<IXMLDOMElement> cityElement;
    ASSERT_EQ(S_OK, city->QueryInterface(IID_IXMLDOMElement, cityElement.OutVoid()));
    ASSERT_EQ(S_OK, cityElement->setAttribute(Bstr(L"code"), TextVariant(L"TW\"01&").v));
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 3;
    // Integer values are accepted as well as strings. Setting slot again replaces it, so the
    // output shows a single slot of 4.
    ASSERT_EQ(S_OK, cityElement->setAttribute(Bstr(L"slot"), number));
    ASSERT_EQ(S_OK, cityElement->setAttribute(Bstr(L"slot"), TextVariant(L"4").v));
    ASSERT_EQ(S_OK, city->put_text(Bstr(L"Taipei")));
    Ptr<IXMLDOMNode> added;
    ASSERT_EQ(S_OK, root->appendChild(city.get(), added.Out()));
    ASSERT_TRUE(added);

    Bstr xml;
    ASSERT_EQ(S_OK, doc_->get_xml(xml.Out()));
    // The quote and the ampersand in code come out escaped, and attributes keep the order in which
    // they were set.
    EXPECT_EQ(L"<cities><city code=\"TW&quot;01&amp;\" slot=\"4\">Taipei</city></cities>", xml.Text());
    EXPECT_EQ(L"4", SelectedText(L"cities/city/@slot"));

    // Wrong moves change nothing.
    EXPECT_EQ(E_INVALIDARG, city->appendChild(root.get(), nullptr));  // below itself
    EXPECT_EQ(E_INVALIDARG, city->appendChild(city.get(), nullptr));
    Ptr<IXMLDOMNode> second;
    ASSERT_EQ(S_OK, doc_->createNode(element, Bstr(L"second"), nullptr, second.Out()));
    // The node is a fine child elsewhere but the document already has cities as its root, hence
    // E_FAIL and not E_INVALIDARG.
    EXPECT_EQ(E_FAIL, doc_->appendChild(second.get(), nullptr));  // one document element
    EXPECT_EQ(E_INVALIDARG, root->appendChild(doc_.get(), nullptr));
    EXPECT_EQ(E_INVALIDARG, root->appendChild(nullptr, nullptr));
    Ptr<IXMLDOMNode> attribute;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"//@code"), attribute.Out()));
    // Attributes belong to an element without being its children, so they are set by name and not
    // appended.
    EXPECT_EQ(E_INVALIDARG, root->appendChild(attribute.get(), nullptr));
    ASSERT_EQ(S_OK, doc_->get_xml(xml.Out()));
    // Comparing the whole text shows that none of the refused calls left a partial change.
    EXPECT_EQ(L"<cities><city code=\"TW&quot;01&amp;\" slot=\"4\">Taipei</city></cities>", xml.Text());

    // Names must be names; only elements are made.
    for (const wchar_t* bad : {L"", L"1st", L"a b", L"a:b:c", L"<x>"}) {
        // The same bad name gives E_FAIL here but E_INVALIDARG from setAttribute, so callers
        // cannot test for one code.
        EXPECT_EQ(E_FAIL, doc_->createNode(element, Bstr(bad), nullptr, second.Out())) << bad;
        EXPECT_EQ(E_INVALIDARG, cityElement->setAttribute(Bstr(bad), TextVariant(L"v").v)) << bad;
    }
    element.lVal = NODE_TEXT;
    EXPECT_EQ(E_NOTIMPL, doc_->createNode(element, Bstr(L"t"), nullptr, second.Out()));
    EXPECT_FALSE(second);

    // A namespace binds the name's prefix.
    element.lVal = NODE_ELEMENT;
    // The declaration of q is not set by hand; it appears in the element's own markup because the
    // node was made with that namespace.
    ASSERT_EQ(S_OK, doc_->createNode(element, Bstr(L"q:item"), Bstr(L"urn:q"), second.Out()));
    ASSERT_EQ(S_OK, root->appendChild(second.get(), nullptr));
    ASSERT_EQ(S_OK, second->get_xml(xml.Out()));
    EXPECT_EQ(L"<q:item xmlns:q=\"urn:q\"/>", xml.Text());
}

TEST_F(DomTest, NodesOfAnotherDocumentJoinAsCopies) {
    ASSERT_EQ(S_OK, LoadXml(L"<to/>"));
    Ptr<IXMLDOMDocument> other;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                     other.OutVoid()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, other->loadXML(Bstr(L"<from><item n=\"1\">x</item></from>"), &ok));
    Ptr<IXMLDOMNode> item;
    ASSERT_EQ(S_OK, other->selectSingleNode(Bstr(L"from/item"), item.Out()));
    Ptr<IXMLDOMNode> to;
    ASSERT_EQ(S_OK, doc_->selectSingleNode(Bstr(L"to"), to.Out()));
    Ptr<IXMLDOMNode> added;
    ASSERT_EQ(S_OK, to->appendChild(item.get(), added.Out()));
    // Both references into the source document go first, so the text and the attribute read below
    // must not depend on it.
    other.Reset();
    item.Reset();
    EXPECT_EQ(L"x", TextOf(added.get()));
    EXPECT_EQ(L"1", SelectedText(L"to/item/@n"));
}

TEST_F(DomTest, SaveAndLoadAgain) {
    // Mixes an escaped ampersand, accented and Asian letters, a comment and a CDATA section, each
    // of which could be lost or changed on the way through a file.
    ASSERT_EQ(S_OK,
              LoadXml(L"<?xml version=\"1.0\"?><root><city code=\"x&amp;y\">Caf\u00e9 \u6771\u4eac</city>"
                      L"<!--note--><![CDATA[a<b]]></root>"));
    ASSERT_EQ(S_OK, doc_->save(TextVariant(L"\\Saved.xml").v));
    std::string bytes = msxml_test::ReadFileBytes(L"\\saved.xml");
    // Position 0 means that nothing, not even a byte order mark, comes before the declaration. The
    // source named no encoding, so UTF-8 is written.
    EXPECT_EQ(0u, bytes.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << bytes;

    Bstr before;
    ASSERT_EQ(S_OK, doc_->get_xml(before.Out()));
    // Puts other content in between, so the comparison cannot pass on the tree that was saved.
    ASSERT_EQ(S_OK, LoadXml(L"<other/>"));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Load(L"\\saved.xml", &ok));
    Bstr after;
    ASSERT_EQ(S_OK, doc_->get_xml(after.Out()));
    EXPECT_EQ(before.Text(), after.Text());
    EXPECT_EQ(L"Caf\u00e9 \u6771\u4eac", SelectedText(L"root/city"));

    // A file that declares its encoding is written back in it.
    ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\latin.xml",
                                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>"));
    ASSERT_EQ(S_OK, Load(L"\\latin.xml", &ok));
    ASSERT_EQ(S_OK, doc_->save(TextVariant(L"\\latin2.xml").v));
    // In ISO-8859-1 the letter is the single byte E9; in UTF-8 it would be the two bytes C3 A9 and
    // this search would fail.
    EXPECT_NE(std::string::npos, msxml_test::ReadFileBytes(L"\\latin2.xml").find("<a>\xe9</a>"));

    // Saving does not create missing folders.
    EXPECT_EQ(E_FAIL, doc_->save(TextVariant(L"\\no such folder\\x.xml").v));
    VARIANT none;
    VariantInit(&none);
    // An empty variant names no target and is a bad argument, not a failed write.
    EXPECT_EQ(E_INVALIDARG, doc_->save(none));
}

TEST_F(DomTest, ParserSettingsAreKept) {
    ASSERT_EQ(S_OK, doc_->put_validateOnParse(VARIANT_FALSE));
    ASSERT_EQ(S_OK, doc_->put_resolveExternals(VARIANT_TRUE));
    // Starts as the opposite of the expected value, so a getter that writes nothing is caught.
    VARIANT_BOOL value = VARIANT_TRUE;
    ASSERT_EQ(S_OK, doc_->get_async(&value));
    // This false was set by the fixture's SetUp.
    EXPECT_EQ(VARIANT_FALSE, value);
    ASSERT_EQ(S_OK, doc_->get_validateOnParse(&value));
    EXPECT_EQ(VARIANT_FALSE, value);
    ASSERT_EQ(S_OK, doc_->get_resolveExternals(&value));
    EXPECT_EQ(VARIANT_TRUE, value);

    // An asynchronous document has its content when load returns.
    ASSERT_EQ(S_OK, doc_->put_async(VARIANT_TRUE));
    // The text is selected straight after the call, with no waiting or check of a ready state.
    ASSERT_EQ(S_OK, LoadXml(L"<a>now</a>"));
    EXPECT_EQ(L"now", SelectedText(L"a"));

    Ptr<IXMLDOMElement> root;
    ASSERT_EQ(S_OK, doc_->get_documentElement(root.Out()));
    Bstr tag;
    ASSERT_EQ(S_OK, root->get_tagName(tag.Out()));
    EXPECT_EQ(L"a", tag.Text());
    Ptr<IDispatch> dispatch;
    EXPECT_EQ(S_OK, root->QueryInterface(IID_IDispatch, dispatch.OutVoid()));
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"text");
    // The IDispatch interface can be obtained, but it does not look up names, so members have to
    // be called through the typed interfaces.
    EXPECT_EQ(E_NOTIMPL, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
}

}  // namespace
