/*
 * Turns a location kit entry into an Address that owns its texts, and joins the stored lines into
 * one string for display.
 */
#include "address.h"

#include "handset/location_kit.h"
#include "utf16_field.h"

namespace geosrvc {

Address Address::FromEntry(const CllAddressEntry& entry) {
    Address address(ReadUtf16(entry.locale));
    // Without the entry's flag the coordinate stays 0 and HasLatitude stays false, so an absent
    // value can be told from a real 0.
    if (entry.hasLatitude) address.SetLatitude(entry.latitude);
    if (entry.hasLongitude) address.SetLongitude(entry.longitude);
    for (const auto& line : entry.lines) {
        std::wstring text = ReadUtf16(line);
        if (!text.empty()) address.AddLine(std::move(text));
    }
    address.adminArea = ReadUtf16(entry.adminArea);
    address.countryCode = ReadUtf16(entry.countryCode);
    address.countryName = ReadUtf16(entry.countryName);
    address.text4 = ReadUtf16(entry.text4);
    address.locality = ReadUtf16(entry.locality);
    address.text7 = ReadUtf16(entry.text7);
    address.text8 = ReadUtf16(entry.text8);
    address.text9 = ReadUtf16(entry.text9);
    address.text10 = ReadUtf16(entry.text10);
    address.text11 = ReadUtf16(entry.text11);
    return address;
}

std::wstring Address::JoinedLines() const {
    std::wstring joined;
    for (int i = 0; i <= MaxLineIndex(); ++i) {
        std::wstring line = Line(i);
        if (line.empty()) break;
        if (i > 0) joined += L", ";
        joined += line;
    }
    return joined;
}

bool IsBlank(const std::wstring& text) {
    return text.find_first_not_of(L" \t\n\r") == std::wstring::npos;
}

}  // namespace geosrvc
