// The stored answers that make up the consent, cached for the process: each entry one DWORD below
// HKEY_LOCAL_MACHINE. Reading creates a missing key; a missing value keeps the cached one.
#pragma once

#include <windows.h>

namespace geotos {

enum CllTosFlag : int {
    kDontShowAgreement = 0,
    kForAllQor = 1,
    kOobeNoMagnifier = 2,
    kServicesUsed = 3,
    kTosAccepted = 4,
    kIdleCollection = 5,
    kServicesPermission = 6,
};

class CllTosFlags {
public:
    // The table of the process; its first use reads every entry in order.
    static CllTosFlags& Instance();

    // -1 for an index above 6.
    DWORD Get(int index, bool reread);
    void Set(int index, DWORD value, bool write);

private:
    CllTosFlags();
    void Read(int index);
    DWORD values_[7];
};

}  // namespace geotos
