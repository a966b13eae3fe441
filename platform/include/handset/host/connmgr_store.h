// The connection manager's destination networks and connections, kept in the phone store. The
// four standard destinations (Internet, Work, WAP, Secure WAP) are always there and come first;
// the operator's own follow in the order they were added, each with its connections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"
#include "handset/com.h"

namespace hs::phone {

struct ConnMgrDestination {
    GUID guid{};
    std::wstring description;
    bool standard = false;  // one of the four built in, not kept in the store
};

struct ConnMgrConnection {
    GUID destination{};
    std::wstring description;
};

// Texts are 1 to 127 printable characters (they fit the API's 128-character records).
constexpr size_t kMaxConnMgrChars = 127;
bool ValidConnMgrText(std::wstring_view text, std::string* error);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional, either case.
bool ParseGuidText(std::string_view text, GUID* guid);
std::string GuidText(const GUID& guid);

bool ReadConnMgrDestinations(std::vector<ConnMgrDestination>* out, std::string* error = nullptr);
bool ReadConnMgrConnections(std::vector<ConnMgrConnection>* out, std::string* error = nullptr);
// A destination whose identifier is already known is refused.
bool AddConnMgrDestination(const GUID& guid, const std::wstring& description, std::string* error = nullptr);
// The destination must be known (standard or added).
bool AddConnMgrConnection(const GUID& destination, const std::wstring& description,
                          std::string* error = nullptr);
// An identifier removes that destination with its connections; a text removes every destination
// (with its connections) and connection so described. *removed counts what went; 0 is no error.
bool RemoveConnMgrEntries(std::string_view guidOrText, int* removed, std::string* error = nullptr);

}  // namespace hs::phone
