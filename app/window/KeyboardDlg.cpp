/*
 * The program's main window: it builds the title band, a side tab strip with one layout per tab,
 * and the home page's status line and device list, then sends control and window messages first to
 * its own handlers and then to the pages. The worker, the hot-plug watch and the tray reach it
 * through OnUi and WaitOnUi, which move work onto the window thread and drop it once the m_alive
 * token is gone. The close button follows the stored exit mode and asks for one through
 * ExitChoiceDlg when none is stored. OnInitDialog creates the tray and starts the hot-plug watch
 * before the dispatcher runs its first tasks. The destructor clears m_running first, so any worker
 * waiting in WaitOnUi stops waiting.
 */
#include "app/window/KeyboardDlg.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "app/DeviceDoctor.h"
#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/keys/LoadKeyboardModel.h"
#include "app/window/ExitChoiceDlg.h"
#include "app/window/MessageBoxDlg.h"
#include "app/window/SideTabStrip.h"
#include "base/Encoding.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/MTabCtrl.h"
#include "velaui/controls/MTabLayout.h"
#include "velaui/controls/MText.h"
#include "velaui/core/CArea.h"
#include "velaui/core/Canvas.h"
#include "velaui/core/Image.h"
#include "velaui/core/MPicture.h"
#include "velaui/core/Manager.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/BatteryCtrl.h"
#include "velaui/keyboard/CDeviceCtrl.h"

