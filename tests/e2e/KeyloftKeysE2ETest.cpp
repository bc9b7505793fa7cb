// The real keyloft's keys page and profiles driven with XTest only: the key functions, key
// blocks and resets that reach the virtual keyboard (its report log) and the rows the store file
// holds afterwards. Files go in and out through the program's own file dialog (no portal runs
// here), walked to a folder and given a file name through its name field.
#include <map>
#include <tuple>

#include "tests/e2e/KeyloftFixture.h"
// After Xlib (in the fixture).
#include <X11/XKBlib.h>

namespace kl::test {
namespace {

// Places in the window (client coordinates).
const Rect kResetKeysButton{120, 370, 200, 40};  // on the settings page
const Rect kMacroImportButton{200, 632, 80, 36};  // on the macro page
const Rect kFirstMacroRow{160, 166, 200, 28};     // its list, right of the row icon
// The keys page: the keyboard picture, the profile panel and the palette.
const Rect kKeyD{328, 310, 36, 34};
const Rect kKeyF1{248, 149, 36, 34};  // locked on the Fn layer
const Rect kAddButton{108, 477, 36, 36};
const Rect kDeleteButton{154, 477, 36, 36};
const Rect kRenameButton{200, 477, 36, 36};
const Rect kImportButton{246, 477, 36, 36};
const Rect kExportButton{292, 477, 36, 36};
const Rect kBaseLayerButton{108, 641, 109, 30};
const Rect kFnLayerButton{223, 641, 109, 30};
const Rect kFnOnButton{223, 677, 109, 30};
const Rect kPaletteC{537, 648, 28, 28};
const Rect kPaletteVolumeUp{802, 473, 43, 28};
constexpr int kProfileRowsTop = 520;
constexpr int kProfileRowHeight = 28;
Rect ProfileRow(int row) { return {109, kProfileRowsTop + row * kProfileRowHeight, 220, kProfileRowHeight}; }

// The key menu: rows of 35 pixels under a 6-pixel margin, in this order.
enum MenuRow { kMenuDefault, kMenuMacro, kMenuShortcut, kMenuDisable };
constexpr int kMenuTop = 6;
constexpr int kMenuRow = 35;
// The custom-key dialog (its own coordinates): the value box and the apply button.
const Rect kValueBox{410, 160, 200, 38};
const Rect kApplyButton{490, 310, 120, 38};
// The file dialog (its own coordinates): the name field and the open / save button.
const Rect kFileNameField{120, 362, 500, 32};
const Rect kFileAcceptButton{390, 428, 110, 32};

// HID usages and the palette's item numbers as the keyboard gets them.
constexpr uint8_t kUsageA = 0x04, kUsageB = 0x05, kUsageC = 0x06, kUsageD = 0x07, kUsageF1 = 0x3A;
constexpr uint8_t kUsageH = 0x0B, kUsageI = 0x0C, kUsageLeftCtrl = 0xE0;
constexpr int kVolumeUpItem = 234;
// 0x04 byte 6 and a key block's byte 0: the layer the keyboard fills.
constexpr uint8_t kBaseLayer = 1, kFnLayer = 2;
constexpr uint8_t kDisabledFunction = 1;
constexpr uint8_t kKeyUp = 0x80;  // on an event's delay byte
constexpr size_t kBlockPieceBytes = 54;
constexpr int kExitOnClose = 2;  // the stored answer of the close button's question

// A macro file: "H", "i" typed with 30, 40, 50, 60 ms after the events, played twice.
constexpr const char kMacroFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
    "<macroinfo name=\"ignored\" times=\"2\" type=\"1\" delaytime=\"0\"/>\r\n<macroitems>\r\n"
    "<item desc=\"H\" type=\"2\" value=\"72\" delay_time=\"30\"/>\r\n"
    "<item desc=\"H\" type=\"3\" value=\"72\" delay_time=\"40\"/>\r\n"
    "<item desc=\"I\" type=\"2\" value=\"73\" delay_time=\"50\"/>\r\n"
    "<item desc=\"I\" type=\"3\" value=\"73\" delay_time=\"60\"/>\r\n"
    "</macroitems>\r\n</macro>\r\n";
// What the keyboard's block for a key bound to that macro starts with (after layer and key):
// play count, event count, then usage and delay byte per event (tens of ms, bit 7 on key up).
const std::vector<uint8_t> kMacroBlockTail = {2, 4, kUsageH, 3, kUsageH, 4 | kKeyUp, kUsageI, 5, kUsageI, 6 | kKeyUp};

class KeyloftKeysE2ETest : public KeyloftPagesE2ETest {
 protected:
  std::string KeyRow(int profile, int layer, int key) {
    return StoreText("SELECT macro_type || ',' || macro_value FROM t_key_macro_data WHERE profile=" + std::to_string(profile) +
                     " AND fn_layer=" + std::to_string(layer) + " AND key_code=" + std::to_string(key))
        .value_or("none");
  }
  std::string StoreNumber(const std::string& sql) { return StoreText(sql).value_or("none"); }

