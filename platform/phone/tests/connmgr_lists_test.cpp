// The connection manager's lists: destinations and the detailed status of their connections.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "handset/host/connmgr_store.h"
#include "handset/host/phone.h"

namespace {

// A text that does not parse marks the case as failed but lets it run on; a fatal assertion cannot
// be used in a function that returns a value.
GUID Guid(const char* text) {
    GUID g{};
    EXPECT_TRUE(hs::phone::ParseGuidText(text, &g)) << text;
    return g;
}

// The walk ends at the first index that does not give S_OK, so the end of the list and an error
// look the same to the caller.
std::vector<std::wstring> Destinations() {
    std::vector<std::wstring> out;
    CONNMGR_DESTINATION_INFO info;
    for (int i = 0; ConnMgrEnumDestinations(i, &info) == S_OK; ++i) out.push_back(info.szDescription);
    return out;
}

TEST(ConnMgrLists, DestinationsListTheStandardOnesThenTheOperatorsInTheirOrder) {
    const GUID mobile = Guid("{5c1a3d2e-7b44-4f1a-9e21-3a6b0c7d1e01}");
    ASSERT_TRUE(hs::phone::AddConnMgrDestination(mobile, L"Mobile"));
    // This GUID comes without braces and in upper case, the one above with braces and in lower
    // case; both forms must parse.
    ASSERT_TRUE(hs::phone::AddConnMgrDestination(Guid("8E2F4A61-0C93-4B7D-A5E8-6D1F2B3C4A02"), L"MMS"));
    EXPECT_EQ(Destinations(), (std::vector<std::wstring>{L"The Internet", L"Work", L"WAP Network",
                                                         L"Secure WAP Network", L"Mobile", L"MMS"}));
    CONNMGR_DESTINATION_INFO info;
    // The four standard destinations take indexes 0 to 3, so the first added one is at 4.
    ASSERT_EQ(ConnMgrEnumDestinations(4, &info), S_OK);
    EXPECT_TRUE(IsEqualGUID(info.guid, mobile));
    // Six entries end at index 5. One past the end is E_FAIL, which ends an enumeration, while a
    // negative index is a bad argument.
    EXPECT_EQ(ConnMgrEnumDestinations(6, &info), E_FAIL);
    EXPECT_EQ(ConnMgrEnumDestinations(-1, &info), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEnumDestinations(0, nullptr), E_INVALIDARG);

    std::string error;
    EXPECT_FALSE(hs::phone::AddConnMgrDestination(mobile, L"Again", &error));
    EXPECT_FALSE(hs::phone::AddConnMgrDestination(IID_DestNetWAP, L"Again", &error));
    // The GUID is a new one, so it is the name of 128 characters that gets refused.
    EXPECT_FALSE(hs::phone::AddConnMgrDestination(Guid("{00000000-0000-0000-0000-000000000001}"),
                                                  std::wstring(128, L'x'), &error));
    EXPECT_FALSE(
        hs::phone::AddConnMgrConnection(Guid("{00000000-0000-0000-0000-000000000002}"), L"GPRS", &error));
    // The calls above share one error string; this text must come from the last, which names a
    // destination that was not added.
    EXPECT_NE(error.find("no destination"), std::string::npos);
    // In turn: empty, one digit short, a plus sign in place of a dash, and letters that are not
    // hex digits.
    for (const char* bad :
         {"", "{5C1A3D2E-7B44-4F1A-9E21-3A6B0C7D1E0}", "5C1A3D2E+7B44-4F1A-9E21-3A6B0C7D1E01",
          "{5C1A3D2E-7B44-4F1A-9E21-3A6B0C7D1EZZ}"}) {
        GUID g;
        EXPECT_FALSE(hs::phone::ParseGuidText(bad, &g)) << bad;
    }
}

TEST(ConnMgrLists, DetailedStatusLaysEveryConnectionOutInTheCallersBuffer) {
    // A start value other than 0 shows that the call itself writes the size.
    DWORD size = 1234;
    EXPECT_EQ(ConnMgrQueryDetailedStatus(nullptr, &size), S_OK);  // none yet
    EXPECT_EQ(size, 0u);

    const GUID mobile = Guid("{5C1A3D2E-7B44-4F1A-9E21-3A6B0C7D1E01}");
    // A GUID that is already listed is refused, and the case above adds this same one, so the two
    // cases need separate stores.
    ASSERT_TRUE(hs::phone::AddConnMgrDestination(mobile, L"Mobile"));
    ASSERT_TRUE(hs::phone::AddConnMgrConnection(mobile, L"Mobile GPRS"));
    ASSERT_TRUE(hs::phone::AddConnMgrConnection(IID_DestNetInternet, L"CurrentDTPTNetwork"));
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::Cellular, true));

    size = 0;
    EXPECT_EQ(ConnMgrQueryDetailedStatus(nullptr, &size), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // The size goes beyond two bare structs because the description texts lie in the same buffer.
    ASSERT_GT(size, 2 * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS));
    // One byte too few must still be refused, and the needed size is reported again.
    std::vector<uint8_t> small(size - 1);
    DWORD smallSize = size - 1;
    EXPECT_EQ(ConnMgrQueryDetailedStatus(reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(small.data()),
                                         &smallSize),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(smallSize, size);

    // A vector of structs gives the alignment a byte vector would not promise. The division rounds
    // down, so one more element covers the rest: a size of 2.5 structs gives 2 + 1 = 3.
    std::vector<CONNMGR_CONNECTION_DETAILED_STATUS> buffer(size / sizeof(CONNMGR_CONNECTION_DETAILED_STATUS) +
                                                           1);
    ASSERT_EQ(ConnMgrQueryDetailedStatus(buffer.data(), &size), S_OK);
    const CONNMGR_CONNECTION_DETAILED_STATUS* first = buffer.data();
    EXPECT_TRUE(IsEqualGUID(first->guidDestNet, mobile));
    EXPECT_STREQ(first->szDescription, L"Mobile GPRS");
    EXPECT_EQ(first->dwType, DWORD(CM_CONNTYPE_CELLULAR));
    EXPECT_EQ(first->dwConnectionStatus, DWORD(CONNMGR_STATUS_CONNECTED));
    ASSERT_NE(first->pNext, nullptr);
    EXPECT_STREQ(first->pNext->szDescription, L"CurrentDTPTNetwork");
    EXPECT_TRUE(IsEqualGUID(first->pNext->guidDestNet, IID_DestNetInternet));
    EXPECT_EQ(first->pNext->pNext, nullptr);
    const auto* end = reinterpret_cast<const uint8_t*>(buffer.data()) + size;
    // "CurrentDTPTNetwork" has 18 characters, so 19 with its terminator; the last text must end
    // within the size reported.
    EXPECT_LE(reinterpret_cast<const uint8_t*>(first->pNext->szDescription + 19), end);

    // A destination goes with its connections; a text removes whatever it names.
    int removed = 0;
    ASSERT_TRUE(hs::phone::RemoveConnMgrEntries("{5c1a3d2e-7b44-4f1a-9e21-3a6b0c7d1e01}", &removed));
    // The destination itself and its one connection make 2.
    EXPECT_EQ(removed, 2);
    ASSERT_TRUE(hs::phone::RemoveConnMgrEntries("CurrentDTPTNetwork", &removed));
    // This connection belongs to a standard destination, so it outlived the removal above and is
    // now found by its description.
    EXPECT_EQ(removed, 1);
    ASSERT_TRUE(hs::phone::RemoveConnMgrEntries("Nothing", &removed));
    // A text that matches nothing is a success with a count of 0.
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ConnMgrQueryDetailedStatus(nullptr, &size), S_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ConnMgrQueryDetailedStatus(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