namespace kl {

using namespace vela;

namespace {

// ARGB values are alpha, red, green, blue from the high byte down; the COLORREF values below hold
// blue, green, red.
constexpr ARGB kCaptionColour = 0xFF10A8FD;
constexpr COLORREF kBorderColour = 0xFDA810;  // the caption's blue, as a COLORREF
constexpr int kBorderTransparency = 50;
constexpr COLORREF kBandColour = 0x1A1511;
constexpr COLORREF kColumnColour = 0x27201C;
constexpr ARGB kNoticeColour = 0xFF969696;
constexpr ARGB kTextColour = 0xFFE8ECF0;
// Each system button image holds this many state frames side by side, passed to SetImage.
constexpr int kButtonStates = 4;
constexpr int kTabIconFrames = 3;
// Both the tab cell's height and the icon cell size; the strip itself is two pixels narrower (78).
constexpr int kTabItemSize = 80;
// The settings tab stands apart at the foot of the strip, its cell ending 36 px above the
// window's bottom edge, clear of the version line.
constexpr int kSettingsTabGap = 26;
// The home page's status line is wider than the device list under it: the refusal it may
// show is a long sentence.
constexpr int kStatusHalfWidth = 320;
// The period passed to SetMTimer in OnInitDialog.
constexpr UINT kControlTickMs = 10;
// WaitOnUi wakes this often to check m_running, so a wait ends within about 50 ms after the window
// starts closing.
constexpr int kUiWaitSliceMs = 50;
// A control id not built in this file; ApplyPageSet shows it for the 200 series when GetControl
// finds it.
constexpr int kFactoryRestoreButton = 196;
constexpr int kFullBattery = 100;  // the battery gauge's level before any is known
// Window message numbers that OnWindowMessage handles before the base class sees them.
constexpr UINT kMessageRecorderKey = 1654;
constexpr UINT kMessageTrayMenu = 1690;  // an item of the window's own tray menu, id in lParam
constexpr UINT kMessageTrayExit = 1691;
// kMessageTrayExit ends the program only when its lParam equals this value; any other lParam is
// swallowed.
constexpr LPARAM kTrayExitCode = 610;
constexpr UINT kMessageKeyMenu = 1825;
constexpr UINT kMessageMacroMenu = 1827;
constexpr UINT kMessageLanguageChanged = 2022;
constexpr int kTextVirtualOffer = 62;  // "%s (virtual keyboard, try it out)"
constexpr int kTextStoreSetAside = 910;      // "... They were kept as %s ..."
constexpr int kTextSavedSettingsCaption = 911;
constexpr int kTextKeyboardAccessCaption = 912;

// One side tab: its id, the text number used for both the tab label and the page title, the strip
// icon, and the control id of its MTabLayout.
struct TabInfo {
  int id;
  int text;
  const wchar_t* icon;
  UINT page;
  const wchar_t* titleIcon;  // the title band's page icon
};
// Order matters: it is the strip order and the index into InitUI's layouts. Home comes first, so
// its layout starts visible, and settings comes last, so PinLastItemToEnd pins it. Page ids match
// the text numbers except for settings (text 56, layout 54).
constexpr TabInfo kTabs[] = {
    {KeyboardDlg::kTabHome, 50, L"icon\\tab_home.png", 50, L""},
    {KeyboardDlg::kTabKeys, 51, L"icon\\tab_customkey.png", 51, L"icon\\icon_keyboard.png"},
    {KeyboardDlg::kTabMacros, 52, L"icon\\tab_macro.png", 52, L"icon\\icon_macro.png"},
    {KeyboardDlg::kTabLighting, 53, L"icon\\tab_light.png", 53, L"icon\\icon_lightmode.png"},
    {KeyboardDlg::kTabSettings, 56, L"icon\\tab_config.png", 54, L"icon\\icon_config.png"},
};

// A linear search over kTabs; nullptr for an unknown id, which ShowPage and ApplyLanguageTexts
// treat as nothing to do.
const TabInfo* FindTab(int id) {
  for (const TabInfo& tab : kTabs)
    if (tab.id == id) return &tab;
  return nullptr;
}

// Every visible string is fetched by number at the moment it is shown, which is why
// ApplyLanguageTexts must fetch each one again after a language change.
std::wstring Text(int number) { return GetText(kTextSection, number); }

// Registers a new control with the paint manager and hands back the same pointer for chaining;
// kind 1 for ordinary controls, while AddArea passes 0.
template <class T>
T* Add(MDialog& dlg, T* control, int kind = 1) {
  dlg.GetPaintManager().AddControl(control, kind);
  return control;
}

// The label is built with the text, then coloured, sized and aligned horizontally by `align`,
// always centred vertically.
MText* AddText(MDialog& dlg, UINT id, CRect rect, const std::wstring& text, ARGB colour, int size, int align) {
  auto* label = Add(dlg, new MText(&dlg, id, rect, text.c_str(), 1));
  label->SetTextColor(colour);
  label->SetFontWidth(size);
  label->SetAlignment(align, DT_VCENTER);
  label->SetResponse(0);  // a press on a label moves the window like one on the background
  return label;
}

// An empty file name leaves the picture without an image; the page icon is built this way and gets
// its image from ShowPage.
MPicture* AddPicture(MDialog& dlg, UINT id, CRect rect, const wchar_t* file) {
  auto* picture = Add(dlg, new MPicture(&dlg, id, rect, 1, 1));
  if (*file) picture->SetImage(file, 1);
  picture->SetResponse(0);  // decoration: a press on it moves the window
  return picture;
}

// The same value is given as both transparency arguments; border strips use 50, the title band and
// left column 0.
CArea* AddArea(MDialog& dlg, UINT id, CRect rect, int transparency, COLORREF fill) {
  auto* area = Add(dlg, new CArea(&dlg, id, rect, 1, 1), 0);
  area->SetTransparent(transparency, transparency, fill);
  return area;
}

// The one text number `tip` serves as the button's caption and its tooltip; UpdateCloseTooltip and
// ApplyLanguageTexts replace the tooltip later.
CImageButton* AddSystemButton(MDialog& dlg, UINT id, CRect rect, const wchar_t* image, int tip) {
  auto* button = Add(dlg, new CImageButton(&dlg, id, rect, Text(tip).c_str(), 1, 1));
  button->SetImage(image, kButtonStates);
  button->SetTooltip(Text(tip).c_str());
  return button;
}

}  // namespace

// The updater gets firmware addresses from m_layout, which LoadModel fills while m_deviceName is
// built, so that member must be declared, and thus initialised, before m_updater.
KeyboardDlg::KeyboardDlg(WindowEnvironment env, PageSet pages)
    : m_env(std::move(env)),
      m_pages(std::move(pages)),
      m_deviceName(LoadModel()),
      m_connection(m_env.devices, *this, m_env.config.modes, m_env.sysfsRoot),
      m_dispatcher(m_connection, *this, *this, m_env.clock),
      m_updater(*this,
                UpdateSources{m_env.config.version, m_env.config.upgradeUrl, m_layout.firmwareUrl,
                              m_layout.receiverFirmwareUrl, m_env.dataFolder},
                m_running) {}

// Returns the model name and fills m_layout. When the loader had to set the stored settings aside,
// the notice text gets that name in place of its first "%s" only. For example, "kept as %s" with
// "old.db" becomes "kept as old.db". SetStatusText shows the notice later.
std::wstring KeyboardDlg::LoadModel() {
  // Opens the model's store and reads its layout (keys, light modes, firmware addresses).
  const KeyboardModelLoad load =
      LoadKeyboardModel(m_env.config, kServedDeviceType, m_env.store, m_env.dataFolder, m_env.moduleFolder, m_layout);
  if (!load.storeSetAside.empty()) {
    m_storeNotice = Text(kTextStoreSetAside);
    if (const size_t at = m_storeNotice.find(L"%s"); at != std::wstring::npos)
      m_storeNotice.replace(at, 2, load.storeSetAside);
  }
  return load.modelName;
}

// Tear-down order: the running flag, then the hot-plug watch, the dispatcher, the tray and both
// wait dialogs.
KeyboardDlg::~KeyboardDlg() {
  m_running = false;  // a question or Reload the worker waits for gives up
  m_monitor.reset();
  m_dispatcher.Stop();
  m_tray.reset();
  m_wait.dialog.reset();
  m_downloadWait.dialog.reset();
}

// A frameless popup of kWidth by kHeight, centred; false when the window cannot be created.
bool KeyboardDlg::CreateMainWindow() {
  if (!Create(0, ApplicationName().c_str(), WS_POPUP, 0, CRect(0, 0, kWidth, kHeight))) return false;
  CenterWindow();
  return true;
}

// ---------------------------------------------------------------- building

int KeyboardDlg::OnInitDialog() {
  // The base class runs first. The tray must exist before anything asks TrayAvailable, and the
  // dispatcher starts last, after the hot-plug watch is up.
  const int result = MDialog::OnInitDialog();
  SetIcon(L"Keyloft.ico");
  // Turns text input composition off for this window.
  if (platform::WindowSystem* ws = platform::GetWindowSystem()) ws->SetImeEnabled(GetSafeHwnd(), false);
  CreateTray();
  UpdateCloseTooltip();
  SetMTimer(kControlTickMs);
  // A press on the bare background (no control takes it) moves the window.
  EnableWndDrag(1);
  StartHotPlugWatch();
  m_dispatcher.StartWithInitialTasks();
  return result;
}

// Builds every control of the window in z order: background, border, title band, caption, status
// icons, system buttons, page layouts, tab strip, home page, and last the pages' own controls.
void KeyboardDlg::InitUI(CRect client) {
  const int w = client.Width(), h = client.Height();
  auto* background = AddPicture(*this, kBackground, client, L"main_bkg.png");
  background->SetShowMode(SHOW_MODE_STRETCH);
  // Four one-pixel border strips (ids 31 to 34): left, right, top, bottom, in the caption's blue
  // at transparency 50.
  AddArea(*this, 31, CRect(0, 0, 1, h), kBorderTransparency, kBorderColour);
  AddArea(*this, 33, CRect(w - 1, 0, w, h), kBorderTransparency, kBorderColour);
  AddArea(*this, 32, CRect(0, 0, w, 1), kBorderTransparency, kBorderColour);
  AddArea(*this, 34, CRect(0, h - 1, w, h), kBorderTransparency, kBorderColour);
  AddArea(*this, kTitleBand, CRect(1, 1, w - 1, 50), 0, kBandColour);
  auto* caption = AddPicture(*this, kCaptionPicture, CRect(1, 1, w - 1, 61), L"pic_caption.png");
  caption->SetShowMode(SHOW_MODE_STRETCH);
  AddPicture(*this, kLogo, CRect(10, 12, 139, 62), L"logo\\logo.png");
  AddText(*this, kCaption, CRect(w / 2 - 150, 10, w / 2 + 150, 40), m_deviceName, kCaptionColour, 18, DT_CENTER);
  // The page icon starts without an image; ShowPage and SetPicture give it one.
  AddPicture(*this, kPageIcon, CRect(160, 16, 188, 44), L"");
  AddText(*this, kPageTitle, CRect(196, 10, 420, 50), L"", kTextColour, 16, DT_LEFT);

  // The battery gauge is 50 by 16 px near the right edge; presses pass through to the window.
  auto* battery = Add(*this, new BatteryCtrl(this, kBattery, CRect(w - 236, 27, w - 186, 43), 0, 1));
  battery->SetImage(L"icon\\icon_battery_bkg.png", 1);
  battery->SetBatteryIcon(L"icon\\icon_batteryvalue.png", L"icon\\icon_charge.png");
  battery->SetResponse(0);
  // The connection mode icon stays hidden until ShowModeIcon.
  auto* mode = AddPicture(*this, kModeIcon, CRect(w - 180, 23, w - 156, 47), L"icon\\mode_usb.png");
  mode->SetVisible(0, 0);

  // System buttons are 30 px square at 50 px steps from the right: close, minimise, website. The
  // close tooltip text 171 becomes 172 once the exit mode is "exit".
  AddSystemButton(*this, kCloseButton, CRect(w - 50, 20, w - 20, 50), L"main_sysbtn_close.png", 171);
  AddSystemButton(*this, kMinimiseButton, CRect(w - 100, 20, w - 70, 50), L"main_sysbtn_min.png", 2);
  AddSystemButton(*this, kWebsiteButton, CRect(w - 150, 20, w - 120, 50), L"main_sysbtn_website.png", 5);

  // The page area runs from x 80 and y 100 to the inner border. Only the first layout (home)
  // starts visible.
  const CRect pageRect(80, 100, w - 1, h - 1);
  // Indexed like kTabs, so InsertItem and the Build loop below pair each layout with its own tab.
  MTabLayout* layouts[std::size(kTabs)];
  for (size_t i = 0; i < std::size(kTabs); ++i)
    layouts[i] = Add(*this, new MTabLayout(this, kTabs[i].page, pageRect, i == 0 ? 1 : 0));

  // The left column starts hidden; OpenDevicePage and ShowTabs show it.
  AddArea(*this, kLeftColumn, CRect(1, 100, 76, h - 1), 0, kColumnColour)->SetVisible(0, 0);
  auto* tabs = Add(*this, new SideTabStrip(this, kTabStrip, CRect(1, 110, 79, h - 10), 0, 1));
  tabs->SetTabType(TAB_VERTICAL);
  tabs->SetTabCtrlWidth(kTabItemSize - 2);
  tabs->SetItemHeight(kTabItemSize, 0, 0);
  for (size_t i = 0; i < std::size(kTabs); ++i)
    tabs->InsertItem(kTabs[i].id, Text(kTabs[i].text).c_str(), kTabs[i].icon, layouts[i], kTabIconFrames, kTabItemSize);
  // The last item, settings, moves to the strip's foot with a 26 px gap above it.
  tabs->PinLastItemToEnd(kSettingsTabGap);
  // Selects home on the strip only. The pages' Shown and Hidden calls and m_pageIndex change first
  // through ShowPage.
  tabs->SetSelectItem(0);

  // A 640 px line (twice kStatusHalfWidth) centred over the 372 px device list. It shows
  // m_statusText, so a status set before building appears.
  AddText(*this, kStatusText, CRect(w / 2 - kStatusHalfWidth, 280, w / 2 + kStatusHalfWidth, 318), Text(m_statusText), kTextColour, 16, DT_CENTER);
  auto* devices = Add(*this, new CDeviceCtrl(this, kDeviceList, CRect(w / 2 - 186, 318, w / 2 + 186, 580), 1, 1));
  devices->SetImage(L"img_device_state.png", 2);
  // One entry per configured keyboard, added with a final true; the virtual offer below passes
  // false.
  for (const kl::DeviceEntry& keyboard : m_env.config.keyboards)
    devices->AddDevice(keyboard.name, keyboard.mode, keyboard.reserved, keyboard.deviceType, true);
  if (VirtualOffered()) {
    std::wstring offer = Text(kTextVirtualOffer);
    // The first "%s" takes the device name. For example, with name "K1" the entry reads "K1
    // (virtual keyboard, try it out)".
    if (const size_t at = offer.find(L"%s"); at != std::wstring::npos) offer.replace(at, 2, m_deviceName);
    devices->AddDevice(offer, 0, 0, kVirtualOfferType, false);
  }
  AddText(*this, kVersion, CRect(10, h - 40, 170, h - 5), L"Ver: " + m_env.config.version, kNoticeColour, 12, DT_LEFT);
  AddText(*this, kNotice, CRect(w / 2 - 350, h - 40, w / 2 + 350, h - 5), m_env.config.copyright, kNoticeColour, 12,
          DT_CENTER);

  // Pages in this order: keys, macros, lighting, settings.
  for (size_t i = 1; i < std::size(kTabs); ++i)
    if (Page* page = PageOfTab(kTabs[i].id)) page->Build(layouts[i]);
}

// ---------------------------------------------------------------- dispatch

LRESULT KeyboardDlg::OnMessage(UINT controlId, UINT code, UINT wParam, LPARAM lParam) {
  if (controlId == kCloseButton && code == NotifyClick) {
    CloseOrHide();
    return 1;
  }
  if (controlId == kMinimiseButton && code == NotifyClick) {
    OnMinimize();
    return 1;
  }
  if (controlId == kWebsiteButton && code == NotifyClick) {
    if (platform::WindowSystem* ws = platform::GetWindowSystem()) ws->OpenUrl(m_env.config.websiteUrl);
    return 1;
  }
  if (controlId == kTabStrip && code == NotifyClick) {
    // wParam carries the clicked item's index on the strip; it is turned into the tab id that
    // ShowPage needs.
    if (MTabCtrl* tabs = TabStrip()) ShowPage(static_cast<int>(tabs->GetItemID(static_cast<int>(wParam))));
    return 1;
  }
  if (controlId == kDeviceList && code == NotifyPress) {
    auto* devices = static_cast<CDeviceCtrl*>(GetControl(kDeviceList));
    // The virtual entry counts only while the offer stands; a press on any other entry opens the
    // device pages.
    if (VirtualOffered() && devices && devices->GetCurDeviceType() == kVirtualOfferType) {
      TakeVirtualOffer();
    } else {
      OpenDevicePage();
    }
    return 1;
  }
  bool handled = false;
  // The `||` short-circuits: once one page handles the message, the later pages are not called.
  ForEachPage([&](Page& page) { handled = handled || page.OnMessage(controlId, code, wParam, lParam); });
  return handled ? 1 : 0;
}

// Handles commands from the tray and the window's menu, a second instance's raise request, page
// messages and the language change; everything else, and the cases that break, reaches the base
// class.
LRESULT KeyboardDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (wParam == kCommandExit) {
        ExitProgram(0);
        return 0;
      }
      if (wParam == kCommandExitOptions) {
        ShowExitOptions();
        return 0;
      }
      break;
    case kMessageTrayMenu:
      // A tray menu item comes back with its command id in lParam and is re-posted as WM_COMMAND,
      // the same route the tray's own menuItem handler takes.
      PostMessageW(WM_COMMAND, static_cast<WPARAM>(lParam), 0);
      return 0;
    case WM_INSTANCE_RAISE:
      Raise();
      return 0;
    case kMessageTrayExit:
      if (lParam == kTrayExitCode) ExitProgram(0);
      return 0;
    // Recorder and menu messages go to the pages; the first page that handles one stops the rest.
    case kMessageRecorderKey:
    case kMessageKeyMenu:
    case kMessageMacroMenu: {
      bool handled = false;
      ForEachPage([&](Page& page) { handled = handled || page.OnWindowMessage(msg, wParam, lParam); });
      return handled ? 1 : 0;
    }
    case kMessageLanguageChanged:
      ApplyLanguageTexts();
      return 0;
    case WM_SHOWWINDOW:
    case WM_SIZE:
      // Hidden to the tray or minimised: no page keeps the user's keyboard (a recording ends).
      if (msg == WM_SHOWWINDOW ? wParam == 0 : wParam == SIZE_MINIMIZED)
        ForEachPage([](Page& page) { page.WindowHidden(); });
      break;
    default:
      break;
  }
  return MDialog::OnWindowMessage(msg, wParam, lParam);
}