  bool Idle() {
    const ::Window wait = FindWindow("WaitDlg");
    return wait == 0 || !Shown(wait);
  }
  bool Showing(const char* title, ::Window& window) {
    window = FindWindow(title);
    return window != 0 && Shown(window);
  }

  void ClickOn(::Window window, const Rect& r) {
    const Rect at = ScreenRect(window);
    Click(at.x + r.cx(), at.y + r.cy());
  }

  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, sym), down ? True : False, 0);
    XSync(m_dpy, False);
    usleep(10000);
  }
  // Types ASCII text, with Shift for the characters on a key's second level.
  void Type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
      const bool shifted = XkbKeycodeToKeysym(m_dpy, XKeysymToKeycode(m_dpy, sym), 0, 0) != sym;
      if (shifted) Key(XK_Shift_L, true);
      Key(sym, true);
      Key(sym, false);
      if (shifted) Key(XK_Shift_L, false);
    }
  }
  void SelectAllText() {
    Key(XK_Control_L, true);
    Key(XK_a, true);
    Key(XK_a, false);
    Key(XK_Control_L, false);
  }

  // Opens another page from its side tab: the title band changes.
  void SwitchTo(const Rect& tab) {
    const std::vector<unsigned long> title = Pixels(kPageTitle);
    ASSERT_TRUE(ClickUntil(tab, [&] { return Pixels(kPageTitle) != title; })) << "the page did not open";
  }

  // Right-clicks `key` and picks `row` of the key menu.
  void KeyMenu(const Rect& key, MenuRow row) {
    ::Window menu = 0;
    ASSERT_TRUE(Eventually([&] {
      RightClickIn(key);
      return Eventually([&] { return Showing("Menu Window", menu); }, 1);
    })) << "no key menu";
    const Rect at = ScreenRect(menu);
    Click(at.cx(), at.y + kMenuTop + row * kMenuRow + kMenuRow / 2);
    ASSERT_TRUE(Eventually([&] { return !Showing("Menu Window", menu); })) << "the menu stayed";
  }

  // In the open custom-key dialog: picks row `valueRow` of the value box and applies.
  void ApplyCustomKey(int valueRow) {
    ::Window dialog = 0;
    ASSERT_TRUE(Eventually([&] { return Showing("CustomKeyDlg", dialog); })) << "no custom-key dialog";
    if (valueRow > 0) {
      ::Window drop = 0;
      ClickOn(dialog, kValueBox);
      ASSERT_TRUE(Eventually([&] { return Showing("ComboWnd", drop); })) << "the value box did not open";
      const Rect at = ScreenRect(drop);
      Click(at.cx(), at.y + kDropBorder + valueRow * kDropRow + kDropRow / 2);
      ASSERT_TRUE(Eventually([&] { return !Showing("ComboWnd", drop); }));
    }
    ClickOn(dialog, kApplyButton);
    ASSERT_TRUE(Eventually([&] { return !Showing("CustomKeyDlg", dialog); })) << "the dialog stayed open";
  }

  // In the file dialog that `opener` opens: walks to `folder` from the root, one folder name
  // typed into the name field and accepted at a time (the field takes 120 characters, less than
  // a scratch folder's path may have), then types `name` and accepts the file.
  void ChooseFile(const Rect& opener, const std::filesystem::path& folder, const std::string& name) {
    ::Window dialog = 0;
    ASSERT_TRUE(Eventually([&] {
      ClickIn(opener);
      return Eventually([&] { return Showing("FileDialog", dialog); }, 1);
    })) << "no file dialog";
    std::vector<std::string> typed = {"/"};
    for (const std::filesystem::path& part : folder.relative_path()) typed.push_back(part.string());
    typed.push_back(name);
    for (const std::string& text : typed) {
      ClickOn(dialog, kFileNameField);
      SelectAllText();
      Type(text);
      ClickOn(dialog, kFileAcceptButton);
    }
    ASSERT_TRUE(Eventually([&] { return !Showing("FileDialog", dialog); })) << "the file dialog stayed open";
  }

  // Through the macro page's import button: the macro named `name` (after the file) lands in
  // the store; answers its id.
  std::string ImportMacro(const std::string& name) {
    WriteBytes(m_folder / (name + ".xml"), kMacroFile);
    SwitchTo(kMacrosTab);
    ChooseFile(kMacroImportButton, m_folder, name + ".xml");
    const std::string id = "SELECT macro_id FROM t_macro_data WHERE name='" + name + "'";
    EXPECT_TRUE(Eventually([&] { return StoreText(id).has_value(); })) << "the macro was not imported";
    SwitchTo(kKeysTab);
    return StoreNumber(id);
  }

  // Selects `key` and clicks `item` in the palette until the store holds `row` for it.
  bool AssignFromPalette(const Rect& key, const Rect& item, int profile, int layer, int usage, const std::string& row) {
    return Eventually([&] {
      ClickIn(key);
      ClickIn(item);
      return Eventually([&] { return KeyRow(profile, layer, usage) == row; }, 1);
    });
  }

  struct Upload {
    size_t resets = 0;                         // 0x0F commands in the whole log
    std::map<std::pair<int, int>, int> keys;   // (layer, usage) -> function byte, since the last 0x0F
    std::map<std::pair<int, int>, std::vector<uint8_t>> blocks;  // (layer, usage) -> key block, since the last 0x0F
  };
  // What the keyboard was told since its last key reset, and how many resets it had.
  Upload KeyboardKeys() {
    Upload upload;
    std::vector<uint8_t> block;
    for (const vkb::LogEntry& entry : KeyboardLog()) {
      const vkb::DecodedReport report = vkb::DecodeReport(entry);
      if (entry.direction != vkb::Direction::Out || report.framing != vkb::Framing::Series300) continue;
      const std::vector<uint8_t>& p = report.payload;
      switch (report.code) {
        case 0x0F:
          ++upload.resets;
          upload.keys.clear();
          upload.blocks.clear();
          break;
        case 0x04:
          upload.keys[{p.at(0), p.at(1)}] = p.at(2);
          upload.blocks.erase({p.at(0), p.at(1)});
          break;
        case 0x00:
        case 0x01:
        case 0x02:
          if (report.code == 0) block.clear();
          block.insert(block.end(), p.begin(), p.begin() + kBlockPieceBytes);
          if (report.code == 2) {
            upload.blocks[{block.at(0), block.at(1)}] = block;
            upload.keys.erase({block.at(0), block.at(1)});
          }
          break;
        default: break;
      }
    }
    return upload;
  }
  // The key's function byte on the keyboard; -1 when it got none since its last reset.
  int KeyFunction(int layer, int usage) {
    const Upload upload = KeyboardKeys();
    const auto found = upload.keys.find({layer, usage});
    return found == upload.keys.end() ? -1 : found->second;
  }
  // The key's block on the keyboard without its trailing zeros; empty when it has none.
  std::vector<uint8_t> KeyBlock(int layer, int usage) {
    const Upload upload = KeyboardKeys();
    const auto found = upload.blocks.find({layer, usage});
    if (found == upload.blocks.end()) return {};
    std::vector<uint8_t> block = found->second;
    while (!block.empty() && block.back() == 0) block.pop_back();
    return block;
  }
  static std::vector<uint8_t> Block(uint8_t layer, uint8_t usage, const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> block = {layer, usage};
    block.insert(block.end(), tail.begin(), tail.end());
    return block;
  }
};

