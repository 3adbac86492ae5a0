#pragma once

#include <cstdint>

namespace korvane::vt {

// Terminal modes by their standard names, as one bit set. The kitty keyboard flags of the active
// screen are folded in, so one read gives everything the input side needs.
namespace mode {
inline constexpr uint32_t kShowCursor = 1u << 0;
inline constexpr uint32_t kAppCursor = 1u << 1;
inline constexpr uint32_t kAppKeypad = 1u << 2;
inline constexpr uint32_t kMouseReportClick = 1u << 3;
inline constexpr uint32_t kBracketedPaste = 1u << 4;
inline constexpr uint32_t kSgrMouse = 1u << 5;
inline constexpr uint32_t kMouseMotion = 1u << 6;
inline constexpr uint32_t kLineWrap = 1u << 7;
inline constexpr uint32_t kLineFeedNewLine = 1u << 8;
inline constexpr uint32_t kOrigin = 1u << 9;
inline constexpr uint32_t kInsert = 1u << 10;
inline constexpr uint32_t kFocusInOut = 1u << 11;
inline constexpr uint32_t kAltScreen = 1u << 12;
inline constexpr uint32_t kMouseDrag = 1u << 13;
inline constexpr uint32_t kUtf8Mouse = 1u << 14;
inline constexpr uint32_t kAlternateScroll = 1u << 15;
inline constexpr uint32_t kBlinkingCursor = 1u << 16;
// Kitty keyboard flags (progressive enhancement), bits 1, 2, 4, 8, 16 of the protocol, shifted.
inline constexpr uint32_t kKittyShift = 20;
inline constexpr uint32_t kDisambiguateEscCodes = 1u << 20;
inline constexpr uint32_t kReportEventTypes = 1u << 21;
inline constexpr uint32_t kReportAlternateKeys = 1u << 22;
inline constexpr uint32_t kReportAllKeysAsEsc = 1u << 23;
inline constexpr uint32_t kReportAssociatedText = 1u << 24;

inline constexpr uint32_t kMouseModes = kMouseReportClick | kMouseMotion | kMouseDrag;
inline constexpr uint32_t kKittyKeyboard =
    kDisambiguateEscCodes | kReportEventTypes | kReportAlternateKeys | kReportAllKeysAsEsc | kReportAssociatedText;
}  // namespace mode

}  // namespace korvane::vt
