// The decoders of the requestor's and the client's names in a privacy request, and the prompt's
// HTML built from them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "handset/gps_privacy.h"

namespace gpsshield {

// GSM 03.38 septets: nonzero on success; `characters` are written and terminated.
int DecodeAlphabet7(wchar_t* output, int capacity, const uint8_t* data, int maxBytes, int characters);
// The escaped tilde: U+00A0 followed by "=" becomes "~", in place.
void DecodeAlphabet7_HotFix(wchar_t* text);
// Big-endian after FE FF, else little-endian; the byte-order mark is decoded as the first character.
int DecodeUCS2(wchar_t* output, int capacity, const uint8_t* data, int bytes);
// Low nibble first, "0" to "9" and "A" to "F".
int DecodeSemiOctet(wchar_t* output, int capacity, const uint8_t* data, int bytes);
// Hexadecimal trace of raw bytes, 50 bytes a line.
void Dump(const uint8_t* data, int length);

// The names of one request as the prompt shows them, read within their fields whatever their
// length bytes say.
struct RequestNames {
    uint32_t notificationType = 0;
    int requestorLength = 0;
    int clientLength = 0;
    std::wstring requestor;
    std::wstring client;
    std::wstring externalAddress;  // control plane only; traced, never shown
};
RequestNames DecodeNames(const GPS_READ_NOTIFY_VERIFY& request);

// "<html><body>" names, or `noNames` when both lengths are 0, then the body, "</body></html>",
// cut to 260 characters. Names and `noNames` enter escaped and without control characters.
std::wstring PromptHtml(const RequestNames& names, const std::wstring& noNames, const std::wstring& body);

}  // namespace gpsshield
