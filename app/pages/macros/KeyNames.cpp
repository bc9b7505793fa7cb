/*
 * Turns a key code into the label a macro's event list shows. Digits and letters name themselves,
 * and the function and numpad ranges are numbered from their first code. A fixed table covers the
 * other labelled keys, and any remaining code becomes "Key " followed by its decimal value.
 */
#include "app/pages/macros/KeyNames.h"

#include <utility>

namespace kl {

namespace {

constexpr int kVkF1 = 0x70;
constexpr int kVkF24 = 0x87;
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkNumpad9 = 0x69;

constexpr std::pair<int, const wchar_t*> kNames[] = {
    {0x08, L"Backspace"},  {0x09, L"Tab"},         {0x0D, L"Enter"},      {0x14, L"Caps Lock"},
    {0x1B, L"Esc"},        {0x20, L"Space"},       {0x21, L"Page Up"},    {0x22, L"Page Down"},
    {0x23, L"End"},        {0x24, L"Home"},        {0x25, L"Left"},       {0x26, L"Up"},
    {0x27, L"Right"},      {0x28, L"Down"},        {0x2D, L"Insert"},     {0x2E, L"Delete"},
    {0x6A, L"Num *"},      {0x6B, L"Num +"},       {0x6C, L"Num Enter"},  {0x6D, L"Num -"},
    {0x6E, L"Num Del"},    {0x6F, L"Num /"},       {0x91, L"Scroll Lock"}, {0xBA, L";"},
    {0xBB, L"="},          {0xBC, L","},           {0xBD, L"-"},          {0xBE, L"."},
    {0xBF, L"/"},          {0xC0, L"`"},           {0xDB, L"["},          {0xDC, L"\\"},
    {0xDD, L"]"},          {0xDE, L"'"},           {0xE2, L"\\"},
};

}  // namespace

std::wstring LayoutKeyName(int virtualKey) {
  // For these ranges the code equals its character, so that one character is the whole label.
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
    return std::wstring(1, static_cast<wchar_t>(virtualKey));
  // Counted from kVkF1: for 0x74, 0x74 - 0x70 + 1 = 5, so the label is "F5".
  if (virtualKey >= kVkF1 && virtualKey <= kVkF24) return L"F" + std::to_wstring(virtualKey - kVkF1 + 1);
  // Counted from kVkNumpad0 with no offset: 0x67 - 0x60 = 7, so the label is "Num 7".
  if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad9) return L"Num " + std::to_wstring(virtualKey - kVkNumpad0);
  // A linear scan in which the first matching entry wins. Two codes share the backslash label.
  for (const auto& [key, name] : kNames)
    if (key == virtualKey) return name;
  // A code with no label, such as 255, becomes "Key 255".
  return L"Key " + std::to_wstring(virtualKey);
}

}  // namespace kl