TEST_F(KeyloftKeysE2ETest, FnLayerFunctionGoesToLayerTwoLockedKeysRefuseAndTheFnSwitchIsSent) {
  StartKeyloft();
  OpenPage(kKeysTab);
  ASSERT_TRUE(ClickUntil(kFnLayerButton, [&] { return StoreText("SELECT value FROM t_configdata WHERE key='fn_layer'") == "1"; }));
  ASSERT_TRUE(AssignFromPalette(kKeyA, kPaletteVolumeUp, 1, 1, kUsageA, "2," + std::to_string(kVolumeUpItem)))
      << KeyRow(1, 1, kUsageA);
  EXPECT_TRUE(Eventually([&] { return KeyFunction(kFnLayer, kUsageA) == kVolumeUpItem; })) << KeyFunction(kFnLayer, kUsageA);
  // The base layer keeps its A.
  EXPECT_EQ(KeyRow(1, 0, kUsageA), "none");
  EXPECT_EQ(KeyFunction(kBaseLayer, kUsageA), -1);

  // F1 is locked on the Fn layer: the palette is refused with a message, nothing is stored or sent.
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  ::Window box = 0;
  ASSERT_TRUE(Eventually([&] {
    ClickIn(kKeyF1);
    ClickIn(kPaletteVolumeUp);
    return Eventually([&] { return Showing("MessageBox", box); }, 1);
  })) << "no refusal for a locked key";
  ConfirmMessage();
  EXPECT_EQ(KeyRow(1, 1, kUsageF1), "none");
  EXPECT_EQ(KeyFunction(kFnLayer, kUsageF1), -1);

  // Back on the base layer; the keyboard's Fn switch goes on at once and is remembered.
  ASSERT_TRUE(ClickUntil(kBaseLayerButton, [&] { return StoreText("SELECT value FROM t_configdata WHERE key='fn_layer'") == "0"; }));
  ASSERT_TRUE(ClickUntil(kFnOnButton, [&] { return StoreText("SELECT value FROM t_configdata WHERE key='fn_switch'") == "1"; }));
  const std::vector<std::vector<uint8_t>> fnSwitch = Payloads(0x10);
  ASSERT_FALSE(fnSwitch.empty());
  EXPECT_EQ(fnSwitch.back().at(0), 1);
}

