// Loading skin-like files: qorXMLParser's LoadFile against libxml2's SAX parser, expat and pugixml.
// Every side reads its file: ours through the handset, the others with the host's open, fstat, read
// and close into a buffer they parse. The headline figures read every attribute's value after (or
// during) the parse: ours visiting each element's attribute table (IterateAll: through the table's
// cursor), libxml2 and expat in their start callbacks, pugixml by walking its tree; the others
// decode their values in the parse either way.
// Before timing, the tree each parser reads (element names, attributes in order, trimmed texts) is
// compared with the one expat's callbacks give; the anchors must agree and ours carries the number
// of elements that differ. Each size has several files, and each iteration takes the next one.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "qorXMLParser.h"
#include "skin_generator.h"

namespace {

// Files per size. It is also the modulus that cycles through them and the divisor for their mean
// size, so each set must hold exactly this many.
constexpr int kVariants = 8;
const size_t kSizes[] = {10 * 1024, 100 * 1024, 1024 * 1024};

struct SkinFile {
    std::string bytes;
    std::wstring path;     // on the benchmark's handset
    std::string hostPath;  // the same bytes in a host folder, for the anchors
};

struct SkinSet {
    std::vector<SkinFile> files;
    int differingElements = 0;  // ours against expat, over every file
};

// Finds the set by its nominal size, which is also the benchmark's argument. PrepareSkins fills
// the sets before the benchmarks read them; a size that is not in kSizes aborts.
SkinSet& Skins(size_t size) {
    static SkinSet skins[std::size(kSizes)];
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        if (kSizes[i] == size) return skins[i];
    }
    std::abort();
}

bool WriteHandsetFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure, so a truncated skin never enters the comparison.
    return ok && written == bytes.size();
}

bool WriteHostFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed first, even after a failed write, and the close itself can fail while
    // flushing buffered bytes.
    return std::fclose(file) == 0 && ok;
}

// A file read whole with the host's calls into a malloc'd buffer (pugixml takes it over).
struct HostBuffer {
    // Stays null when the file cannot be opened or sized or memory runs out; otherwise the
    // receiver must free it or hand it on.
    char* bytes = nullptr;
    size_t size = 0;
};

HostBuffer ReadHostFile(const std::string& path) {
    HostBuffer buffer;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return buffer;
    struct stat status;
    // The extra byte keeps the request above zero, since malloc(0) may return null for an empty
    // file.
    if (fstat(fd, &status) == 0 && (buffer.bytes = static_cast<char*>(std::malloc(status.st_size + 1)))) {
        ssize_t n = read(fd, buffer.bytes, status.st_size);
        buffer.size = n > 0 ? static_cast<size_t>(n) : 0;
    }
    close(fd);
    return buffer;
}

// ---- the tree each parser reads, one line per element in document order ----

using Tree = std::vector<std::string>;

// Strips blanks at both ends only: "\r\n  Volume Alarm\r\n" becomes "Volume Alarm". Text of blanks
// alone becomes empty, so the indentation between elements does not count as text.
std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") + 1 - begin);
}

void AddAttribute(std::string* line, const std::string& name, const std::string& value) {
    *line += ' ' + name + "=\"" + value + '"';
}

// Builds the lines from start, text and end events.
class TreeBuilder {
public:
    explicit TreeBuilder(Tree* tree) : m_tree(tree) {}
    // The returned line is valid only until the next Start, because growing the tree can move its
    // strings. Callers therefore add the attributes within the same callback.
    std::string* Start(const std::string& name) {
        m_open.push_back(m_tree->size());
        m_texts.emplace_back();
        m_tree->push_back('<' + name);
        return &m_tree->back();
    }
    // Appends because a parser may deliver one run of text in several calls. It goes to the
    // innermost open element, so there must be one.
    void Text(const char* text, size_t length) { m_texts.back().append(text, length); }
    // Text is added only here, when all pieces are known. It lands on the element's own line, even
    // if lines of its children have been added since.
    void End() {
        std::string text = Trimmed(m_texts.back());
        if (!text.empty()) (*m_tree)[m_open.back()] += " text=" + text;
        m_open.pop_back();
        m_texts.pop_back();
    }

private:
    Tree* m_tree;
    // Index of each open element's line, outermost first; an index survives the tree's growth
    // where a pointer would not. m_texts runs parallel to it, and Start and End push and pop both
    // together.
    std::vector<size_t> m_open;
    std::vector<std::string> m_texts;
};

