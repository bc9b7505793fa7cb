/*
 * Turns the program's arguments into a CommandLine, runs its keyboard commands, and carries
 * commands and their results between processes. ParseCommandLine fills the struct and
 * CommandArguments writes it back as arguments. A parsed command can therefore be packed by
 * EncodeCommandRequest, unpacked by DecodeCommandRequest and parsed again on the window's side.
 * RunCommand opens the keyboards and, for commands other than --doctor and --list, loads the store
 * and layout. It then hands over to RunKeyboardCommand, which the window's worker calls directly
 * with its own target. Every command appends its messages to out or err and returns an ExitCode
 * value, which EncodeCommandAnswer and DecodeCommandAnswer carry back.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "app/DeviceDoctor.h"
#include "app/LanguageTexts.h"
#include "app/device/HidDeviceSet.h"
#include "app/device/Protocol.h"
#include "app/device/StatusCommands.h"
#include "app/keys/KeyboardProfileDevice.h"
#include "app/keys/LoadKeyboardModel.h"
#include "app/keys/ProfileFile.h"
#include "app/keys/Profiles.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"
#include "app/uploads/KeyUploader.h"
#include "base/Encoding.h"
#include "base/Parse.h"
#include "platform/Paths.h"

namespace kl {

// The exit codes listed at its end are the values of the ExitCode enum in the header.
const char kUsage[] =
    "usage: keyloft [option]\n"
    "  --help                      print this text\n"
    "  --version                   print the program's name and version\n"
    "  --doctor                    check that every configured keyboard can be reached\n"
    "  --list                      list the configured keyboards and which are connected\n"
    "  --export-profile NAME FILE  write the profile NAME to FILE\n"
    "  --import-profile FILE       add the profile in FILE, make it current, send it to the keyboard\n"
    "  --sleep-time N              set the keyboard's sleep time (1 to 4)\n"
    "  --set-light MODE [--brightness N] [--speed N] [--colour RRGGBB]\n"
    "                              set the keyboard's light mode, by its name as the light page\n"
    "                              shows it in English (any case; - or _ for a space), with the\n"
    "                              values the mode takes\n"
    "  --virtual-keyboard          run the command against the built-in virtual keyboard\n"
    "  --screenshot FILE           the window: write its home page to a PNG file once the\n"
    "                              keyboard scan has settled, then end\n"
    "While the Keyloft window runs, a command is handed to it and runs there, on the keyboards\n"
    "the window works with.\n"
    "exit codes: 0 done, 1 failed, 2 usage (also a value the keyboard's light mode does not take),\n"
    "  3 no keyboard connected, 4 the running window did not answer in time (the command did not\n"
    "  run, or its outcome is unknown)\n";

namespace {

// The range ParseSleepTime accepts; kUsage and the error text in ParseCommandLine state the same 1
// to 4.
constexpr int kMinSleepTime = 1;
constexpr int kMaxSleepTime = 4;

// One entry per option that names a command. operands is how many words must follow it.
// ParseCommandLine checks that count for every option but --set-light, whose operands
// ParseSetLight counts itself. CommandArguments searches the same table by action to write the
// option's name back.
struct Option {
  const char* name;
  CommandLine::Action action;
  int operands;
};
constexpr Option kOptions[] = {
    {"--help", CommandLine::Action::Help, 0},
    {"--version", CommandLine::Action::Version, 0},
    {"--doctor", CommandLine::Action::Doctor, 0},
    {"--list", CommandLine::Action::List, 0},
    {"--export-profile", CommandLine::Action::ExportProfile, 2},
    {"--import-profile", CommandLine::Action::ImportProfile, 1},
    {"--sleep-time", CommandLine::Action::SleepTime, 1},
    {"--set-light", CommandLine::Action::SetLight, 1},  // and its value options
};

// Three digits keep --brightness and --speed within 0 to 999, so std::stoi cannot overflow; the
// real range is checked later against the layout.
constexpr size_t kMaxValueDigits = 3;
constexpr size_t kColourDigits = 6;
// Masks the colour to its 24 bits when CommandArguments prints it.
constexpr unsigned kRgbBits = 0xFFFFFF;
constexpr int kByteMask = 0xFF;
constexpr int kLowestLightValue = 0;  // the light page's sliders start at 0

// True only for 1 to maxDigits ASCII digits; a sign, a space or an empty text fails, so std::stoi
// later sees only digits.
bool IsDigits(const std::string& text, size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most two digits, so "05" reads as 5 and is accepted, while "5x" or "100" fail before
// std::stoi. value is written even when the range check then fails.
bool ParseSleepTime(const std::string& text, int& value) {
  if (!IsDigits(text, 2)) return false;
  value = std::stoi(text);
  return value >= kMinSleepTime && value <= kMaxSleepTime;
}

// "RRGGBB" or "#RRGGBB".
bool ParseColour(std::string text, int& value) {
  // A leading '#' is dropped, then exactly six hexadecimal digits are required. "#FF8000" gives
  // 0xFF8000, with red in the high byte, the order CommandLine::colour keeps.
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != kColourDigits || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
    return false;
  value = std::stoi(text, nullptr, 16);
  return true;
}

// The operands of --set-light: the mode, then its value options in any order, each once.
std::string ParseSetLight(const std::vector<std::string>& rest, CommandLine& command) {
  // rest[0] is "--set-light" itself, so rest[1] is the mode's name; a name starting with "--" is
  // taken as a missing name. After the name, the operands come in option/value pairs from index 2.
  // The return is the error text, empty on success.
  if (rest.size() < 2 || rest[1].rfind("--", 0) == 0) return "--set-light takes a light mode's name";
  command.lightMode = Utf8ToWide(rest[1]);
  for (size_t i = 2; i < rest.size(); i += 2) {
    const std::string& option = rest[i];
    // The option picks the field it fills. The fields start at kNotGiven, which is how a second
    // --speed is caught below.
    int* value = option == "--brightness" ? &command.brightness
                 : option == "--speed"    ? &command.speed
                 : option == "--colour"   ? &command.colour
                                          : nullptr;
    if (!value) return "--set-light does not take " + option;
    if (*value != CommandLine::kNotGiven) return option + " is given twice";
    // A trailing option with no value, such as "--set-light wave --speed", stops here.
    if (i + 1 == rest.size()) return option + " takes a value";
    const std::string& text = rest[i + 1];
    if (value == &command.colour) {
      if (!ParseColour(text, *value)) return "--colour takes a colour as six hexadecimal digits, RRGGBB";
    } else {
      if (!IsDigits(text, kMaxValueDigits)) return option + " takes a number";
      *value = std::stoi(text);
    }
  }
  return {};
}

// The keyboards of the served model, opened and asked whether they answer.
class Keyboards {
 public:
  // The mode filters are in place before OpenAll runs, and the served model's device type is
  // selected after it, so the set starts out on the keyboard this build serves.
  Keyboards(IHidBackend& backend, const Clock& clock, const Configuration& config) : m_devices(backend, clock) {
    for (const ModeFilter& filter : config.ModeFilters()) m_devices.AddModeFilter(filter);
    m_devices.OpenAll();
    m_devices.SelectDeviceType(kServedDeviceType);
  }
  HidDeviceSet& Set() { return m_devices; }

 private:
  HidDeviceSet m_devices;
};

// A keyboard counts as connected when the selected device type has a write interface to send on.
bool Connected(HidDeviceSet& devices) { return devices.GetWriteInterface() >= 0; }

// Prints one line per diagnosis and, when any interface was refused, the access advice once after
// them. The exit code comes from NeedsAttention, so a run with one keyboard denied fails even if
// another is connected.
int Doctor(HidDeviceSet& devices, const Configuration& config, std::wstring& out) {
  const std::vector<InterfaceDiagnosis> diagnoses = DiagnoseInterfaces(devices, config);
  bool denied = false;
  for (const InterfaceDiagnosis& d : diagnoses) {
    out += DiagnosisText(d) + L"\n";
    denied = denied || d.state == InterfaceState::AccessDenied;
  }
  if (denied) out += L"\n" + AccessAdvice() + L"\n";
  return NeedsAttention(diagnoses) ? kExitFailed : kExitOk;
}

int List(HidDeviceSet& devices, const Configuration& config, std::wstring& out) {
  // The window's worker runs this on the window's device set: its selection is put back.
  const int selected = devices.SelectedDeviceType();
  // Each configured keyboard is selected in turn and asked for its connection mode; a negative
  // mode means it is not connected.
  for (const DeviceEntry& keyboard : config.keyboards) {
    devices.SelectDeviceType(keyboard.deviceType);
    const int mode = devices.GetConnectionMode();
    std::wstring line = keyboard.name + L": ";
    if (mode < 0) {
      out += line + L"not connected\n";
      continue;
    }
    // The mode's description comes from the configuration's mode entries for this device type;
    // when none matches, the line says USB.
    const auto modeEntry = std::find_if(config.modes.begin(), config.modes.end(), [&](const DeviceEntry& m) {
      return m.deviceType == keyboard.deviceType && m.mode == mode;
    });
    line += L"connected by " + (modeEntry != config.modes.end() ? modeEntry->desc : std::wstring(L"USB"));
    Command query = MakeCommand300(0x0E);
    // Mode 0 skips the status query, so only other modes ask for the battery; a reported value
    // over 100 is left out of the line.
    if (mode != 0 && devices.QueryCommand(query)) {
      const auto status = ParseStatusReply(query.data(), query.size());
      if (status && status->battery <= 100) line += L", battery " + std::to_wstring(status->battery) + L" %";
    }
    out += line + L"\n";
  }
  devices.SelectDeviceType(selected);
  return kExitOk;
}

int ExportProfileCommand(const CommandLine& command, Profiles& profiles, std::wstring& out, std::wstring& err) {
  const auto& rows = profiles.Rows();
  // The profile is found by an exact, case-sensitive match on its shown name, taking the first row
  // that matches; its position in Rows() is the index ExportProfile takes.
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const Profiles::Row& r) { return r.text == command.profileName; });
  if (row == rows.end()) {
    err += L"keyloft: there is no profile named \"" + command.profileName + L"\"\n";
    return kExitFailed;
  }
  if (!profiles.ExportProfile(static_cast<int>(row - rows.begin()), command.file)) {
    err += L"keyloft: the profile could not be written to " + command.file + L"\n";
    return kExitFailed;
  }
  out += L"Profile \"" + command.profileName + L"\" written to " + command.file + L"\n";
  return kExitOk;
}

int ImportProfileCommand(const CommandLine& command, const CommandTarget& target, Profiles& profiles,
                         std::wstring& out, std::wstring& err) {
  // A refused import stops before anything is sent; the refusal is reported as the English text
  // for its status.
  const ProfileImport result = profiles.ImportProfile(command.file);
  if (result.status != ImportStatus::Imported) {
    // In the words the keys page uses.
    err += L"keyloft: " + command.file + L": " + GetTextIn(kTextSection, ImportRefusalText(result.status), kLanguageEnglish) + L"\n";
    return kExitFailed;
  }
  // The profile's name is read from the store's selected row after the import.
  out += L"Profile \"" + profiles.Rows()[static_cast<size_t>(profiles.SelectedRow())].text + L"\" imported";
  if (result.unmappedMacroKeys > 0)
    out += L" (" + std::to_wstring(result.unmappedMacroKeys) + L" macro keys without their macro keep their default function)";
  out += L"\n";
  // Without a keyboard the import still counts as done, with exit code 0, and the profile stays in
  // the store.
  if (!Connected(target.devices)) {
    out += L"No keyboard is connected: the profile reaches it when Keyloft next sends the keys.\n";
    return kExitOk;
  }
  // The imported profile's keys go to the served model's device type through the layout's key
  // index map.
  KeyUploader uploader(target.devices, target.store, target.layout.keyIndexMap);
  if (!uploader.UploadKeyAssignments(UploadTarget{kServedDeviceType, result.profile, 0})) {
    err += L"keyloft: the keyboard did not take the profile's keys\n";
    return kExitFailed;
  }
  out += L"Sent to the keyboard.\n";
  return kExitOk;
}

int SleepTimeCommand(const CommandLine& command, const CommandTarget& target, std::wstring& out, std::wstring& err) {
  if (!Connected(target.devices)) {
    err += L"keyloft: no keyboard is connected\n";
    return kExitNoKeyboard;
  }
  // The keyboard is set first, and the store is written only after the keyboard takes the value,
  // so a refused send leaves the stored sleep time as it was. A store failure after a good send
  // still returns kExitFailed while the keyboard keeps the new value.
  if (!SetSleepTime(target.devices, command.number)) {
    err += L"keyloft: the keyboard did not take the sleep time\n";
    return kExitFailed;
  }
  if (!target.store.WriteSetting(L"sleeptime", std::to_wstring(command.number))) {
    err += L"keyloft: the keyboard took the sleep time, but the store could not keep it\n";
    return kExitFailed;
  }
  out += L"Sleep time set to " + std::to_wstring(command.number) + L"\n";
  return kExitOk;
}

// ---- --set-light

// A mode's name as the command line compares it: lower case, '-' and '_' read as spaces.
std::wstring Folded(std::wstring_view name) {
  std::wstring folded;
  // Each character maps on its own, so "Wave_Rainbow" and "wave-rainbow" both fold to "wave
  // rainbow".
  for (wchar_t c : name) folded += c == L'-' || c == L'_' ? L' ' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folded;
}

std::wstring EnglishName(const LightModeInfo& info) {
  // info.name holds, as decimal digits, the number of the mode's text in kTextSection; the English
  // text under that number is the name the command line prints and accepts.
  return GetTextIn(kTextSection, ParseDecimal(info.name), kLanguageEnglish);
}

// The catalogue's mode named `name` in English or in the interface language; null when none is.
const LightModeInfo* FindLightMode(const KeyboardLayout& layout, const std::wstring& name) {
  // The typed name is folded once and compared with each mode's English name and its name in the
  // interface language, so either is accepted. An empty text never matches, and the first mode in
  // catalogue order that fits wins.
  const std::wstring wanted = Folded(name);
  for (const LightModeInfo& info : layout.lightModes) {
    for (const std::wstring& name : {EnglishName(info), GetText(kTextSection, ParseDecimal(info.name))})
      if (!name.empty() && Folded(name) == wanted) return &info;
  }
  return nullptr;
}

// colourRef keeps red in its lowest byte and blue in bits 16 to 23, and the digits come out red
// first: 0x302010 prints as "102030". The buffer holds the six digits and the terminator.
std::wstring HexColour(int colourRef) {
  wchar_t text[8];
  swprintf(text, std::size(text), L"%02X%02X%02X", colourRef & kByteMask, (colourRef >> 8) & kByteMask,
           (colourRef >> 16) & kByteMask);
  return text;
}

// The light page's first palette button showing `colourRef`; -1 when none does.
int PaletteIndex(int colourRef) {
  // The index is the position in kFirstPalette, and only an exact match of all three bytes counts.
  const auto found = std::find(kFirstPalette.begin(), kFirstPalette.end(), colourRef);
  return found == kFirstPalette.end() ? -1 : static_cast<int>(found - kFirstPalette.begin());
}

// What the mode does not take, or a value beyond the keyboard's scale; empty when all fits.
std::wstring LightValueProblem(const CommandLine& command, const LightModeInfo& info, const KeyboardLayout& layout) {
  // The checks run brightness, then speed, then colour, and only the first problem is returned. A
  // value left at kNotGiven is not checked.
  const std::wstring mode = L"the light mode \"" + EnglishName(info) + L"\"";
  const struct {
    int value;
    int bit;
    int max;
    const wchar_t* name;
  } scales[] = {{command.brightness, kLightBrightness, layout.brightnessMax, L"brightness"},
                {command.speed, kLightSpeed, layout.speedMax, L"speed"}};
  for (const auto& scale : scales) {
    if (scale.value == CommandLine::kNotGiven) continue;
    // A value for a scale the mode's attribute bits lack is refused before its range is looked at.
    if ((info.attribute & scale.bit) == 0) return mode + L" has no " + scale.name;
    // The range runs from 0 to the layout's maximum. With a speedMax of 4, "--speed 5" gives
    // "--speed takes 0 to 4 on this keyboard".
    if (scale.value < kLowestLightValue || scale.value > scale.max)
      return std::wstring(L"--") + scale.name + L" takes " + std::to_wstring(kLowestLightValue) + L" to " +
             std::to_wstring(scale.max) + L" on this keyboard";
  }
  if (command.colour == CommandLine::kNotGiven) return {};
  // A mode with a free colour or the colourful switch takes any colour.
  if ((info.attribute & (kLightFreeColour | kLightColourful)) != 0) return {};
  if ((info.attribute & kLightPalette) != 0) {
    // The typed 0xRRGGBB is rearranged with red in the low byte to compare with the palette, so
    // 0x102030 becomes 0x302010.
    const int red = command.colour >> 16, green = (command.colour >> 8) & kByteMask, blue = command.colour & kByteMask;
    if (PaletteIndex(red | green << 8 | blue << 16) >= 0) return {};
    std::wstring colours;
    // The refusal lists the palette in RRGGBB form, the way --colour is typed.
    for (int colour : kFirstPalette) colours += (colours.empty() ? L"" : L", ") + HexColour(colour);
    return mode + L" takes one of the colours " + colours;
  }
  return mode + L" takes no colour";
}

int SetLightCommand(const CommandLine& command, const CommandTarget& target, std::wstring& out, std::wstring& err) {
  // An unknown name or an unfitting value gives exit code 2 before the connection is checked, so
  // such mistakes are reported even when no keyboard is present.
  const LightModeInfo* info = FindLightMode(target.layout, command.lightMode);
  if (!info) {
    std::wstring names;
    for (const LightModeInfo& each : target.layout.lightModes) names += (names.empty() ? L"" : L", ") + EnglishName(each);
    err += L"keyloft: there is no light mode \"" + command.lightMode + L"\"; the modes are: " + names + L"\n";
    return kExitUsage;
  }
  if (const std::wstring problem = LightValueProblem(command, *info, target.layout); !problem.empty()) {
    err += L"keyloft: " + problem + L"\n";
    return kExitUsage;
  }
  if (!Connected(target.devices)) {
    err += L"keyloft: no keyboard is connected\n";
    return kExitNoKeyboard;
  }
  // The light page's model and reports: the records it shows, the apply it sends.
  LightModel model(target.store);
  model.SetKeyboard(target.layout, kServedDeviceType);
  // A previousMode of 0, from records that could not be made or loaded, is treated as a store
  // failure below.
  const int previousMode = model.EnsureRecords() ? model.LoadCurrentMode() : 0;
  // before keeps the chosen mode's record as it was, so a failed apply can put it back.
  LightModeRecord before;
  if (previousMode == 0 || !model.Read(info->mode, before) || !model.SelectMode(info->mode)) {
    err += L"keyloft: the store cannot hold the light settings\n";
    return kExitFailed;
  }
  bool stored = true;
  // Each setter runs only while all earlier ones succeeded, and a LightChange::None result counts
  // as a failure to store.
  if (command.brightness != CommandLine::kNotGiven) stored = stored && model.SetBrightness(command.brightness) != LightChange::None;
  if (command.speed != CommandLine::kNotGiven) stored = stored && model.SetSpeed(command.speed) != LightChange::None;
  if (command.colour != CommandLine::kNotGiven) {
    const int red = command.colour >> 16, green = (command.colour >> 8) & kByteMask, blue = command.colour & kByteMask;
    if ((info->attribute & (kLightFreeColour | kLightColourful)) != 0) {
      stored = stored && model.SetColour(red, green, blue) != LightChange::None;
      // A colour picked for a mode with the colourful switch turns the switch off, as on the page.
      if ((info->attribute & kLightColourful) != 0) stored = stored && model.SetColourful(false, false) != LightChange::None;
    } else {
      // A palette mode gets the index of the palette button. LightValueProblem has already
      // required the colour to be in the palette, so the index found here is never -1.
      stored = stored && model.SetColorIndex(PaletteIndex(red | green << 8 | blue << 16), 0) != LightChange::None;
    }
  }
  // Music and screen modes are only stored, not applied through LightCommands; for them sent
  // equals stored.
  const bool live = (info->attribute & (kLightMusic | kLightScreen)) != 0;
  bool sent = stored;
  if (stored && !live) {
    LightCommands commands(target.devices, target.store, model);
    commands.SetLightIndexMap(target.layout.lightIndexMap);
    sent = commands.ApplyLight();
  }
  // On failure, the chosen mode's record and the previous current mode are written back. The
  // message tells whether the store or the keyboard refused.
  if (!sent) {
    // The store keeps what the keyboard shows.
    model.Update(info->mode, before);
    model.SelectMode(previousMode);
    err += stored ? L"keyloft: the keyboard did not take the light mode; nothing was changed\n"
                  : L"keyloft: the store could not keep the light settings; nothing was changed\n";
    return kExitFailed;
  }
  out += L"Light mode set to " + EnglishName(*info) + L"\n";
  if (live) out += L"Keyloft drives the keys in this mode while it runs.\n";
  return kExitOk;
}

// ---- messages of the hand-over
//
// request: "KLRQ", u32 argument count, then each argument as u32 length + UTF-8 bytes
// answer:  "KLAN", u32 exit code, u32 length + UTF-8 standard output, u32 length + UTF-8 errors
// (u32: little-endian)

constexpr char kRequestTag[] = "KLRQ";
constexpr char kAnswerTag[] = "KLAN";
constexpr size_t kTagBytes = 4;
constexpr int kMaxExitCode = 255;

// Writes value as four bytes, lowest first: 258 gives 02 01 00 00.
void PutNumber(std::string& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & kByteMask));
}

// The length prefix counts the bytes of the UTF-8 text, not its characters.
void PutText(std::string& bytes, const std::string& text) {
  PutNumber(bytes, static_cast<uint32_t>(text.size()));
  bytes += text;
}

// Reads a message from front to back. m_ok turns false on a wrong tag or on any read past the end,
// and it stays false. Later reads then return 0 or an empty text, so the caller checks Ok or
// Complete once.
class Reader {
 public:
  // A payload shorter than the tag compares unequal, so m_ok starts false; reading starts just
  // after the tag.
  Reader(const std::string& bytes, const char* tag) : m_bytes(bytes), m_ok(bytes.compare(0, kTagBytes, tag) == 0) {
    m_at = kTagBytes;
  }
  uint32_t Number() {
    // m_at never passes the size, so the subtraction gives the bytes left.
    if (!m_ok || m_bytes.size() - m_at < 4) {
      m_ok = false;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_at++])) << (8 * i);
    return value;
  }
  std::string Text() {
    const uint32_t size = Number();
    // A length over kMaxCommandText, or beyond the bytes left, fails before anything is copied.
    if (!m_ok || size > kMaxCommandText || m_bytes.size() - m_at < size) {
      m_ok = false;
      return {};
    }
    std::string text = m_bytes.substr(m_at, size);
    m_at += size;
    return text;
  }
  // Everything read, nothing left over.
  bool Complete() const { return m_ok && m_at == m_bytes.size(); }
  bool Ok() const { return m_ok; }

 private:
  // A reference: the payload passed in must outlive the Reader.
  const std::string& m_bytes;
  bool m_ok;
  size_t m_at = 0;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine command;
  // The first --virtual-keyboard is taken out wherever it stands, before the option is looked at,
  // so "--list --virtual-keyboard" and "--virtual-keyboard --list" give the same command.
  std::vector<std::string> rest = args;
  const auto virtualFlag = std::find(rest.begin(), rest.end(), "--virtual-keyboard");
  if (virtualFlag != rest.end()) {
    command.virtualKeyboard = true;
    rest.erase(virtualFlag);
  }
  // --screenshot and its file are removed. Anything left after that is an error, since the
  // screenshot belongs to the window alone.
  const auto screenshotFlag = std::find(rest.begin(), rest.end(), "--screenshot");
  if (screenshotFlag != rest.end()) {
    if (screenshotFlag + 1 == rest.end()) {
      command.error = "--screenshot takes 1 operand(s)";
      return command;
    }
    command.screenshot = Utf8ToWide(*(screenshotFlag + 1));
    rest.erase(screenshotFlag, screenshotFlag + 2);
    if (!rest.empty()) {
      command.error = "--screenshot goes with the window only";
      return command;
    }
  }
  // With nothing left, action stays Window.
  if (rest.empty()) return command;  // the window, perhaps with the virtual keyboard
  // Only rest[0] is looked up as the option.
  const auto option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) { return rest[0] == o.name; });
  if (option == std::end(kOptions)) {
    command.error = "unknown option " + rest[0];
    return command;
  }
  // --set-light has a variable number of operands, so it skips the count check below, and action
  // is set only when its operands parse.
  if (option->action == CommandLine::Action::SetLight) {
    command.error = ParseSetLight(rest, command);
    if (command.error.empty()) command.action = option->action;
    return command;
  }
  // For example, "--export-profile Work out.klp" has 3 words, which is 1 plus its 2 operands.
  if (static_cast<int>(rest.size()) != 1 + option->operands) {
    command.error = std::string(option->name) + " takes " + std::to_string(option->operands) + " operand(s)";
    return command;
  }
  command.action = option->action;
  switch (command.action) {
    case CommandLine::Action::ExportProfile:
      command.profileName = Utf8ToWide(rest[1]);
      command.file = Utf8ToWide(rest[2]);
      break;
    case CommandLine::Action::ImportProfile:
      command.file = Utf8ToWide(rest[1]);
      break;
    case CommandLine::Action::SleepTime:
      // action is already SleepTime when the number fails; the error text is what marks the
      // command as not understood.
      if (!ParseSleepTime(rest[1], command.number)) command.error = "--sleep-time takes a number from 1 to 4";
      break;
    default:
      break;
  }
  return command;
}

// Writes the command back as arguments that ParseCommandLine turns into the same command. Window
// has no entry in kOptions, so for it only --virtual-keyboard, if set, comes out; the screenshot
// file is never written.
std::vector<std::string> CommandArguments(const CommandLine& command) {
  std::vector<std::string> args;
  if (command.virtualKeyboard) args.push_back("--virtual-keyboard");
  const auto option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) { return o.action == command.action; });
  if (option == std::end(kOptions)) return args;
  args.push_back(option->name);
  switch (command.action) {
    case CommandLine::Action::ExportProfile:
      args.push_back(WideToUtf8(command.profileName));
      args.push_back(WideToUtf8(command.file));
      break;
    case CommandLine::Action::ImportProfile:
      args.push_back(WideToUtf8(command.file));
      break;
    case CommandLine::Action::SleepTime:
      args.push_back(std::to_string(command.number));
      break;
    case CommandLine::Action::SetLight: {
      args.push_back(WideToUtf8(command.lightMode));
      // Only the values that were given are written, so parsing them back leaves the others at
      // kNotGiven.
      if (command.brightness != CommandLine::kNotGiven) args.insert(args.end(), {"--brightness", std::to_string(command.brightness)});
      if (command.speed != CommandLine::kNotGiven) args.insert(args.end(), {"--speed", std::to_string(command.speed)});
      if (command.colour != CommandLine::kNotGiven) {
        char colour[kColourDigits + 1];
        // Six upper-case digits, red first: 0x00A0FF becomes "00A0FF", which ParseColour reads
        // back as the same value.
        std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(command.colour) & kRgbBits);  // parsed as RRGGBB
        args.insert(args.end(), {"--colour", colour});
      }
      break;
    }
    default:
      break;
  }
  return args;
}

int RunCommand(const CommandLine& command, IHidBackend& backend, const Clock& clock, const Configuration& config,
               DataStore& store, const std::wstring& dataFolder, std::wstring& out, std::wstring& err) {
  // The keyboards are opened for every command. The store and layout are loaded for all commands
  // except --doctor and --list, which use only the devices and the configuration.
  Keyboards keyboards(backend, clock, config);
  KeyboardLayout layout;
  const bool needsStore = command.action != CommandLine::Action::Doctor && command.action != CommandLine::Action::List;
  if (needsStore &&
      !LoadKeyboardModel(config, kServedDeviceType, store, dataFolder, platform::ModuleFolder(), layout).storeOpen) {
    err += L"keyloft: the profile store cannot be opened in " + dataFolder + L"\n";
    return kExitFailed;
  }
  // CommandTarget holds references to the keyboards, store and layout, which live until this call
  // returns.
  return RunKeyboardCommand(command, CommandTarget{keyboards.Set(), store, config, layout}, out, err);
}

int RunKeyboardCommand(const CommandLine& command, const CommandTarget& target, std::wstring& out, std::wstring& err) {
  // A Profiles over the store is built for every action, but its list is loaded only for the
  // profile and sleep-time commands.
  KeyboardProfileDevice profileDevice(target.devices);
  Profiles profiles(target.store, profileDevice);
  switch (command.action) {
    case CommandLine::Action::Doctor:
      return Doctor(target.devices, target.config, out);
    case CommandLine::Action::List:
      return List(target.devices, target.config, out);
    case CommandLine::Action::ExportProfile:
      profiles.LoadProfileList();
      return ExportProfileCommand(command, profiles, out, err);
    case CommandLine::Action::ImportProfile:
      profiles.LoadProfileList();
      return ImportProfileCommand(command, target, profiles, out, err);
    case CommandLine::Action::SleepTime:
      profiles.LoadProfileList();  // an empty store gets its defaults first, as the window gives it
      return SleepTimeCommand(command, target, out, err);
    case CommandLine::Action::SetLight:
      return SetLightCommand(command, target, out, err);
    case CommandLine::Action::Window:
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      break;
  }
  // Window, Help and Version are not run here; they end with exit code 2.
  err += L"keyloft: nothing to run\n";
  return kExitUsage;
}

std::string EncodeCommandRequest(const std::vector<std::string>& args) {
  // The request starts with the tag's four bytes without its terminating null, then the count and
  // each argument.
  std::string bytes(kRequestTag, kTagBytes);
  PutNumber(bytes, static_cast<uint32_t>(args.size()));
  for (const std::string& arg : args) PutText(bytes, arg);
  return bytes;
}

bool DecodeCommandRequest(const std::string& payload, std::vector<std::string>& args) {
  args.clear();
  Reader reader(payload, kRequestTag);
  const uint32_t count = reader.Number();
  // A count over kMaxCommandArguments is refused before any argument is read.
  if (!reader.Ok() || count > kMaxCommandArguments) return false;
  // The loop stops at the first failed read. Complete then also refuses bytes left over after the
  // last argument, and any refusal leaves args empty.
  for (uint32_t i = 0; i < count && reader.Ok(); ++i) args.push_back(reader.Text());
  if (reader.Complete()) return true;
  args.clear();
  return false;
}

std::string EncodeCommandAnswer(const CommandAnswer& answer) {
  std::string bytes(kAnswerTag, kTagBytes);
  // The exit code goes out as its unsigned 32-bit value.
  PutNumber(bytes, static_cast<uint32_t>(answer.code));
  // A text beyond the limit is cut: the other side would refuse the whole answer.
  for (const std::wstring* text : {&answer.out, &answer.err}) {
    std::string utf8 = WideToUtf8(*text);
    if (utf8.size() > kMaxCommandText) utf8.resize(kMaxCommandText);
    PutText(bytes, utf8);
  }
  return bytes;
}

bool DecodeCommandAnswer(const std::string& payload, CommandAnswer& answer) {
  Reader reader(payload, kAnswerTag);
  const uint32_t code = reader.Number();
  const std::string out = reader.Text();
  const std::string err = reader.Text();
  // The code must lie within 0 to 255, and answer is changed only after every check passes, so a
  // refused payload leaves it as it was.
  if (!reader.Complete() || code > kMaxExitCode) return false;
  answer.code = static_cast<int>(code);
  answer.out = Utf8ToWide(out);
  answer.err = Utf8ToWide(err);
  return true;
}

}  // namespace kl