TEST_F(KeyloftKeysE2ETest, KeyMenuDisablesAKeyAndGivesItsDefaultBack) {
  StartKeyloft();
  OpenPage(kKeysTab);
  KeyMenu(kKeyA, kMenuDisable);
  EXPECT_TRUE(Eventually([&] { return KeyRow(1, 0, kUsageA) == "1,1"; })) << KeyRow(1, 0, kUsageA);
  EXPECT_TRUE(Eventually([&] { return KeyFunction(kBaseLayer, kUsageA) == kDisabledFunction; }))
      << KeyFunction(kBaseLayer, kUsageA);

  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  KeyMenu(kKeyA, kMenuDefault);
  EXPECT_TRUE(Eventually([&] { return KeyRow(1, 0, kUsageA) == "none"; })) << KeyRow(1, 0, kUsageA);
  EXPECT_TRUE(Eventually([&] { return KeyFunction(kBaseLayer, kUsageA) == 0; })) << KeyFunction(kBaseLayer, kUsageA);
}

TEST_F(KeyloftKeysE2ETest, CustomKeyDialogBindsCopyAsAShortcut) {
  StartKeyloft();
  OpenPage(kKeysTab);
  constexpr int kCopyRow = 1;  // after "Select all"
  KeyMenu(kKeyA, kMenuShortcut);
  ApplyCustomKey(kCopyRow);
  EXPECT_TRUE(Eventually([&] { return KeyRow(1, 0, kUsageA) == "7,2"; })) << KeyRow(1, 0, kUsageA);
  // Played once: Ctrl down, C down, C up, Ctrl up, 10 ms apart.
  const std::vector<uint8_t> copy = Block(kBaseLayer, kUsageA, {1, 4, kUsageLeftCtrl, 1, kUsageC, 1, kUsageC, 1 | kKeyUp, kUsageLeftCtrl, 1 | kKeyUp});
  EXPECT_TRUE(Eventually([&] { return KeyBlock(kBaseLayer, kUsageA) == copy; }));
}

TEST_F(KeyloftKeysE2ETest, CustomKeyDialogBindsAnImportedMacro) {
  StartKeyloft();
  OpenPage(kKeysTab);
  const std::string macro = ImportMacro("hello");
  KeyMenu(kKeyD, kMenuMacro);
  ApplyCustomKey(0);  // the only macro
  EXPECT_TRUE(Eventually([&] { return KeyRow(1, 0, kUsageD) == "3," + macro; })) << KeyRow(1, 0, kUsageD);
  EXPECT_TRUE(Eventually([&] { return KeyBlock(kBaseLayer, kUsageD) == Block(kBaseLayer, kUsageD, kMacroBlockTail); }));
}

