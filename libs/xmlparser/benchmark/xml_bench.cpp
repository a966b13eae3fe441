// Loading skin-like files: qorXMLParser's LoadFile against libxml2's SAX parser, expat and pugixml
// on the same bytes. Each size has several files, and each iteration takes the next one.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "qorXMLParser.h"
#include "skin_generator.h"

namespace {

constexpr int kVariants = 8;
const size_t kSizes[] = {10 * 1024, 100 * 1024, 1024 * 1024};

struct SkinFile {
    std::string bytes;
    std::wstring path;  // on the benchmark's handset
};

std::vector<SkinFile>& Skins(size_t size) {
    static std::vector<SkinFile> skins[std::size(kSizes)];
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
    return ok && written == bytes.size();
}

// ---- callbacks that build nothing ----

void OnStartElement(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                    const xmlChar**) {}
void OnEndElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void OnCharacters(void*, const xmlChar*, int) {}

xmlSAXHandler SaxHandler() {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = OnStartElement;
    handler.endElementNs = OnEndElement;
    handler.characters = OnCharacters;
    return handler;
}

void XMLCALL OnExpatStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL OnExpatEnd(void*, const XML_Char*) {}
void XMLCALL OnExpatText(void*, const XML_Char*, int) {}

bool ExpatParse(const std::string& bytes) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, OnExpatStart, OnExpatEnd);
    XML_SetCharacterDataHandler(parser, OnExpatText);
    XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
    XML_ParserFree(parser);
    return status == XML_STATUS_OK;
}

bool OthersRead(const std::string& bytes) {
    xmlSAXHandler handler = SaxHandler();
    pugi::xml_document document;
    return xmlSAXUserParseMemory(&handler, nullptr, bytes.data(), static_cast<int>(bytes.size())) == 0 &&
           ExpatParse(bytes) && document.load_buffer(bytes.data(), bytes.size());
}

// Makes the files and checks that every parser reads each of them.
bool PrepareSkins() {
    XmlParserInstance* parser = nullptr;
    qorCreateXmlParserInstance(&parser);
    for (size_t size : kSizes) {
        for (int v = 0; v < kVariants; ++v) {
            SkinFile skin;
            skin.bytes = xmlbench::GenerateSkin(size, 1000 * static_cast<unsigned>(size / 1024) + v);
            skin.path = L"\\skin" + std::to_wstring(size / 1024) + L"k_" + std::to_wstring(v) + L".xml";
            if (!WriteHandsetFile(skin.path, skin.bytes) ||
                parser->LoadFile(skin.path.c_str()) != QORXML_OK) {
                std::fprintf(stderr, "skin %ls does not load\n", skin.path.c_str());
                return false;
            }
            if (!OthersRead(skin.bytes)) {
                std::fprintf(stderr, "skin %ls is not read by every parser\n", skin.path.c_str());
                return false;
            }
            Skins(size).push_back(std::move(skin));
        }
    }
    qorReleaseXmlParserInstance(parser);
    return true;
}

void CountBytes(benchmark::State& state, size_t size) {
    size_t total = 0;
    for (const SkinFile& skin : Skins(size)) total += skin.bytes.size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (total / kVariants)));
}

// ---- qorXMLParser ----

void QorLoadFile(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::vector<SkinFile>& skins = Skins(size);
    XmlParserInstance* parser = nullptr;
    qorCreateXmlParserInstance(&parser);
    int next = 0;
    for (auto _ : state) {
        DWORD result = parser->LoadFile(skins[next++ % kVariants].path.c_str());
        benchmark::DoNotOptimize(result);
    }
    qorReleaseXmlParserInstance(parser);
    CountBytes(state, size);
}

// The handset's part of LoadFile: opening, sizing, reading and closing the file.
void HandsetReadFile(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::vector<SkinFile>& skins = Skins(size);
    std::vector<char> buffer(size * 2);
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
    CountBytes(state, size);
}

// LoadFile, then every attribute of every element read once: a tree's attributes are decoded when
// their element's table is first used, so this is the whole cost of a tree that is read through.
void ReadAttributes(XmlNode* node) {
    const wchar_t* name = nullptr;
    for (BOOL more = node->Attributes().GetFirst(&name, nullptr); more;
         more = node->Attributes().GetNext(&name, nullptr)) {
        benchmark::DoNotOptimize(node->GetAttribute(name, nullptr));
    }
    XmlNode* child = nullptr;
    for (BOOL more = node->GetFirstChild(&child); more; more = node->GetNextChild(&child))
        ReadAttributes(child);
}

void QorLoadFileAndReadAll(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::vector<SkinFile>& skins = Skins(size);
    XmlParserInstance* parser = nullptr;
    qorCreateXmlParserInstance(&parser);
    int next = 0;
    for (auto _ : state) {
        parser->LoadFile(skins[next++ % kVariants].path.c_str());
        ReadAttributes(parser->Root());
    }
    qorReleaseXmlParserInstance(parser);
    CountBytes(state, size);
}

// ---- libxml2 SAX2 ----

void Libxml2Sax(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::vector<SkinFile>& skins = Skins(size);
    xmlSAXHandler handler = SaxHandler();
    int next = 0;
    for (auto _ : state) {
        const std::string& bytes = skins[next++ % kVariants].bytes;
        int result = xmlSAXUserParseMemory(&handler, nullptr, bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(result);
    }
    CountBytes(state, size);
}

// ---- expat ----

void Expat(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::vector<SkinFile>& skins = Skins(size);
    int next = 0;
    for (auto _ : state) {
        bool read = ExpatParse(skins[next++ % kVariants].bytes);
        benchmark::DoNotOptimize(read);
    }
    CountBytes(state, size);
}

// ---- pugixml, building its DOM ----

void Pugixml(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::vector<SkinFile>& skins = Skins(size);
    int next = 0;
    for (auto _ : state) {
        const std::string& bytes = skins[next++ % kVariants].bytes;
        pugi::xml_document document;
        pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(result);
    }
    CountBytes(state, size);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (size_t size : kSizes) benchmark->Arg(static_cast<int64_t>(size));
    benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(QorLoadFile)->Apply(Sizes);
BENCHMARK(QorLoadFileAndReadAll)->Apply(Sizes);
BENCHMARK(HandsetReadFile)->Apply(Sizes);
BENCHMARK(Libxml2Sax)->Apply(Sizes);
BENCHMARK(Expat)->Apply(Sizes);
BENCHMARK(Pugixml)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // A handset of its own, removed at the end.
    std::string root = (std::filesystem::temp_directory_path() / "xmlparser-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("HANDSET_ROOT", root.c_str(), 1);
    int rc = 0;
    if (!PrepareSkins()) {
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return rc;
}
