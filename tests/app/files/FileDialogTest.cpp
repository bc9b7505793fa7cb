// The program's own file dialog on the headless backend, and the chooser falling back to it
// on a session bus without a portal.
#include "velaui/dialogs/FileDialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/files/ChooseFile.h"
#include "platform/FileChooserPortal.h"
#include "tests/TestSupport.h"
#include "tests/platform/FakeTrayHosts.h"
#include "tests/velaui/HeadlessFixture.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MListBox.h"
#include "velaui/controls/MText.h"
#include "velaui/core/Notify.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using vela::FileDialog;

// Creates or truncates a one-byte file; for the dialog only its name and existence matter.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(FilePatternTest, GlobsMatchNamesInEitherCase) {
  struct Case {
    const wchar_t* name;
    const wchar_t* patterns;
    bool matches;
  };
  const Case cases[] = {
      {L"profile.xml", L"*.xml", true},   {L"PROFILE.XML", L"*.xml", true},     {L"profile.xml.bak", L"*.xml", false},
      {L"a.kbm", L"*.xml;*.kbm", true},   {L"a.txt", L"*.xml;*.kbm", false},    {L"ab.xml", L"?.xml", false},
      {L"a.xml", L"?.xml", true},         {L"x", L"", true},                    {L"a*b", L"a*b*", true},
      {L"aXbXc.xml", L"a*b*c.xml", true}, {L"abc", L"a*c*d", false},
  };
  // MatchesPattern takes a semicolon-separated list of globs and compares without regard to letter
  // case. The whole name must match, so profile.xml.bak fails *.xml. ? stands for exactly one
  // character, * for any run, and an empty list matches any name.
  for (const Case& c : cases) EXPECT_EQ(vela::MatchesPattern(c.name, c.patterns), c.matches) << c.name << " " << c.patterns;
}

// Each text slot gets a distinct marker, so a test can tell from the status line which message the
// dialog chose.
const vela::FileDialogTexts kTexts{L"Choose", L"OK", L"Cancel", L"Up", L"Name", L"replace?", L"missing", L"unreadable"};

// SetUp builds a folder holding a subfolder, a hidden folder, two .xml files in different letter
// case, a .txt file and a hidden .xml file. This lets the listing tests show what is filtered out.
class FileDialogTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    folder = test::ScratchFolder();
    fs::create_directories(folder / "sub");
    fs::create_directories(folder / ".hidden");
    Touch(folder / "b.xml");
    Touch(folder / "A.XML");
    Touch(folder / "c.txt");
    Touch(folder / ".secret.xml");
    Touch(folder / "sub" / "inner.xml");
  }
  void TearDown() override {
    // dialog is null when a test never opened it. A live window is destroyed before the headless
    // backend is torn down.
    if (dialog) dialog->DestroyWindow();
    HeadlessTest::TearDown();
  }
  // Opens the dialog on the scratch folder with the *.xml filter. save chooses save mode and
  // suggested prefills the name field. Pumping messages lets the listing fill before the test
  // reads it.
  void Open(bool save, const std::wstring& suggested = L"") {
    dialog = std::make_unique<FileDialog>(save, L"*.xml", test::Wide(folder), suggested, kTexts);
    ASSERT_NE(dialog->Create(0, L"FileDialog", vela::WS_VISIBLE, 0, CRect(0, 0, 640, 480)), 0u);
    m_ws.PumpMessages();
  }
  // Returns the list control's row texts in display order, looked up by the dialog's fixed list
  // id.
  std::vector<std::wstring> Rows() {
    auto* list = dynamic_cast<vela::MListBox*>(dialog->GetControl(FileDialog::kListId));
    std::vector<std::wstring> rows;
    for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i));
    return rows;
  }
  void ClickControl(UINT id) {
    // The backend clock moves on 1000 before each click, so clicks from successive calls are
    // spaced apart in time instead of arriving together. The click lands on the control's centre.
    m_ws.AdvanceTime(1000);
    m_ws.Click(dialog->GetControl(id)->GetRect().CenterPoint());
    m_ws.PumpMessages();
  }
  void Row(UINT row, UINT code) {
    // Sends the notification straight to the list control, with the row index as the first
    // parameter, instead of clicking a row on screen.
    dialog->GetControl(FileDialog::kListId)->SendMessageW(code, row, 0);
    m_ws.PumpMessages();
  }
  // Focuses the field, jumps to its end and sends 40 backspaces before typing. This empties a
  // field of up to 40 characters.
  void TypeName(const char* text) {
    ClickControl(FileDialog::kNameId);
    m_ws.Key(VK_END, true);
    m_ws.Key(VK_END, false);
    for (int i = 0; i < 40; ++i) m_ws.Char(L'\b');
    m_ws.Text(text);
    m_ws.PumpMessages();
  }
  std::wstring Name() { return dynamic_cast<vela::MEdit*>(dialog->GetControl(FileDialog::kNameId))->GetEditText(); }
  std::wstring StatusText() { return dynamic_cast<vela::MText*>(dialog->GetControl(FileDialog::kStatusId))->GetTitle(); }

  fs::path folder;
  std::unique_ptr<FileDialog> dialog;
};