// Null gives an empty string. The generated skins are ASCII, so a '?' in a line shows up as a
// difference.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

void QorTree(XmlNode* node, Tree* tree) {
    std::string line = '<' + Narrow(node->GetName());
    const wchar_t *name = nullptr, *value = nullptr;
    for (BOOL more = node->Attributes().GetFirst(&name, &value); more;
         more = node->Attributes().GetNext(&name, &value)) {
        AddAttribute(&line, Narrow(name), Narrow(value));
    }
    // The text is taken as the parser returns it, without the trimming applied to the other trees,
    // so surplus blanks count as a difference.
    if (node->GetText()) line += " text=" + Narrow(node->GetText());
    // The line goes in before the children's lines, which gives the same document order as the
    // start events of expat and libxml2.
    tree->push_back(line);
    XmlNode* child = nullptr;
    // The iteration position lives in the node being iterated. The recursion moves only the
    // cursors of the nodes below, so this loop continues where it was.
    for (BOOL more = node->GetFirstChild(&child); more; more = node->GetNextChild(&child))
        QorTree(child, tree);
}

void XMLCALL ExpatTreeStart(void* context, const XML_Char* name, const XML_Char** attributes) {
    std::string* line = static_cast<TreeBuilder*>(context)->Start(name);
    // Expat passes names and values alternately and ends the array with a null name, hence the
    // step of two.
    for (; *attributes; attributes += 2) AddAttribute(line, attributes[0], attributes[1]);
}
void XMLCALL ExpatTreeEnd(void* context, const XML_Char*) {
    static_cast<TreeBuilder*>(context)->End();
}
void XMLCALL ExpatTreeText(void* context, const XML_Char* text, int length) {
    static_cast<TreeBuilder*>(context)->Text(text, static_cast<size_t>(length));
}

bool ExpatTree(const std::string& bytes, Tree* tree) {
    TreeBuilder builder(tree);
    XML_Parser parser = XML_ParserCreate(nullptr);
    // Hands the builder to the three callbacks as their context; it has to outlive the XML_Parse
    // call.
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, ExpatTreeStart, ExpatTreeEnd);
    XML_SetCharacterDataHandler(parser, ExpatTreeText);
    // The final 1 marks this as the last piece of input, so a document that ends with open
    // elements is reported as an error.
    XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
    XML_ParserFree(parser);
    return status == XML_STATUS_OK;
}

bool Libxml2Tree(const std::string& bytes, Tree* tree) {
    TreeBuilder builder(tree);
    xmlSAXHandler handler{};
    // Without this mark libxml2 does not use the namespace-aware element callbacks set below.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                                const xmlChar**, int count, int, const xmlChar** attributes) {
        std::string* line = static_cast<TreeBuilder*>(context)->Start(reinterpret_cast<const char*>(name));
        // Each attribute takes five pointers: local name, prefix, URI, start of value and end of
        // value. The value is not terminated, so its length is the difference between the last
        // two.
        for (int i = 0; i < count; ++i, attributes += 5) {
            const char* value = reinterpret_cast<const char*>(attributes[3]);
            AddAttribute(line, reinterpret_cast<const char*>(attributes[0]),
                         std::string(value, reinterpret_cast<const char*>(attributes[4]) - value));
        }
    };
    handler.endElementNs = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<TreeBuilder*>(context)->End();
    };
    handler.characters = [](void* context, const xmlChar* text, int length) {
        static_cast<TreeBuilder*>(context)->Text(reinterpret_cast<const char*>(text),
                                                 static_cast<size_t>(length));
    };
    return xmlSAXUserParseMemory(&handler, &builder, bytes.data(), static_cast<int>(bytes.size())) == 0;
}

void PugixmlTree(const pugi::xml_node& node, Tree* tree) {
    std::string line = std::string("<") + node.name();
    for (const pugi::xml_attribute& attribute : node.attributes())
        AddAttribute(&line, attribute.name(), attribute.value());
    std::string text;
    // Gathers the element's own text from all its text nodes first, since child elements can split
    // it. The children are visited in a second pass, after this line is in the tree, to keep
    // document order.
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata) text += child.value();
    }
    text = Trimmed(text);
    if (!text.empty()) line += " text=" + text;
    tree->push_back(line);
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element) PugixmlTree(child, tree);
    }
}

bool PugixmlTree(const std::string& bytes, Tree* tree) {
    pugi::xml_document document;
    // Parses a copy, so the caller's bytes stay unchanged for the other parsers and for the size
    // totals.
    if (!document.load_buffer(bytes.data(), bytes.size())) return false;
    PugixmlTree(document.document_element(), tree);
    return true;
}

