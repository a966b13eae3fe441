/*
 * Builds a random GUID from two draws of a 64-bit generator that each thread seeds once for
 * itself, then overwrites the version and variant bits.
 */
#include <random>

#include "handset/com_guid.h"

extern "C" HRESULT CoCreateGuid(GUID* pguid) {
    if (pguid == nullptr) return E_INVALIDARG;
    thread_local std::mt19937_64 bits{std::random_device{}()};
    uint64_t high = bits();
    uint64_t low = bits();
    pguid->Data1 = DWORD(high >> 32);
    pguid->Data2 = WORD(high >> 16);
    pguid->Data3 = WORD((high & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) pguid->Data4[i] = BYTE(low >> (8 * (7 - i)));
    pguid->Data4[0] = BYTE((pguid->Data4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
    return S_OK;
}
