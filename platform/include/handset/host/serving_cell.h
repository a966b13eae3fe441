// The cell the phone is camped on, as the radio reports it: HKLM "Software\Handset\Phone"
// "ServingCell", "MCC MNC LAC CELL" in decimal (absent: no cell). The location kit's network
// provider answers from it; `handset phone cell` sets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hs::phone {

struct ServingCell {
    uint32_t mcc = 0;
    uint32_t mnc = 0;
    uint32_t lac = 0;
    uint32_t cell = 0;
    bool operator==(const ServingCell&) const = default;
};

// "262 1 1000 10001": four decimal numbers (MCC and MNC up to 999, LAC up to 65535, CELL up to
// 268435455), nothing else.
std::optional<ServingCell> ParseServingCell(const std::string& text);
std::string ServingCellText(const ServingCell& cell);

std::optional<ServingCell> ReadServingCell();
bool SetServingCell(const std::optional<ServingCell>& cell, std::string* error = nullptr);

}  // namespace hs::phone