// Elements whose lines differ, and those that only one tree has.
int DifferingElements(const Tree& a, const Tree& b) {
    // Lines are compared by position, so one element missing early can make the following ones
    // differ as well. Trees of 5 and 3 lines with one mismatch among the first three give 2 + 1 =
    // 3.
    size_t common = std::min(a.size(), b.size());
    int differing = static_cast<int>(std::max(a.size(), b.size()) - common);
    for (size_t i = 0; i < common; ++i) differing += a[i] != b[i];
    return differing;
}

// Makes the files and compares every parser's tree with expat's.
bool PrepareSkins(const std::string& hostFolder) {
    // Must start as null, because the create call releases an instance it finds in the pointer.
    XmlParserInstance* parser = nullptr;
    qorCreateXmlParserInstance(&parser);
    for (size_t size : kSizes) {
        SkinSet& set = Skins(size);
        for (int v = 0; v < kVariants; ++v) {
            SkinFile skin;
            // Seeds do not overlap between sizes: the 10 KB files use 10000 to 10007, the 100 KB
            // files start at 100000 and the 1 MB files at 1024000.
            skin.bytes = xmlbench::GenerateSkin(size, 1000 * static_cast<unsigned>(size / 1024) + v);
            std::string name = "skin" + std::to_string(size / 1024) + "k_" + std::to_string(v) + ".xml";
            // Widening character by character is enough because the name is built from ASCII only.
            skin.path = L"\\" + std::wstring(name.begin(), name.end());
            skin.hostPath = hostFolder + "/" + name;
            // New trees for each file, since the readers append and never clear.
            Tree expat, libxml2, pugixml, ours;
            if (!WriteHandsetFile(skin.path, skin.bytes) || !WriteHostFile(skin.hostPath, skin.bytes) ||
                !ExpatTree(skin.bytes, &expat) || !Libxml2Tree(skin.bytes, &libxml2) ||
                !PugixmlTree(skin.bytes, &pugixml)) {
                std::fprintf(stderr, "skin %s is not written or not read by every anchor\n", name.c_str());
                return false;
            }
            // Expat's tree is a usable reference only if the two other anchors give the same one,
            // so any disagreement between them ends the preparation.
            if (DifferingElements(expat, libxml2) || DifferingElements(expat, pugixml)) {
                std::fprintf(stderr, "the anchors read skin %s differently\n", name.c_str());
                return false;
            }
            // A failed load does not stop the run. The tree stays empty, and every element of
            // expat's tree then counts as differing.
            if (parser->LoadFile(skin.path.c_str()) == QORXML_OK) QorTree(parser->Root(), &ours);
            set.differingElements += DifferingElements(expat, ours);
            set.files.push_back(std::move(skin));
        }
    }
    qorReleaseXmlParserInstance(parser);
    return true;
}

const std::vector<SkinFile>& Files(benchmark::State& state) {
    return Skins(static_cast<size_t>(state.range(0))).files;
}

void Finish(benchmark::State& state, bool gate) {
    const SkinSet& set = Skins(static_cast<size_t>(state.range(0)));
    size_t total = 0;
    for (const SkinFile& skin : set.files) total += skin.bytes.size();
    // Counts the mean file size per iteration, because the files of a set differ in length. The
    // figure is exact when the iterations are a multiple of kVariants and an approximation
    // otherwise.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (total / kVariants)));
    // The gate is set only for the qorXMLParser runs. The counter covers all files of this size,
    // not just those an iteration happened to load.
    if (gate) state.counters["diff_nodes"] = set.differingElements;
}

// ---- qorXMLParser ----

// The first character of every attribute's value: each table visited once under its lock, or
// through its cursor, one lock per attribute.
unsigned ReadAttributes(XmlNode* node) {
    unsigned sum = 0;
    // The callback captures nothing, so the total travels through the context pointer. An
    // attribute with a null value adds 0.
    node->Attributes().Visit(
        [](void* sum, const XmlAttribute& entry) {
            *static_cast<unsigned*>(sum) += entry.value ? static_cast<unsigned>(entry.value[0]) : 0;
        },
        &sum);
    XmlNode* child = nullptr;
    for (BOOL more = node->GetFirstChild(&child); more; more = node->GetNextChild(&child))
        sum += ReadAttributes(child);
    return sum;
}