// ---------------------------------------------------------------- pages

Page* KeyboardDlg::PageOfTab(int tabId) const {
  switch (tabId) {
    case kTabKeys:
      return m_pages.keys.get();
    case kTabMacros:
      return m_pages.macros.get();
    case kTabLighting:
      return m_pages.lighting.get();
    case kTabSettings:
      return m_pages.settings.get();
    default:
      return nullptr;
  }
}

// A fixed order of keys, macros, lighting, settings, skipping null pages. Dispatch relies on this
// order when the first handler wins.
template <class F>
void KeyboardDlg::ForEachPage(F&& f) const {
  for (Page* page : std::initializer_list<Page*>{m_pages.keys.get(), m_pages.macros.get(), m_pages.lighting.get(),
                                                m_pages.settings.get()})
    if (page) f(*page);
}

MTabCtrl* KeyboardDlg::TabStrip() { return static_cast<MTabCtrl*>(GetControl(kTabStrip)); }

// The strip position of a tab id, or -1 when there is no strip or no such item.
int KeyboardDlg::TabIndexOf(int tabId) const {
  auto* tabs = static_cast<MTabCtrl*>(const_cast<KeyboardDlg*>(this)->GetControl(kTabStrip));
  if (!tabs) return -1;
  for (int i = 0; i < tabs->GetItemCount(); ++i)
    if (static_cast<int>(tabs->GetItemID(i)) == tabId) return i;
  return -1;
}

