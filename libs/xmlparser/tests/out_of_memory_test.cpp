// Running out of memory: creation answers 3, a load fails cleanly whichever allocation fails.
// The library allocates its objects with the non-throwing new, which this program can make fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "xml_test_support.h"

namespace {
// Counts non-throwing allocations; from the one numbered g_failAt (from 0) on, all fail.
long g_allocations = 0;
// -1 turns both the failing and the counting off.
long g_failAt = -1;

// Serves the throwing new, which is neither counted nor made to fail, so strings and the test
// framework keep working while the library runs short. Asking for at least one byte keeps a
// request for zero from returning null.
void* Allocate(size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}
// With g_failAt at 2, allocations 0 and 1 succeed and number 2 and all later ones return null.
// Failed requests are counted as well.
void* AllocateOrFail(size_t size) noexcept {
    if (g_failAt >= 0 && g_allocations++ >= g_failAt) return nullptr;
    return std::malloc(size ? size : 1);
}
}  // namespace

// These replace the operators for the whole program. Every form of new ends in malloc, so every
// form of delete can end in free.
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrFail(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrFail(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

// Runs what with memory running out at the allocation numbered failAt; true when it did.
template <class What>
bool FailingAllocation(long failAt, What what) {
    g_allocations = 0;
    g_failAt = failAt;
    what();
    // Switched off before returning so that later code can allocate again. The count stays as it
    // was for the comparison below.
    g_failAt = -1;
    return g_allocations > failAt;
}

// How many allocations what makes.
template <class What>
long Allocations(What what) {
    g_allocations = 0;
    // A number too high to be reached: nothing fails, but unlike -1 it keeps the counting on.
    g_failAt = 1L << 60;
    what();
    g_failAt = -1;
    return g_allocations;
}

TEST(XmlOutOfMemory, CreateAnswers3) {
    XmlParserInstance* parser = nullptr;
    ASSERT_TRUE(
        FailingAllocation(0, [&] { EXPECT_EQ(qorCreateXmlParserInstance(&parser), QORXML_OUT_OF_MEMORY); }));
    EXPECT_EQ(parser, nullptr);
}

TEST(XmlOutOfMemory, LoadFailsCleanlyWhereverMemoryRunsOut) {
    // Big enough for several blocks: a value of its own, and many elements.
    std::string skin = "<s><a x='1' long='" + std::string(20000, 'v') + "'><b/><c>t</c></a>";
    for (int i = 0; i < 200; ++i) skin += "<d i='" + std::to_string(i) + "'/>";
    ASSERT_TRUE(xmltest::WriteBytes(L"\\skin.xml", skin + "</s>"));
    auto parser = xmltest::NewParser();
    // The file is written and the parser made beforehand, so only the load's own allocations are
    // counted.
    const long needed = Allocations([&] { EXPECT_EQ(parser->LoadFile(L"\\skin.xml"), QORXML_OK); });
    EXPECT_GE(needed, 3);
    // Fails the load at each of its allocations in turn, with the same parser. The first round
    // starts with the tree of the counting run still loaded, and that must go as well.
    for (long failAt = 0; failAt < needed; ++failAt) {
        EXPECT_TRUE(
            FailingAllocation(failAt, [&] { EXPECT_EQ(parser->LoadFile(L"\\skin.xml"), QORXML_FAILED); }));
        EXPECT_EQ(parser->Root(), nullptr) << "allocation " << failAt;
    }
    // After all those failures the same parser still loads the file.
    EXPECT_EQ(parser->LoadFile(L"\\skin.xml"), QORXML_OK);
}

TEST(XmlOutOfMemory, LoadedAttributesReadWithoutMemoryAndRefusedChangesLeaveThem) {
    auto parser = xmltest::NewParser();
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<s><a x='1'/></s>"), QORXML_OK);
    XmlNode* a = nullptr;
    ASSERT_TRUE(parser->Root()->FindFirstChild(L"a", &a));
    // The read needs no memory and succeeds; the two changes do ask for some, which makes
    // FailingAllocation true.
    ASSERT_TRUE(FailingAllocation(0, [&] {
        EXPECT_EQ(a->GetAttributeInt(L"x", -1), 1);
        EXPECT_FALSE(a->SetAttribute(L"y", L"2"));
        EXPECT_FALSE(a->SetAttribute(L"x", L"2"));
    }));
    EXPECT_EQ(a->GetAttributeInt(L"x", -1), 1);
    EXPECT_EQ(xmltest::Describe(a), L"a[x=1]");
}

TEST(XmlOutOfMemory, BuildingAndSavingReportIt) {
    auto parser = xmltest::NewParser();
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<s/>"), QORXML_OK);
    XmlNode* root = parser->Root();
    XmlNode* child = nullptr;
    ASSERT_TRUE(FailingAllocation(0, [&] { EXPECT_FALSE(root->FindOrAddChild(L"c", &child)); }));
    EXPECT_EQ(root->Children().Count(), 0u);
    ASSERT_TRUE(FailingAllocation(0, [&] { EXPECT_FALSE(root->SetAttribute(L"x", L"1")); }));
    EXPECT_EQ(root->GetAttribute(L"x", nullptr), nullptr);
    ASSERT_TRUE(FailingAllocation(0, [&] { EXPECT_FALSE(root->SaveToFile(L"\\saved.xml")); }));
    XmlNodeList list;
    // Gives root a child, so that GetChildNodes has something to put in the list and needs memory
    // for it.
    ASSERT_TRUE(root->FindOrAddChild(L"c", &child));
    ASSERT_TRUE(FailingAllocation(0, [&] { EXPECT_EQ(parser->GetChildNodes(root, &list), QORXML_FAILED); }));
    // The failed call leaves the list empty, not partly filled.
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
