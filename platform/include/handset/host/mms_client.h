// The MMS client on a phone that carries it: its program "ArcMsg.exe" and libraries
// "MMSTransport.dll" and "MessageTool.Dll" in \Windows\, its message store "ARCMSG" with the custom
// inbox folders "Personal" and "Business", whose entry ids the store keeps in the properties that
// the client's settings name (HKLM "SOFTWARE\ArcSoft\ArcSoft MMS UA\Config\Folders": "Count" and
// "Folder1".. with the properties' tags).
#pragma once

#include <string>

namespace hs::mail {

// False when the client's files are not built or the store exists already.
bool InstallMmsClient(std::string* error = nullptr);

}  // namespace hs::mail