// Selects the tab on the strip and shows its page. Does nothing for an unknown id or a missing
// strip. It runs on the window thread; SelectTab is the version for other threads.
void KeyboardDlg::SelectTabNow(int tabId) {
  const int index = TabIndexOf(tabId);
  MTabCtrl* tabs = TabStrip();
  if (index < 0 || !tabs) return;
  tabs->SetSelectItem(index);
  ShowPage(tabId);
}

// Home hides the strip, the left column, the title and the page icon; other tabs set the title and
// icon but leave the strip to OpenDevicePage and ShowTabs. Pages hear Hidden and Shown only on a
// real change: from home to keys only keys->Shown() runs, and reselecting keys calls neither.
// m_pageIndex holds the tab id.
void KeyboardDlg::ShowPage(int tabId) {
  const TabInfo* tab = FindTab(tabId);
  if (!tab) return;
  auto* title = static_cast<MText*>(GetControl(kPageTitle));
  auto* icon = static_cast<MPicture*>(GetControl(kPageIcon));
  if (tabId == kTabHome) {
    if (MControl* strip = GetControl(kTabStrip)) strip->SetVisible(0);
    if (MControl* column = GetControl(kLeftColumn)) column->SetVisible(0);
    if (title) title->SetTitle(L"");
    if (icon) icon->SetVisible(0);
  } else {
    if (title) title->SetTitle(Text(tab->text).c_str());
    if (icon) {
      icon->SetImage(tab->titleIcon, 1);
      icon->SetVisible(1);
    }
  }
  // The home page's own controls show only with it (the bottom lines would run under the pages).
  for (UINT id : {kStatusText, kDeviceList, kVersion, kNotice})
    if (MControl* control = GetControl(id)) control->SetVisible(tabId == kTabHome ? 1 : 0);
  if (tabId != m_pageIndex) {
    if (Page* left = PageOfTab(m_pageIndex)) left->Hidden();
    if (Page* shown = PageOfTab(tabId)) shown->Shown();
  }
  m_pageIndex = tabId;
}

// Shows the strip, band and column. Device types under 400 open the keys tab, while 400 and up
// keep the current one. If the chosen list entry's type differs from the connected one, the task
// is queued with no wait dialog; for example, 210 connected and 310 chosen. A chosen type of 0
// skips this check.
void KeyboardDlg::OpenDevicePage() {
  for (UINT id : {kTabStrip, kTitleBand, kLeftColumn})
    if (MControl* control = GetControl(id)) control->SetVisible(1);
  const int type = m_connection.DeviceType();
  if (type < 400) SelectTabNow(kTabKeys);
  auto* devices = static_cast<CDeviceCtrl*>(GetControl(kDeviceList));
  const int chosen = devices ? devices->GetCurDeviceType() : 0;
  if (chosen != 0 && chosen != type) QueueTask(kTaskOtherDeviceType, false);
}

