// The names keys show in a macro's event list when no fixed name applies (RecordedKeyName
// gives the fixed ones): the labels of a US keyboard, as the system's key-name lookup gives them.
#pragma once

#include <string>

namespace kl {

// "A", "7", "F5", "Num 7", "Page Up", ";" ...; "Key <code>" for a code without a label.
std::wstring LayoutKeyName(int virtualKey);

}  // namespace kl
