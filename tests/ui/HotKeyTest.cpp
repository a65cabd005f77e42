// Alt+F1 on a real X server (started for the test): pressed while another X client has
// the focus it opens the settings window; pressed again it leaves one settings window;
// when another client holds the key the grab reports id 0.

#include <xcb/xcb.h>

#include <QProcess>
#include <QTest>

#include "tests/ui/UiTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/SettingsWindow.h"

using namespace tessaly::ui;
using namespace tessaly::ui::testing;

namespace {

// Another X client: its own connection and a window of its own that has the focus.
class OtherClient {
 public:
  // A null display name makes xcb use the DISPLAY variable, the same server the window under test
  // is on.
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_map_window(connection_, window_);
    // Requests wait in a buffer until flushed; the server has to know the window before it can be
    // given the focus.
    xcb_flush(connection_);
  }
  // Disconnecting also makes the server destroy the window and release the key grab.
  ~OtherClient() { xcb_disconnect(connection_); }

  void TakeFocus() {
    // The window must be viewable before it can take the focus.
    xcb_get_input_focus_reply_t* reply = nullptr;
    // The server refuses the focus to a window not yet viewable, so this retries up to 100 times,
    // 10 ms apart, about one second. Running out of tries is not reported; callers check
    // HasFocus().
    for (int i = 0; i < 100; ++i) {
      xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
      // Frees the previous round's reply; on the first round it is null, which free accepts.
      free(reply);
      reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
      if (reply != nullptr && reply->focus == window_) break;
      QTest::qWait(10);
    }
    free(reply);
  }
  bool HasFocus() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const bool focused = reply != nullptr && reply->focus == window_;
    free(reply);
    return focused;
  }
  // Holds Alt+F1 itself, as another program would.
  bool GrabAltF1() {
    const xcb_keycode_t f1 = KeycodeOfF1();
    // Waiting for the checked reply means the grab is in force, or refused, by the time this
    // returns.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, screen_->root, XCB_MOD_MASK_1, f1,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    free(error);
    return f1 != 0 && error == nullptr;
  }

  // Blocks without running the test's event loop, so the window handles the key only when the
  // caller waits afterwards.
  static QByteArray RunXdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(5000);
    return xdotool.readAllStandardOutput();
  }

 private:
  xcb_keycode_t KeycodeOfF1() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                 setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    xcb_keycode_t found = 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int i = 0; found == 0 && i < xcb_get_keyboard_mapping_keysyms_length(reply); ++i) {
      // The table holds keysyms_per_keycode entries for each keycode in turn. With 7 per keycode
      // and a lowest keycode of 8, index 413 gives 8 + 413 / 7 = 67. No match leaves 0, which is
      // no valid keycode.
      if (keysyms[i] == 0xFFBE) found = setup->min_keycode + i / reply->keysyms_per_keycode;
    }
    free(reply);
    return found;
  }

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  xcb_window_t window_;
};

}  // namespace

class HotKeyTest : public QObject {
  Q_OBJECT

 private slots:
  void altF1FromAnotherClientOpensOneSettingsWindow() {
    TempRunDirectory run;
    MainWindow window(run.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.HotKeyId() != 0);
    SaveScreenshot(window, QStringLiteral("main-window-x11"));

    OtherClient other;
    // With the focus in another client, the key can reach the window only through its grab, not as
    // ordinary input.
    other.TakeFocus();
    QVERIFY(other.HasFocus());

    int windowsAfterSecondPress = 0;
    bool opened = false;
    // Set up before the key is sent, because the action has to run inside the settings window's
    // own event loop.
    WhenModalShown([&](QWidget* modal) {
      opened = qobject_cast<SettingsWindow*>(modal) != nullptr;
      SaveScreenshot(*modal, QStringLiteral("settings-window-x11"));
      OtherClient::RunXdotool({QStringLiteral("key"), QStringLiteral("alt+F1")});
      // Leaves time for a second settings window to appear, were one to open, before they are
      // counted.
      QTest::qWait(300);
      windowsAfterSecondPress = window.findChildren<SettingsWindow*>().size();
      modal->close();
    });
    OtherClient::RunXdotool({QStringLiteral("key"), QStringLiteral("alt+F1")});
    QTRY_VERIFY(opened);
    QCOMPARE(windowsAfterSecondPress, 1);
    QTRY_VERIFY(window.OpenSettingsWindow() == nullptr);
  }

  void keyHeldByAnotherClientGivesIdZero() {
    OtherClient other;
    QVERIFY(other.GrabAltF1());
    TempRunDirectory run;
    // Built after the other client's grab, so the window finds the key taken. It need not be shown
    // to have tried.
    MainWindow window(run.path);
    QCOMPARE(window.HotKeyId(), 0);
  }
};

QTEST_MAIN(HotKeyTest)
#include "HotKeyTest.moc"