// ---------------------------------------------------------------- closing

bool KeyboardDlg::TrayAvailable() const { return m_tray && m_tray->IsAvailable(); }

// Mode 0 asks through the dialog and refreshes the tooltip, because the dialog may have stored a
// choice; a dialog closed without a choice keeps the window. Hide uses the tray when there is one
// and minimises otherwise. Any other mode ends the program.
void KeyboardDlg::CloseOrHide() {
  int mode = ReadExitMode(m_env.settings);
  if (mode == kExitModeAsk) {
    ExitChoiceDlg choice(m_env.settings, TrayAvailable());
    mode = choice.ShowOver(GetSafeHwnd());
    UpdateCloseTooltip();
    // Closed without a choice (a connection change closes secondary windows): stay.
    if (mode == kExitModeAsk) return;
  }
  if (mode == kExitModeHide) {
    if (TrayAvailable()) {
      ShowWindow(SW_HIDE);
    } else {
      OnMinimize();
    }
    return;
  }
  ExitProgram(0);
}

// Reached from the tray menu. Open dialogs get their close posted before the new dialog exists, so
// only earlier ones are found. The result is ignored: only what the dialog stored counts.
void KeyboardDlg::ShowExitOptions() {
  CloseSecondaryWindows();
  ExitChoiceDlg choice(m_env.settings, TrayAvailable());
  choice.ShowOver(GetSafeHwnd());
  UpdateCloseTooltip();
}

// From another thread it re-posts itself. The pages let go of what they hold and the tray goes
// before exitProcess is called; when exitProcess is empty, nothing more happens here.
void KeyboardDlg::ExitProgram(int code) {
  if (!platform::IsUiThread()) {
    OnUi([this, code] { ExitProgram(code); });
    return;
  }
  // The process ends at once: what a page holds (a recording) is saved and let go first.
  ForEachPage([](Page& page) { page.WindowHidden(); });
  m_tray.reset();
  if (m_env.exitProcess) m_env.exitProcess(code);
}

// SW_SHOWNORMAL undoes both a hide to the tray and a minimise before the window is activated and
// raised.
void KeyboardDlg::Raise() {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  if (!ws || !IsWindow()) return;
  ShowWindow(SW_SHOWNORMAL);
  ws->ActivateWindow(GetSafeHwnd());
  BringToTop();
}

// Text 172 only for mode "exit"; ask and hide both show 171.
void KeyboardDlg::UpdateCloseTooltip() {
  if (MControl* close = GetControl(kCloseButton))
    close->SetTooltip(Text(ReadExitMode(m_env.settings) == kExitModeExit ? 172 : 171).c_str());
}

// ---------------------------------------------------------------- tray and hot-plug

void KeyboardDlg::CreateTray() {
  // With useTray off, m_tray stays null, so TrayAvailable is false and "hide" minimises.
  if (!m_env.useTray) return;
  // The tray's handlers may be called after the window is gone; each one locks the alive token
  // before touching `this`.
  std::weak_ptr<int> alive = m_alive;
  platform::TrayHandlers handlers;
  handlers.activate = [this, alive] {
    if (alive.lock()) Raise();
  };
  handlers.menuItem = [this, alive](UINT id) {
    if (alive.lock()) PostMessageW(WM_COMMAND, id, 0);
  };
  handlers.contextMenu = [this, alive](CPoint screen) {
    if (alive.lock()) ShowTrayMenu(screen);
  };
  // Create may fail and return null: the window then works without menu, icon or tip.
  m_tray = platform::Tray::Create(ApplicationName(), std::move(handlers));
  if (!m_tray) return;
  // The same two command ids as ShowTrayMenu, so both menus take the WM_COMMAND route.
  m_tray->SetMenu({{kCommandExitOptions, Text(10)}, {kCommandExit, Text(11)}});
  SetTrayIcon();
  UpdateTrayTip();
}

// Only a menu whose Create failed is deleted here; once created, it owns itself.
void KeyboardDlg::ShowTrayMenu(CPoint screen) {
  // The menu deletes itself when it closes; a chosen item comes back as kMessageTrayMenu.
  auto* menu = new MenuWnd(this);
  if (!menu->Create(GetSafeHwnd(), screen, kMessageTrayMenu)) {
    delete menu;
    return;
  }
  menu->AddMenu(Text(10), kCommandExitOptions);
  menu->AddMenu(Text(11), kCommandExit);
  menu->ShowWindow(SW_SHOW);
}

// Called only from CreateTray after m_tray exists. It copies frame 0 of the icon row by row,
// unpremultiplying each pixel, into a tightly packed Width×Height buffer.
void KeyboardDlg::SetTrayIcon() {
  // A missing icon file leaves the item without a picture; the item still works.
  std::unique_ptr<Image> icon = Image::LoadFromFile(Manager::SkinPath(L"Keyloft.ico"));
  if (!icon) return;
  cairo_surface_t* frame = icon->Frame(0);
  // Flushes pending drawing so the pixel data read next is current.
  cairo_surface_flush(frame);
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame));
  // Stride is in bytes and rows may be padded: a 16 px wide frame with a 64 byte stride gives 16
  // pixels per row.
  const int stride = cairo_image_surface_get_stride(frame) / 4;
  // The tray takes straight alpha; our frames are premultiplied.
  std::vector<uint32_t> argb;
  argb.reserve(static_cast<size_t>(icon->Width()) * icon->Height());
  for (int y = 0; y < icon->Height(); ++y)
    for (int x = 0; x < icon->Width(); ++x) argb.push_back(UnpremultiplyArgb(pixels[y * stride + x]));
  m_tray->SetIcon(icon->Width(), icon->Height(), argb);
}