unsigned IterateAttributes(XmlNode* node) {
    unsigned sum = 0;
    XmlAttributeTable& attributes = node->Attributes();
    const wchar_t *name = nullptr, *value = nullptr;
    // GetNext continues from the position GetFirst set in the table itself, so nothing else may
    // iterate this table during the loop.
    for (BOOL more = attributes.GetFirst(&name, &value); more; more = attributes.GetNext(&name, &value))
        sum += value ? static_cast<unsigned>(value[0]) : 0;
    XmlNode* child = nullptr;
    for (BOOL more = node->GetFirstChild(&child); more; more = node->GetNextChild(&child))
        sum += IterateAttributes(child);
    return sum;
}

// Shared body of the three qorXMLParser benchmarks. A null read function measures loading alone.
void QorLoad(benchmark::State& state, unsigned (*read)(XmlNode*)) {
    const std::vector<SkinFile>& skins = Files(state);
    XmlParserInstance* parser = nullptr;
    // One instance serves all iterations, so from the second load on the time includes deleting
    // the previous tree.
    qorCreateXmlParserInstance(&parser);
    int next = 0;
    for (auto _ : state) {
        // The counter wraps through the files in order: 0 to 7, then 0 again.
        DWORD result = parser->LoadFile(skins[next++ % kVariants].path.c_str());
        // The sum replaces the result code, so the DoNotOptimize below also keeps the reading of
        // the attributes from being removed.
        if (read && result == QORXML_OK) result = read(parser->Root());
        benchmark::DoNotOptimize(result);
    }
    qorReleaseXmlParserInstance(parser);
    Finish(state, true);
}

void QorLoadFile(benchmark::State& state) {
    QorLoad(state, nullptr);
}
void QorLoadFileReadAll(benchmark::State& state) {
    QorLoad(state, ReadAttributes);
}
void QorLoadFileIterateAll(benchmark::State& state) {
    QorLoad(state, IterateAttributes);
}

// The handset's part of LoadFile: opening, sizing, reading and closing the file; and the host's.
void HandsetReadFile(benchmark::State& state) {
    const std::vector<SkinFile>& skins = Files(state);
    // Twice the nominal size, because the generator can pass its target by the last control and
    // the closing tags. Allocating it here keeps the allocation out of the timed loop.
    std::vector<char> buffer(static_cast<size_t>(state.range(0)) * 2);
    int next = 0;
    for (auto _ : state) {
        HANDLE file = CreateFileW(skins[next++ % kVariants].path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD read = 0;
        ReadFile(file, buffer.data(), GetFileSize(file, nullptr), &read, nullptr);
        CloseHandle(file);
        benchmark::DoNotOptimize(read);
    }
    Finish(state, false);
}

void HostReadFile(benchmark::State& state) {
    const std::vector<SkinFile>& skins = Files(state);
    int next = 0;
    for (auto _ : state) {
        // Includes allocating and freeing the buffer, as the anchors' parse benchmarks do, so it
        // gives the file's share of their times.
        HostBuffer file = ReadHostFile(skins[next++ % kVariants].hostPath);
        benchmark::DoNotOptimize(file.size);
        std::free(file.bytes);
    }
    Finish(state, false);
}

// ---- libxml2 SAX2 ----

struct Sum {
    unsigned value = 0;
};

void Libxml2Sax(benchmark::State& state, bool readAll) {
    const std::vector<SkinFile>& skins = Files(state);
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    // The callbacks that do nothing are still set, so the run without reading includes the calls
    // that libxml2 makes for each event.
    handler.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                                int, int, const xmlChar**) {};
    // The callback is chosen once before the loop, so the plain run carries no test per element.
    if (readAll) {
        handler.startElementNs = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*, int,
                                    const xmlChar**, int count, int, const xmlChar** attributes) {
            // Index 3 of each group of five is the start of the value, so the second attribute's
            // value is at 8.
            for (int i = 0; i < count; ++i) static_cast<Sum*>(context)->value += attributes[5 * i + 3][0];
        };
    }
    handler.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    handler.characters = [](void*, const xmlChar*, int) {};
    int next = 0;
    for (auto _ : state) {
        HostBuffer file = ReadHostFile(skins[next++ % kVariants].hostPath);
        Sum sum;
        // The sum is passed as the callbacks' context and starts at zero for each file.
        int result = xmlSAXUserParseMemory(&handler, &sum, file.bytes, static_cast<int>(file.size));
        std::free(file.bytes);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(sum.value);
    }
    Finish(state, false);
}