TEST_F(KeyloftKeysE2ETest, ResetGivesEveryKeyItsDefaultOnTheKeyboardAndInTheStore) {
  StartKeyloft();
  OpenPage(kKeysTab);
  ASSERT_TRUE(AssignFromPalette(kKeyA, kPaletteB, 1, 0, kUsageA, "2," + std::to_string(kUsageB)));
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  KeyMenu(kKeyD, kMenuDisable);
  ASSERT_TRUE(Eventually([&] { return KeyFunction(kBaseLayer, kUsageD) == kDisabledFunction; }));
  ASSERT_EQ(KeyFunction(kBaseLayer, kUsageA), kUsageB);
  const size_t resets = KeyboardKeys().resets;

  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  SwitchTo(kSettingsTab);
  ClickIn(kResetKeysButton);
  ConfirmMessage();
  EXPECT_TRUE(Eventually([&] { return StoreNumber("SELECT count(*) FROM t_key_macro_data WHERE profile=1") == "0"; }));
  // A new reset, and no key function after it.
  Upload after;
  EXPECT_TRUE(Eventually([&] { return (after = KeyboardKeys()).resets > resets; })) << "no key reset at the keyboard";
  EXPECT_TRUE(after.keys.empty());
  EXPECT_TRUE(after.blocks.empty());
}

TEST_F(KeyloftKeysE2ETest, ProfilesAddRenameSwitchAndDelete) {
  StartKeyloft();
  OpenPage(kKeysTab);
  ASSERT_TRUE(AssignFromPalette(kKeyA, kPaletteB, 1, 0, kUsageA, "2," + std::to_string(kUsageB)));
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  size_t resets = KeyboardKeys().resets;

  // Add: a fourth profile, shown and sent to the keyboard (empty: no key functions).
  const std::string newest = "SELECT max(profile) FROM t_profile_data";
  ASSERT_TRUE(ClickUntil(kAddButton, [&] { return StoreNumber("SELECT count(*) FROM t_profile_data") == "4"; }));
  const std::string added = StoreNumber(newest);
  const std::string name = "SELECT name FROM t_profile_data WHERE profile=" + added;
  EXPECT_EQ(StoreNumber(name), "Profile 4");
  Upload upload;
  EXPECT_TRUE(Eventually([&] { return (upload = KeyboardKeys()).resets > resets; }));
  EXPECT_TRUE(upload.keys.empty());

  // Rename in place: a forbidden word is refused with a message and the old name stays.
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  const std::vector<unsigned long> shownName = Pixels(ProfileRow(3));
  ClickIn(kRenameButton);
  SelectAllText();
  Type("shit happens");
  Key(XK_Return, true);
  Key(XK_Return, false);
  ConfirmMessage();
  EXPECT_EQ(StoreNumber(name), "Profile 4");
  EXPECT_TRUE(Eventually([&] { return Pixels(ProfileRow(3)) == shownName; })) << "the row kept the refused name";
  ClickIn(kRenameButton);
  SelectAllText();
  Type("Gaming");
  Key(XK_Return, true);
  Key(XK_Return, false);
  EXPECT_TRUE(Eventually([&] { return StoreNumber(name) == "Gaming"; })) << StoreNumber(name);
  EXPECT_EQ(FindWindow("MessageBox"), 0u);

  const int gaming = std::stoi(added);
  ASSERT_TRUE(AssignFromPalette(kKeyA, kPaletteC, gaming, 0, kUsageA, "2," + std::to_string(kUsageC)));
  ASSERT_TRUE(Eventually([&] { return Idle(); }));

  // Switch: the keyboard is reset and gets the chosen profile's keys; the store remembers it.
  const std::string current = "SELECT profile FROM t_profile_data WHERE status=1";
  for (const auto& [row, profile, usage] : {std::tuple{0, 1, kUsageB}, std::tuple{3, gaming, kUsageC}}) {
    resets = KeyboardKeys().resets;
    ASSERT_TRUE(ClickUntil(ProfileRow(row), [&] { return StoreNumber(current) == std::to_string(profile); }))
        << "row " << row;
    EXPECT_TRUE(Eventually([&] {
      upload = KeyboardKeys();
      return upload.resets > resets && upload.keys[{kBaseLayer, kUsageA}] == usage;
    })) << "profile " << profile << " did not reach the keyboard";
    ASSERT_TRUE(Eventually([&] { return Idle(); }));
  }

  // Delete the selected profile (Gaming): gone from the store, the keyboard holds the profile
  // before it (Profile 3: no key functions).
  resets = KeyboardKeys().resets;
  ClickIn(kDeleteButton);
  ConfirmMessage();
  EXPECT_TRUE(Eventually([&] { return StoreNumber("SELECT count(*) FROM t_profile_data") == "3"; }));
  EXPECT_EQ(StoreText(name), std::nullopt);
  EXPECT_TRUE(Eventually([&] { return StoreNumber(current) == "3"; })) << StoreNumber(current);
  EXPECT_TRUE(Eventually([&] { return (upload = KeyboardKeys()).resets > resets; }));
  EXPECT_TRUE(upload.keys.empty());
}