// The device line is added only for a known level (0 or more) while the connection mode is not 0.
// For example, level 80 gives "<name>\n<device>: 80%".
void KeyboardDlg::UpdateTrayTip() {
  if (!m_tray) return;
  std::wstring tip = ApplicationName();
  const int level = m_batteryLevel;
  if (level >= 0 && m_connection.ConnectionMode() != 0) tip += L"\n" + m_deviceName + L": " + std::to_wstring(level) + L"%";
  m_tray->SetToolTip(tip);
}

// The monitor's callback posts each change to the window thread, where the alive token is checked
// before the connection hears of it. A failed start drops the monitor.
void KeyboardDlg::StartHotPlugWatch() {
  if (!m_env.watchHotPlug) return;
  m_monitor = std::make_unique<platform::HidMonitor>();
  std::weak_ptr<int> alive = m_alive;
  const bool started = m_monitor->Start([this, alive](platform::HidChange change, const std::wstring& name) {
    platform::WindowSystem* ws = platform::GetWindowSystem();
    if (!ws) return;
    ws->PostTask([this, alive, change, name] {
      if (!alive.lock()) return;
      m_connection.OnDeviceChange(change == platform::HidChange::Arrival ? DeviceChange::Arrival : DeviceChange::Removal,
                                  name);
    });
  });
  if (!started) m_monitor.reset();  // the status poll still notices a keyboard going away
}

// ---------------------------------------------------------------- thread hand-over

void KeyboardDlg::OnUi(std::function<void()> work) {
  if (platform::IsUiThread()) {
    work();
    return;
  }
  platform::WindowSystem* ws = platform::GetWindowSystem();
  if (!ws) return;
  std::weak_ptr<int> alive = m_alive;
  ws->PostTask([alive, work = std::move(work)] {
    if (alive.lock()) work();
  });
}