TEST_F(FileDialogTest, ButtonsMatchTheNameFieldAndNamesStartNearTheListsEdge) {
  Open(false);
  const int fieldHeight = dialog->GetControl(FileDialog::kNameId)->GetRect().Height();
  for (UINT id : {FileDialog::kUpId, FileDialog::kOkId, FileDialog::kCancelId})
    EXPECT_EQ(dialog->GetControl(id)->GetRect().Height(), fieldHeight) << "control " << id;
  // The first row's text (light on the dark list) starts a few pixels in: no empty icon column.
  const CRect list = dialog->GetControl(FileDialog::kListId)->GetRect();
  // Takes the first row to sit 16 pixels below the list's top and samples a band 13 pixels tall
  // around that line. It scans columns left to right over the first 80 pixels.
  const int middle = list.top + 16;
  int firstText = -1;
  for (int x = list.left; x < list.left + 80 && firstText < 0; ++x)
    for (int y = middle - 6; y <= middle + 6; ++y)
      if ((dialog->GetPaintManager().GetPaintedPixel(CPoint(x, y)) & 0xFF) > 0x80) {
        firstText = x;
        break;
      }
  ASSERT_GE(firstText, list.left);
  // The text must start within 20 pixels of the list's left edge.
  EXPECT_LT(firstText - list.left, 20);
}

TEST_F(FileDialogTest, ShowsFoldersThenMatchingFilesAndWalksTheTree) {
  Open(false);
  // Folders come first with a trailing slash, then *.xml files. A.XML is listed because matching
  // ignores case. c.txt, .hidden and .secret.xml are left out, the last despite matching the
  // pattern.
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"sub/", L"A.XML", L"b.xml"}));
  // A single click on a file row copies its name into the field. A double click on a folder row
  // enters that folder.
  Row(2, vela::NotifyClick);
  EXPECT_EQ(Name(), L"b.xml");
  Row(0, vela::NotifyDblClick);
  EXPECT_EQ(dialog->Folder(), test::Wide(folder / "sub"));
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"inner.xml"}));
  ClickControl(FileDialog::kUpId);
  EXPECT_EQ(dialog->Folder(), test::Wide(folder));
  // A folder's name typed into the field opens it too.
  TypeName("sub");
  // OK on a folder's name navigates into it and chooses nothing.
  ClickControl(FileDialog::kOkId);
  EXPECT_EQ(dialog->Folder(), test::Wide(folder / "sub"));
  EXPECT_TRUE(dialog->ChosenPath().empty());
}

TEST_F(FileDialogTest, OpenNeedsAnExistingFile) {
  Open(false);
  TypeName("nothing.xml");
  ClickControl(FileDialog::kOkId);
  // Open mode refuses a name that does not exist: it shows the missing text and keeps ChosenPath
  // empty.
  EXPECT_EQ(StatusText(), L"missing");
  EXPECT_TRUE(dialog->ChosenPath().empty());
  Row(1, vela::NotifyDblClick);  // A.XML: a double click accepts
  EXPECT_EQ(dialog->ChosenPath(), test::Wide(folder / "A.XML"));
}

TEST_F(FileDialogTest, AWholePathTypedIntoTheNameIsTakenHoweverLong) {
  fs::path deep = folder;
  // Six nested folders with 40-character names push the full path past 250 characters. Since
  // TypeName starts from an empty field, all of it is typed.
  for (int i = 0; i < 6; ++i) deep /= std::string(40, static_cast<char>('c' + i));
  fs::create_directories(deep);
  test::WriteBytes(deep / "macro.xml", "<macro/>");
  const std::string typed = (deep / "macro.xml").string();
  ASSERT_GT(typed.size(), 250u);
  Open(false);
  TypeName(typed.c_str());
  ClickControl(FileDialog::kOkId);
  EXPECT_EQ(dialog->ChosenPath(), test::Wide(deep / "macro.xml")) << StatusText();
}

TEST_F(FileDialogTest, SavingOverAFileAsksFirst) {
  // The suggested name is an existing file, so the first OK only raises the replace question.
  Open(true, L"b.xml");
  ClickControl(FileDialog::kOkId);
  EXPECT_EQ(StatusText(), L"replace?");
  EXPECT_TRUE(dialog->ChosenPath().empty());
  // Another name drops the question; the same name asked again needs its own second OK.
  TypeName("new.xml");
  // Editing the name clears a pending question.
  EXPECT_EQ(StatusText(), L"");
  TypeName("b.xml");
  ClickControl(FileDialog::kOkId);
  // Typing the same name again reset the question, so this OK asks anew and only the next OK
  // accepts.
  EXPECT_TRUE(dialog->ChosenPath().empty());
  ClickControl(FileDialog::kOkId);
  EXPECT_EQ(dialog->ChosenPath(), test::Wide(folder / "b.xml"));
}

