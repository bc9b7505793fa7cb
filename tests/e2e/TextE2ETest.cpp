// The gallery's text page under a real X server: typing into a field with XTest (a selection
// replaced by typing, a character without a key of its own, a paste from another program's
// clipboard), a file dropped on the window by another program speaking XDND, and a drag of a
// control within the program with the mouse.
#include <gtest/gtest.h>

#include <string>

// Xlib comes last (its macros clash with other names).
#include "tests/e2e/GalleryFixture.h"

namespace kl::test {
namespace {

class TextE2ETest : public GalleryE2ETest {
 protected:
  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, sym), down ? True : False, 0);
    XSync(m_dpy, False);
    usleep(10000);
  }
  void Tap(KeySym sym, KeySym modifier = 0) {
    if (modifier) Key(modifier, true);
    Key(sym, true);
    Key(sym, false);
    if (modifier) Key(modifier, false);
  }
  void Type(const std::string& ascii) {
    for (char c : ascii) Tap(c == ' ' ? XK_space : static_cast<KeySym>(c));
  }
  // The next event of `type` on our connection (the other side is the gallery); false after 5 s.
  bool NextEvent(int type, XEvent& e) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
      while (XPending(m_dpy)) {
        XNextEvent(m_dpy, &e);
        if (e.type == type) return true;
      }
      pollfd p{ConnectionNumber(m_dpy), POLLIN, 0};
      poll(&p, 1, 50);
    }
    return false;
  }
  // Answers one request for our selection with `text` as `type` (TARGETS lists it).
  bool ServeSelection(const std::string& text, Atom type) {
    XEvent e{};
    if (!NextEvent(SelectionRequest, e)) return false;
    XSelectionRequestEvent& r = e.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = r.property;
    if (r.target == type) {
      XChangeProperty(m_dpy, r.requestor, r.property, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    } else {
      reply.xselection.property = 0;
    }
    XSendEvent(m_dpy, r.requestor, False, 0, &reply);
    XSync(m_dpy, False);
    return r.target == type;
  }
  Atom A(const char* name) { return XInternAtom(m_dpy, name, False); }
};

TEST_F(TextE2ETest, TypingReplacingASelectionAndPastingFromAnotherProgram) {
  Start({"--page", "text"});
  const Rect field = ParseRect(WaitFor("edit 201 "), 2);
  Click(field.cx(), field.cy());
  Type("hello");
  WaitFor("text 201 hello");
  // Shift+Left twice selects "lo"; typing replaces it.
  Key(XK_Shift_L, true);
  Tap(XK_Left);
  Tap(XK_Left);
  Key(XK_Shift_L, false);
  Type("p");
  WaitFor("text 201 help");

  // A character the keyboard has no key for, as an input method would deliver it.
  const KeyCode spare = XKeysymToKeycode(m_dpy, XK_F12);
  ASSERT_NE(spare, 0);
  int perCode = 0;
  KeySym* old = XGetKeyboardMapping(m_dpy, spare, 1, &perCode);
  KeySym chinese[] = {0x1004E2D, 0x1004E2D};  // U+4E2D
  XChangeKeyboardMapping(m_dpy, spare, 2, chinese, 1);
  XSync(m_dpy, False);
  usleep(100000);
  XTestFakeKeyEvent(m_dpy, spare, True, 0);
  XTestFakeKeyEvent(m_dpy, spare, False, 0);
  XSync(m_dpy, False);
  WaitFor("text 201 help\xE4\xB8\xAD");
  XChangeKeyboardMapping(m_dpy, spare, perCode, old, 1);
  XFree(old);
  XSync(m_dpy, False);

  // Another program owns the clipboard; Ctrl+V fetches its text.
  const ::Window owner = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(m_dpy, A("CLIPBOARD"), owner, CurrentTime);
  XSync(m_dpy, False);
  ASSERT_EQ(XGetSelectionOwner(m_dpy, A("CLIPBOARD")), owner);
  Tap(XK_v, XK_Control_L);
  EXPECT_TRUE(ServeSelection(" world", A("UTF8_STRING")));
  WaitFor("text 201 help\xE4\xB8\xAD world");
  XDestroyWindow(m_dpy, owner);
}

TEST_F(TextE2ETest, AFileDroppedByAnotherProgramArrivesAsAPath) {
  Start({"--page", "text"});
  const ::Window target = FindWindow("VelaUI Gallery");
  ASSERT_NE(target, 0u);
  // The window announces that it takes drops.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(m_dpy, target, A("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data), Success);
  ASSERT_EQ(count, 1u);
  EXPECT_GE(*reinterpret_cast<Atom*>(data), 5u) << "protocol version";
  XFree(data);

  const ::Window source = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(m_dpy, A("XdndSelection"), source, CurrentTime);
  auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = A(message);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(m_dpy, target, False, NoEventMask, &e);
    XSync(m_dpy, False);
  };
  const int x = m_window.x + 300, y = m_window.y + 420;
  send("XdndEnter", 5L << 24, static_cast<long>(A("text/uri-list")), static_cast<long>(A("UTF8_STRING")), 0);
  send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(A("XdndActionCopy")));
  XEvent status{};
  ASSERT_TRUE(NextEvent(ClientMessage, status));
  ASSERT_EQ(status.xclient.message_type, A("XdndStatus"));
  EXPECT_EQ(status.xclient.data.l[1] & 1, 1) << "the window accepts the drop";
  EXPECT_EQ(static_cast<Atom>(status.xclient.data.l[4]), A("XdndActionCopy"));
  send("XdndDrop", 0, CurrentTime, 0, 0);
  EXPECT_TRUE(ServeSelection("file:///tmp/dropped%20here.txt\r\n", A("text/uri-list")));
  XEvent finished{};
  ASSERT_TRUE(NextEvent(ClientMessage, finished));
  EXPECT_EQ(finished.xclient.message_type, A("XdndFinished"));
  EXPECT_EQ(finished.xclient.data.l[1] & 1, 1) << "the drop was taken";
  EXPECT_EQ(WaitFor("drop "), "drop /tmp/dropped here.txt");
  XDestroyWindow(m_dpy, source);
}

TEST_F(TextE2ETest, DraggingABoxWithTheMouseDropsItsTextOnTheWindow) {
  Start({"--page", "text"});
  const Rect box = ButtonRect(207);
  const Rect field = ParseRect(WaitFor("edit 201 "), 2);
  MovePointer(box.cx(), box.cy());
  XTestFakeButtonEvent(m_dpy, 1, True, 0);
  XSync(m_dpy, False);
  usleep(50000);
  for (int step = 1; step <= 8; ++step)
    MovePointer(box.cx() + (field.cx() - box.cx()) * step / 8, box.cy() + (field.cy() - box.cy()) * step / 8);
  XTestFakeButtonEvent(m_dpy, 1, False, 0);
  XSync(m_dpy, False);
  EXPECT_EQ(WaitFor("drop-text ").rfind("drop-text CTextArea: a framed box", 0), 0u);
}

}  // namespace
}  // namespace kl::test
