// The program's message box: a notice with one button or a question with two, drawn over the
// "bk_prompt.png" frame. Its window is titled "MessageBox" so that a connection change can
// find and close it (a close request answers 2, like the second button).
#pragma once

#include <string>

#include "velaui/core/MDialog.h"

namespace kl {

class MessageBoxDlg : public vela::MDialog {
 public:
  // style 0 (kMessageOk): one button; 1 or 4 (kMessageOkCancel, kMessageYesNo): two; anything
  // else: no button.
  MessageBoxDlg(std::wstring title, std::wstring message, int style);

  static constexpr int kWidth = 380;
  static constexpr int kHeight = 200;
  static constexpr int kNoticeWidth = 560;
  static constexpr int kNoticeHeight = 280;
  static constexpr UINT kFirstButton = 33;
  static constexpr UINT kSecondButton = 34;

  void InitUI(CRect client) override;
  int OnInitDialog() override;
  LRESULT OnMessage(UINT controlId, UINT code, UINT wParam, LPARAM lParam) override;

 private:
  std::wstring m_title;
  std::wstring m_message;
  int m_style;
};

// The window titles of the two kinds of box: a message, which a connection change closes, and a
// notice, which stays until the user closes it (about the program itself, or the fix for a
// refused keyboard, which the user needs while plugging the keyboard in again). A notice is
// larger: it carries paths and commands.
inline constexpr const wchar_t* kMessageBoxTitle = L"MessageBox";
inline constexpr const wchar_t* kNoticeBoxTitle = L"NoticeBox";
enum class BoxKind { Message, Notice };

// Shows the box modally over `parent` (0: none) on the window thread. Returns 1 for the first
// button, 2 for the second or a close request, -1 when the window could not be created.
int ShowMessageBox(platform::WindowId parent, const std::wstring& message, const std::wstring& title, int style,
                   BoxKind kind = BoxKind::Message);

}  // namespace kl