TEST_F(FileDialogTest, SavedNamesGetThePatternsExtension) {
  struct Case {
    const char* typed;
    const char* saved;
  };
  // An extension is added only when the typed name lacks the pattern's, compared without case.
  // mine.XML stays as typed, while v1.2 has a dot but not .xml and gains one.
  const Case cases[] = {{"mine", "mine.xml"}, {"mine.XML", "mine.XML"}, {"v1.2", "v1.2.xml"}};
  for (const Case& c : cases) {
    Open(true);
    TypeName(c.typed);
    ClickControl(FileDialog::kOkId);
    EXPECT_EQ(dialog->ChosenPath(), test::Wide(folder / c.saved)) << c.typed;
    // Each case opens a fresh dialog. The old window is destroyed here and its object is replaced
    // by the next Open.
    dialog->DestroyWindow();
  }
  // "b" becomes the existing b.xml: the question comes first.
  Open(true);
  // The extension is added before the existence check, so b becomes the existing b.xml and raises
  // the question.
  TypeName("b");
  ClickControl(FileDialog::kOkId);
  EXPECT_EQ(StatusText(), L"replace?");
}

TEST_F(FileDialogTest, ChooserWithoutAPortalUsesTheOwnDialogAndRemembersTheFolder) {
  // No one owns the portal name on this bus, which forces ChooseFile onto the program's own
  // dialog. The test is skipped if the machine can still start a real portal.
  test::PrivateBus bus;  // nobody owns the portal's name here
  ASSERT_FALSE(bus.Address().empty());
  if (platform::PortalRuns()) GTEST_SKIP() << "this machine's session buses can start a real portal";
  vela::MDialog owner;
  ASSERT_NE(owner.Create(0, L"Keyloft", vela::WS_VISIBLE, 0, CRect(0, 0, 1280, 720)), 0u);
  // HOME is pointed at the scratch folder so the first dialog starts there. The old value is
  // restored at the end.
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", folder.c_str(), 1);

  // Plays the user in the dialog: the topmost window, clicked where its controls are (from
  // its bottom right corner: the name field, OK and Cancel).
  auto answer = [this](const char* typed) {
    // The task is posted before ChooseFile enters its loop, so it runs while the dialog is
    // showing. Checking that the topmost window is 640 wide guards the fixed click offsets
    // measured from its corners.
    platform::GetWindowSystem()->PostTask([this, typed] {
      const CRect r = m_ws.GetWindowBounds(m_ws.StackingOrder().back());
      ASSERT_EQ(r.Width(), 640);
      if (typed) {
        m_ws.Click({r.left + 300, r.bottom - 102});  // name field
        for (int i = 0; i < 40; ++i) m_ws.Char(L'\b');
        m_ws.Text(typed);
      }
      m_ws.AdvanceTime(1000);
      m_ws.Click({r.right - 185, r.bottom - 49});  // OK
      m_ws.AdvanceTime(1000);
      // When OK already closed the dialog, this click falls on whatever window is below. Otherwise
      // Cancel ends the loop with false.
      m_ws.Click({r.right - 75, r.bottom - 49});  // Cancel, when OK did not close it
    });
  };
  std::wstring path;
  answer(nullptr);
  // Accepting the suggested name without typing gives that name in the starting folder, here the
  // new HOME.
  ASSERT_TRUE(ChooseFile(owner, {true, L"Export", L"Profiles", L"*.xml", L"Profile 1.xml"}, path));
  EXPECT_EQ(path, test::Wide(folder / "Profile 1.xml"));

  // The next dialog starts in the folder of the last one, wherever home is.
  Touch(folder / "sub" / "mine.xml");
  answer(nullptr);
  path.clear();
  // HOME moves to / after this dialog. The relative sub/mine.xml typed next therefore resolves
  // only if the chooser starts in the folder the last dialog used.
  ASSERT_TRUE(ChooseFile(owner, {true, L"Export", L"Profiles", L"*.xml", L"x.xml"}, path));
  ::setenv("HOME", "/", 1);
  path.clear();
  answer("sub/mine.xml");
  EXPECT_TRUE(ChooseFile(owner, {false, L"Import", L"Profiles", L"*.xml", L""}, path));
  EXPECT_EQ(path, test::Wide(folder / "sub" / "mine.xml"));

  // Cancel answers false.
  answer("no-such.xml");
  // no-such.xml does not exist in open mode, so OK leaves the dialog up and the Cancel click
  // returns false.
  EXPECT_FALSE(ChooseFile(owner, {false, L"Import", L"Profiles", L"*.xml", L""}, path));

  // With no portal a web address goes to the system's opener.
  EXPECT_TRUE(OpenAddress(L"https://example.org/keyloft"));
  EXPECT_EQ(m_ws.OpenedUrls().back(), L"https://example.org/keyloft");

  ::setenv("HOME", oldHome.c_str(), 1);
  owner.DestroyWindow();
}

}  // namespace
}  // namespace kl
