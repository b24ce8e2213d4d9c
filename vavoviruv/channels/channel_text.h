#pragma once

// Texts and tables the channel dialogs share.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vavoviruv::channels {

// A device number in capital hexadecimal without leading zeros (26 is "1A").
std::string HexDevice(int32_t device);
// "N/HEXD/C", as channel names and the bulk editor's address keys are written (2/1F/16).
std::string AddressKey(int32_t network, int32_t device, int32_t channel);
// The text without leading and trailing blanks.
std::string Trimmed(std::string_view text);
// ASCII lower case; other bytes stay.
std::string Lowered(std::string_view text);
// The type's display name, or "" for a code without one.
std::string TypeName(int32_t code);

inline constexpr int32_t kWhite = 0xFFFFFF;
inline constexpr int32_t kEmberletType = 11;
inline constexpr int32_t kRgbType = 12;
inline constexpr int32_t kHsvType = 13;

// The colours and tooltips of the options dialog's first eight colour buttons.
inline constexpr std::array<int32_t, 8> kPresetColors = {0xFF,     0xFFFF,   0xAA00,   0xFF0000,
                                                         0xFF00FF, 0xFFFFFF, 0xAAEEFF, 0x80FF};
inline constexpr std::array<const char*, 8> kPresetTips = {
    "Red", "Yellow", "Green", "Blue", "Purple", "LED White", "Incandescent White", "Multi Orange"};

}  // namespace vavoviruv::channels