TEST_F(KeyloftKeysE2ETest, ExportedProfileComesBackWithItsMacro) {
  SetExitMode(kExitOnClose);
  StartKeyloft();
  OpenPage(kKeysTab);
  const std::string macro = ImportMacro("hello");
  KeyMenu(kKeyD, kMenuMacro);
  ApplyCustomKey(0);
  ASSERT_TRUE(Eventually([&] { return KeyRow(1, 0, kUsageD) == "3," + macro; }));
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  ASSERT_TRUE(AssignFromPalette(kKeyA, kPaletteB, 1, 0, kUsageA, "2," + std::to_string(kUsageB)));
  ASSERT_TRUE(Eventually([&] { return Idle(); }));

  const std::filesystem::path file = m_folder / "travel.xml";
  ChooseFile(kExportButton, m_folder, "travel");  // the dialog adds ".xml"
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(file); })) << "nothing exported";

  // Imported into the same store: a new profile named after the file, bound to the same
  // macro (no copy of it).
  const std::string travel = "SELECT profile FROM t_profile_data WHERE name='travel'";
  ChooseFile(kImportButton, m_folder, "travel.xml");
  ASSERT_TRUE(Eventually([&] { return StoreText(travel).has_value(); })) << "no imported profile";
  const int copy = std::stoi(StoreNumber(travel));
  EXPECT_EQ(KeyRow(copy, 0, kUsageD), "3," + macro);
  EXPECT_EQ(KeyRow(copy, 0, kUsageA), "2," + std::to_string(kUsageB));
  EXPECT_EQ(StoreNumber("SELECT count(*) FROM t_macro_data"), "1");

  // Into a fresh store (another computer): the macro comes with the profile, and the
  // keyboard gets both keys.
  const pid_t first = m_pid;
  int status = 0;
  ASSERT_TRUE(ClickUntil(kCloseButton, [&] { return waitpid(first, &status, WNOHANG) == first; }));
  m_pid = -1;
  std::filesystem::remove_all(m_folder / "data");
  StartKeyloft();
  OpenPage(kKeysTab);
  const size_t resets = KeyboardKeys().resets;
  ChooseFile(kImportButton, m_folder, "travel.xml");
  ASSERT_TRUE(Eventually([&] { return StoreText(travel).has_value(); })) << "no imported profile";
  const int imported = std::stoi(StoreNumber(travel));
  const std::string newMacro = StoreNumber("SELECT macro_id FROM t_macro_data WHERE name='hello'");
  EXPECT_EQ(StoreNumber("SELECT count(*) FROM t_macrorecord WHERE macro_id=" + newMacro), "4");
  EXPECT_EQ(KeyRow(imported, 0, kUsageD), "3," + newMacro);
  EXPECT_EQ(KeyRow(imported, 0, kUsageA), "2," + std::to_string(kUsageB));
  Upload upload;
  EXPECT_TRUE(Eventually([&] {
    upload = KeyboardKeys();
    return upload.resets > resets && upload.keys[{kBaseLayer, kUsageA}] == kUsageB && upload.blocks.contains({kBaseLayer, kUsageD});
  })) << "the imported profile did not reach the keyboard";
  EXPECT_EQ(KeyBlock(kBaseLayer, kUsageD), Block(kBaseLayer, kUsageD, kMacroBlockTail));
  // The macro page lists the macro that came with the profile.
  ASSERT_TRUE(Eventually([&] { return Idle(); }));
  SwitchTo(kMacrosTab);
  EXPECT_TRUE(Eventually([&] { return Drawn(kFirstMacroRow); })) << "the macro page shows no macro";
}

}  // namespace
}  // namespace kl::test