// Blocks the calling thread until the work has run on the window thread or m_running goes false.
// The state is shared so a late completion still has somewhere to signal. If the window is gone
// the work never runs, and the wait ends only when m_running is cleared.
void KeyboardDlg::WaitOnUi(std::function<void()> work) {
  if (platform::IsUiThread()) {
    work();
    return;
  }
  struct State {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  OnUi([state, work = std::move(work)] {
    work();
    std::lock_guard lock(state->lock);
    state->finished = true;
    state->done.notify_all();
  });
  std::unique_lock lock(state->lock);
  while (!state->finished && m_running)
    state->done.wait_for(lock, std::chrono::milliseconds(kUiWaitSliceMs));
}

// ---------------------------------------------------------------- PageHost

void KeyboardDlg::QueueTask(int task, bool showWait) {
  std::shared_ptr<TaskWaiter> waiter = showWait ? std::make_shared<TaskWaiter>() : nullptr;
  m_dispatcher.QueueTask(task, waiter);
  if (waiter) ShowWait(m_wait, std::move(waiter));
}

// Each dialog gets a number from one counter shared by both slots, and a release closes the dialog
// only if its slot still holds that number. For example, dialog 3 is replaced by dialog 4, and a
// late release for 3 then does nothing. The slot is a member, so the reference stays valid while
// the window lives.
void KeyboardDlg::ShowWait(WaitSlot& slot, std::shared_ptr<TaskWaiter> waiter, std::function<void()> cancel) {
  // The slot's earlier dialog has closed by now (its modal loop ended before this ran); its
  // object goes, and a late release meant for it finds another generation.
  slot.dialog = std::make_unique<WaitDlg>(std::move(cancel));
  const uint64_t generation = slot.generation = ++m_waitGeneration;
  // The worker may release the waiter before the dialog's window exists: the close is then
  // kept by the dialog and carried out once the window is there.
  waiter->OnRelease([this, &slot, generation] {
    OnUi([&slot, generation] {
      if (slot.dialog && slot.generation == generation) slot.dialog->DoOK();
    });
  });
  slot.dialog->ShowOver(GetSafeHwnd());
}

// The message and caption both come by text number; the box's result is returned as it stands.
int KeyboardDlg::ShowMessage(int textId, int captionTextId, int style) {
  return ShowMessageText(Text(textId), captionTextId, style);
}

int KeyboardDlg::ShowMessageText(const std::wstring& text, int captionTextId, int style) {
  return ShowMessageBox(GetSafeHwnd(), text, Text(captionTextId), style);
}

// The qualified name calls the free function with this window as owner instead of calling this
// method again.
bool KeyboardDlg::ChooseFile(const FileRequest& request, std::wstring& path) {
  return kl::ChooseFile(*this, request, path);
}

// ---------------------------------------------------------------- IWorkerHost

void KeyboardDlg::EnableWindow(bool enable) {
  OnUi([this, enable] { MDialog::EnableWindow(enable); });
}

// ---------------------------------------------------------------- ITaskBodies

void KeyboardDlg::RunTask(int task) {
  if (task == kTaskSyncPages) {
    // The keyboard first, on the worker (what a page reads from it or sends to it at a
    // connection), then every page shows the store.
    ForEachPage([task](Page& page) { page.RunTask(task); });
    WaitOnUi([this] { ForEachPage([](Page& page) { page.Reload(); }); });
    return;
  }
  if (task >= 14 && task <= 19) {
    m_updater.RunTask(task);
    return;
  }
  if (task == kTaskHandedCommand) {
    // A handed command runs only if m_commandTask is set; otherwise the task ends quietly.
    if (m_commandTask) m_commandTask();
    return;
  }
  bool done = false;
  ForEachPage([&](Page& page) { done = done || page.RunTask(task); });
  // A deleted macro unbinds keys, an import brings a profile with macros: every page shows the
  // store again. (A factory restore reloads the pages itself, through IFactoryReloads, in the
  // order the keyboard's series needs.)
  if (done && (task == kTaskMacroKeysReset || task == kTaskProfileUpload))
    WaitOnUi([this] { ForEachPage([](Page& page) { page.Reload(); }); });
}

// Every page hears of the dropped task; unlike dispatch, none stops the rest.
void KeyboardDlg::TaskDropped(int task) {
  ForEachPage([&](Page& page) { page.TaskDropped(task); });
}

// ---------------------------------------------------------------- IConnectionView

void KeyboardDlg::CloseSecondaryWindows() {
  OnUi([] {
    platform::WindowSystem* ws = platform::GetWindowSystem();
    for (const wchar_t* title : {L"ExitChoiceDlg", L"CustomKeyDlg", kMessageBoxTitle, L"WaitDlg", L"Menu Window"})
      for (platform::WindowId window : ws->FindWindows(L"VelaClient", title)) ws->Post(window, WM_CLOSE, IDCANCEL, 0);
    for (const wchar_t* title : {L"KeyboardTip Window", L"ComboWnd"})
      for (platform::WindowId window : ws->FindWindows(L"VelaClient", title)) ws->ShowWindow(window, false);
  });
}

// The number is kept so a language change can fetch the line again. The first call shows the
// saved-settings notice; std::exchange empties it, so later calls skip it.
void KeyboardDlg::SetStatusText(int textNumber) {
  OnUi([this, textNumber] {
    m_statusText = textNumber;
    if (auto* status = static_cast<MText*>(GetControl(kStatusText))) status->SetTitle(Text(textNumber).c_str());
    // Told once the window is up and the first scan has run.
    if (!m_storeNotice.empty())
      ShowMessageBox(GetSafeHwnd(), std::exchange(m_storeNotice, std::wstring()), Text(kTextSavedSettingsCaption), kMessageOk,
                     BoxKind::Notice);
  });
}

// The flag is set before the box shows, so the advice appears at most once per window.
void KeyboardDlg::ShowAccessAdvice() {
  OnUi([this] {
    if (std::exchange(m_accessAdviceShown, true)) return;
    ShowMessageBox(GetSafeHwnd(), AccessAdvice(), Text(kTextKeyboardAccessCaption), kMessageOk, BoxKind::Notice);
  });
}

void KeyboardDlg::SelectTab(int tabId) {
  OnUi([this, tabId] { SelectTabNow(tabId); });
}

// Only the strip and left column; the title band is left as it is.
void KeyboardDlg::ShowTabs(bool show) {
  OnUi([this, show] {
    for (UINT id : {kTabStrip, kLeftColumn})
      if (MControl* control = GetControl(id)) control->SetVisible(show ? 1 : 0);
  });
}

void KeyboardDlg::ShowPageArea(bool show) {
  OnUi([this, show] {
    // Only the selected page shows; hiding the area hides whichever that is.
    const TabInfo* tab = FindTab(m_pageIndex);
    for (const TabInfo& each : kTabs)
      if (MControl* layout = GetControl(each.page)) layout->SetVisible(show && tab == &each ? 1 : 0);
  });
}

void KeyboardDlg::ShowBattery(bool show) {
  OnUi([this, show] {
    if (MControl* battery = GetControl(kBattery)) battery->SetVisible(show ? 1 : 0);
  });
}

// Changing the image does not show a hidden icon; ShowModeIcon controls that.
void KeyboardDlg::SetModeIcon(const std::wstring& image) {
  OnUi([this, image] {
    if (auto* icon = static_cast<MPicture*>(GetControl(kModeIcon))) icon->SetImage(image.c_str(), 1);
  });
}

void KeyboardDlg::ShowModeIcon(bool show) {
  OnUi([this, show] {
    if (MControl* icon = GetControl(kModeIcon)) icon->SetVisible(show ? 1 : 0);
  });
}

// Writes the page title line, not the caption; 0 clears it. The next ShowPage of a non-home tab
// overwrites it.
void KeyboardDlg::SetDeviceName(int textNumber) {
  OnUi([this, textNumber] {
    if (auto* title = static_cast<MText*>(GetControl(kPageTitle)))
      title->SetTitle(textNumber == 0 ? L"" : Text(textNumber).c_str());
  });
}

// An empty name hides the icon and keeps its old image.
void KeyboardDlg::SetPicture(const std::wstring& image) {
  OnUi([this, image] {
    auto* icon = static_cast<MPicture*>(GetControl(kPageIcon));
    if (!icon) return;
    if (!image.empty()) icon->SetImage(image.c_str(), 1);
    icon->SetVisible(image.empty() ? 0 : 1);
  });
}

// Types 400 and up are ignored. The 200 series (201 to 299) gets every page, and connection mode 1
// or 2 opens home; otherwise it opens keys. For example, type 250 in mode 1 goes home, while type
// 150 follows its layout's flags and opens keys. Only the 200 series shows the factory restore
// button here.
void KeyboardDlg::ApplyPageSet(int deviceType) {
  OnUi([this, deviceType] {
    MTabCtrl* tabs = TabStrip();
    if (!tabs || deviceType >= 400) return;
    const bool series200 = deviceType > 200 && deviceType < 300;
    // The 200 series has every page, whatever its layout file says.
    if (series200) m_layout.pageFlags = kPageKeys | kPageMacros | kPageLighting | kPageSettingsView;
    // The layout's flags choose the key, macro and lighting pages; the settings page (the
    // program's own options) is always there. Bit 0x40 is the settings page's keyboard view,
    // which is no tab.
    constexpr std::pair<int, int> kFlaggedTabs[] = {
        {kTabKeys, kPageKeys}, {kTabMacros, kPageMacros}, {kTabLighting, kPageLighting}};
    for (const auto& [id, flag] : kFlaggedTabs)
      tabs->SetItemVisible(TabIndexOf(id), (m_layout.pageFlags & flag) != 0 ? 1 : 0);
    tabs->SetItemVisible(TabIndexOf(kTabSettings), 1);
    if (series200) {
      const int mode = m_connection.ConnectionMode();
      SelectTabNow(mode == 1 || mode == 2 ? kTabHome : kTabKeys);
      if (MControl* restore = GetControl(kFactoryRestoreButton)) restore->SetVisible(1);
    } else {
      SelectTabNow(kTabKeys);
    }
  });
}

// After the reset the virtual offer is marked with state 1 again, if it is offered.
void KeyboardDlg::ResetAllDeviceStates() {
  OnUi([this] {
    auto* devices = static_cast<CDeviceCtrl*>(GetControl(kDeviceList));
    if (!devices) return;
    devices->ResetAllState();
    // Shown until a keyboard is found (SetDeviceState below takes it away again).
    if (VirtualOffered()) devices->SetDeviceState(kVirtualOfferType, 1);
  });
}

// Any nonzero state, once the offer exists, sets the offer's state to 0.
void KeyboardDlg::SetDeviceState(int deviceType, int state) {
  OnUi([this, deviceType, state] {
    auto* devices = static_cast<CDeviceCtrl*>(GetControl(kDeviceList));
    if (!devices) return;
    devices->SetDeviceState(deviceType, state);
    if (state != 0 && VirtualOffered()) devices->SetDeviceState(kVirtualOfferType, 0);
  });
}

// Runs on the window thread from the device list press; the arrival task goes straight to the
// dispatcher with no wait dialog.
void KeyboardDlg::TakeVirtualOffer() {
  m_virtualTaken = true;
  if (auto* devices = static_cast<CDeviceCtrl*>(GetControl(kDeviceList))) devices->SetDeviceState(kVirtualOfferType, 0);
  m_env.startVirtualKeyboard();
  QueueTask(kTaskDeviceArrival);
}

// The level is stored before the post, so UpdateTrayTip reads it on the window thread.
void KeyboardDlg::SetBatteryInfo(int level) {
  m_batteryLevel = level;
  OnUi([this, level] {
    if (auto* battery = static_cast<BatteryCtrl*>(GetControl(kBattery))) battery->SetBatteryInfo(level, false);
    UpdateTrayTip();
  });
}

// -1 means unknown: UpdateTrayTip leaves the level out for any negative value.
void KeyboardDlg::ForgetBattery() {
  m_batteryLevel = -1;
  OnUi([this] {
    // The gauge has no look for "unknown": it goes back to full, as at start, and the tray tip
    // drops the level.
    if (auto* battery = static_cast<BatteryCtrl*>(GetControl(kBattery))) battery->SetBatteryInfo(kFullBattery, false);
    UpdateTrayTip();
  });
}

// The form with no wait dialog: the task goes straight to the dispatcher.
void KeyboardDlg::QueueTask(int task) { m_dispatcher.QueueTask(task); }

// ---------------------------------------------------------------- IUpdateHost

void KeyboardDlg::MarkSoftwareUpdate() {
  OnUi([this] {
    if (m_pages.settings) m_pages.settings->MarkSoftwareUpdate();
  });
}

void KeyboardDlg::MarkFirmwareUpdate() {
  OnUi([this] {
    if (m_pages.settings) m_pages.settings->MarkFirmwareUpdate();
  });
}

// ---------------------------------------------------------------- IFactoryReloads

void KeyboardDlg::ReloadPage(Page* page) {
  if (page) WaitOnUi([page] { page->Reload(); });
}

void KeyboardDlg::ReloadMacroList() { ReloadPage(m_pages.macros.get()); }
void KeyboardDlg::ReloadProfile() { ReloadPage(m_pages.keys.get()); }
void KeyboardDlg::ReloadLightPage() { ReloadPage(m_pages.lighting.get()); }

// Runs the key upload on the calling thread itself, not through the dispatcher's queue.
void KeyboardDlg::ResendKeySettings() {
  if (m_pages.keys) m_pages.keys->RunTask(kTaskKeyUpload);
}

int KeyboardDlg::AskQuestion(int message, int title) {
  // -1 stays when the window thread never got to it (the program is ending): not a yes.
  auto answer = std::make_shared<std::atomic<int>>(-1);
  // The answer is shared, so a write from the window thread that comes after this returns still
  // has a place to go.
  WaitOnUi([this, answer, message, title] { *answer = ShowMessage(message, title, kMessageYesNo); });
  return *answer;
}

// A fresh waiter for each download. Its dialog shows on the window thread, and cancelling it asks
// the updater to cancel the download.
void KeyboardDlg::DownloadStarted() {
  m_downloadDone = std::make_shared<TaskWaiter>();
  OnUi([this, done = m_downloadDone] { ShowWait(m_downloadWait, done, [this] { m_updater.CancelDownload(); }); });
}

// Releases at most once: std::exchange clears the pointer, so a second call finds nothing.
void KeyboardDlg::DownloadEnded() {
  if (m_downloadDone) std::exchange(m_downloadDone, nullptr)->Release();
}

// Progress is ignored while no download dialog exists.
void KeyboardDlg::ReportDownloadProgress(uint64_t done, uint64_t total) {
  OnUi([this, done, total] {
    if (m_downloadWait.dialog) m_downloadWait.dialog->SetDownloadProgress(done, total);
  });
}

// Blocks until the window thread has read the setting; a missing setting, or a window that is
// ending, gives an empty string.
std::wstring KeyboardDlg::ReadSetting(const std::wstring& name) {
  // The settings belong to the window thread (it stores the language and the exit mode).
  auto value = std::make_shared<std::wstring>();
  WaitOnUi([this, value, name] { *value = m_env.settings.Get(name).value_or(L""); });
  return *value;
}

// Does not wait. A failed store is only logged, with the name converted to UTF-8.
void KeyboardDlg::WriteSetting(const std::wstring& name, const std::wstring& value) {
  OnUi([this, name, value] {
    // A setting that cannot be stored costs only a question asked again at the next check.
    if (!m_env.settings.Set(name, value))
      std::fprintf(stderr, "keyloft: cannot store the setting %s\n", WideToUtf8(name).c_str());
  });
}

// ---------------------------------------------------------------- language

void KeyboardDlg::ApplyLanguageTexts() {
  UpdateCloseTooltip();
  if (MControl* min = GetControl(kMinimiseButton)) min->SetTooltip(Text(2).c_str());
  if (MControl* web = GetControl(kWebsiteButton)) web->SetTooltip(Text(5).c_str());
  if (MTabCtrl* tabs = TabStrip())
    for (const TabInfo& tab : kTabs) tabs->SetItemText(TabIndexOf(tab.id), Text(tab.text).c_str());
  if (auto* status = static_cast<MText*>(GetControl(kStatusText))) status->SetTitle(Text(m_statusText).c_str());
  if (const TabInfo* tab = FindTab(m_pageIndex); tab && tab->id != kTabHome)
    if (auto* title = static_cast<MText*>(GetControl(kPageTitle))) title->SetTitle(Text(tab->text).c_str());
  if (m_tray) m_tray->SetMenu({{kCommandExitOptions, Text(10)}, {kCommandExit, Text(11)}});
  ForEachPage([](Page& page) { page.ApplyLanguageTexts(); });
  GetPaintManager().Invalidate();
}

}  // namespace kl