// The overload with only the state has the signature BENCHMARK registers; the flag is fixed here.
void Libxml2Sax(benchmark::State& state) {
    Libxml2Sax(state, false);
}
void Libxml2SaxReadAll(benchmark::State& state) {
    Libxml2Sax(state, true);
}

// ---- expat ----

void ExpatReadAll(benchmark::State& state) {
    const std::vector<SkinFile>& skins = Files(state);
    int next = 0;
    for (auto _ : state) {
        HostBuffer file = ReadHostFile(skins[next++ % kVariants].hostPath);
        Sum sum;
        // An expat parser reads one document unless it is reset, so creating and freeing it is
        // part of each iteration's time.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &sum);
        XML_SetElementHandler(
            parser,
            [](void* context, const XML_Char*, const XML_Char** attributes) {
                for (; *attributes; attributes += 2) static_cast<Sum*>(context)->value += attributes[1][0];
            },
            [](void*, const XML_Char*) {});
        // Registered although it does nothing, so that text costs a callback here as in the
        // libxml2 runs.
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        XML_Status status = XML_Parse(parser, file.bytes, static_cast<int>(file.size), 1);
        XML_ParserFree(parser);
        std::free(file.bytes);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(sum.value);
    }
    Finish(state, false);
}

// ---- pugixml, building its tree in the file's buffer ----

unsigned ReadAttributes(const pugi::xml_node& node) {
    unsigned sum = 0;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        sum += static_cast<unsigned char>(attribute.value()[0]);
    // Text nodes are siblings of the elements in pugixml's tree, so the type test keeps the
    // recursion to elements.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) sum += ReadAttributes(child);
    }
    return sum;
}

void Pugixml(benchmark::State& state, bool readAll) {
    const std::vector<SkinFile>& skins = Files(state);
    int next = 0;
    for (auto _ : state) {
        HostBuffer file = ReadHostFile(skins[next++ % kVariants].hostPath);
        pugi::xml_document document;
        // The document takes over the malloc'd buffer and parses inside it, so there is no free
        // here. Both go when the document is destroyed at the end of the iteration, within the
        // timed loop.
        pugi::xml_parse_result result = document.load_buffer_inplace_own(file.bytes, file.size);
        // The tree is read only after a successful parse; otherwise the sum stays 0.
        unsigned sum = readAll && result ? ReadAttributes(document.document_element()) : 0;
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, false);
}

void Pugixml(benchmark::State& state) {
    Pugixml(state, false);
}
void PugixmlReadAll(benchmark::State& state) {
    Pugixml(state, true);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    // Each size becomes range(0), which Skins looks up again, so only values from kSizes may be
    // registered.
    for (size_t size : kSizes) benchmark->Arg(static_cast<int64_t>(size));
    benchmark->Unit(benchmark::kMicrosecond);
}

// The first five read every attribute value and can be compared with each other. The next three
// parse without reading the values, and the last two only read the file.
BENCHMARK(QorLoadFileReadAll)->Apply(Sizes);
BENCHMARK(QorLoadFileIterateAll)->Apply(Sizes);
BENCHMARK(Libxml2SaxReadAll)->Apply(Sizes);
BENCHMARK(PugixmlReadAll)->Apply(Sizes);
BENCHMARK(ExpatReadAll)->Apply(Sizes);
BENCHMARK(QorLoadFile)->Apply(Sizes);
BENCHMARK(Libxml2Sax)->Apply(Sizes);
BENCHMARK(Pugixml)->Apply(Sizes);
BENCHMARK(HandsetReadFile)->Apply(Sizes);
BENCHMARK(HostReadFile)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // A handset of its own and a host folder for the anchors' copies, removed at the end.
    std::string root = (std::filesystem::temp_directory_path() / "xmlparser-bench-XXXXXX").string();
    std::string host = (std::filesystem::temp_directory_path() / "xmlparser-host-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so from here on the string holds the folder's real
    // name.
    if (!mkdtemp(root.data())) return 2;
    if (!mkdtemp(host.data())) return 2;
    // Set before PrepareSkins, which makes the first handset file calls.
    setenv("HANDSET_ROOT", root.c_str(), 1);
    int rc = 0;
    // A failed preparation runs no benchmark and returns 1, but still reaches the removal of both
    // folders.
    if (!PrepareSkins(host)) {
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // With an error code remove_all does not throw, so a folder that cannot be removed leaves the
    // return value as it is.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(host, ignored);
    return rc;
}
