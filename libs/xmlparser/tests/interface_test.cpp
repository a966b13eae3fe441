// The interfaces' operations sit in the virtual slots the system's callers use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qorXMLParser.h"

namespace {

// The virtual slot of a member function pointer, as the Itanium C++ ABI stores it (offset + 1).
// Slot 0 is the destructor, which this ABI gives two entries, so operation n is entry n + 1.
template <class F>
size_t Slot(F function) {
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(function) == sizeof(raw));
    std::memcpy(&raw, &function, sizeof(raw));
    return (raw.pointer - 1) / sizeof(void*) - 1;
}

TEST(XmlInterfaces, NodeOperationsInTheirSlots) {
    EXPECT_EQ(Slot(&IXmlNode::AppendChild), 1u);
    EXPECT_EQ(Slot(&IXmlNode::RemoveChild), 2u);
    EXPECT_EQ(Slot(&IXmlNode::SetAttributeColor), 3u);
    EXPECT_EQ(Slot(&IXmlNode::SetAttributeInt), 4u);
    EXPECT_EQ(Slot(&IXmlNode::SetAttribute), 5u);
    EXPECT_EQ(Slot(&IXmlNode::RemoveAttribute), 6u);
    EXPECT_EQ(Slot(&IXmlNode::GetFirstChild), 7u);
    EXPECT_EQ(Slot(&IXmlNode::FindFirstChild), 8u);
    EXPECT_EQ(Slot(&IXmlNode::FindOrAddChild), 9u);
    EXPECT_EQ(Slot(&IXmlNode::GetNextChild), 10u);
    EXPECT_EQ(Slot(&IXmlNode::FindNextChild), 11u);
    EXPECT_EQ(Slot(&IXmlNode::GetAttributeInt), 12u);
    EXPECT_EQ(Slot(&IXmlNode::GetAttributeColor), 13u);
    EXPECT_EQ(Slot(&IXmlNode::GetAttribute), 14u);
    EXPECT_EQ(Slot(&IXmlNode::GetName), 15u);
    EXPECT_EQ(Slot(&IXmlNode::SaveToFile), 16u);
    EXPECT_EQ(Slot(&IXmlNode::GetText), 17u);
}

TEST(XmlInterfaces, ParserOperationsInTheirSlots) {
    EXPECT_EQ(Slot(&IXmlParser::LoadFile), 1u);
    EXPECT_EQ(Slot(&IXmlParser::FindNode), 2u);
    EXPECT_EQ(Slot(&IXmlParser::GetChildNodes), 3u);
    EXPECT_EQ(Slot(&IXmlParser::GetAttributeRect), 4u);
    EXPECT_EQ(Slot(&IXmlParser::GetAttributeColor), 5u);
    EXPECT_EQ(Slot(&IXmlParser::GetAttributeInt), 6u);
    EXPECT_EQ(Slot(&IXmlParser::GetAttributeString), 7u);
    EXPECT_EQ(Slot(&IXmlParser::GetNodeText), 8u);
}

}  // namespace
