/*
 * Makes Alt+F1 work both system-wide, through an X11 key grab, and inside the program, through a
 * Qt event filter. A grabbed key arrives in nativeEventFilter and calls globalPress_; an ordinary
 * Qt key press arrives in eventFilter and calls localPress_. The Qt filter is active for the
 * object's whole life, the native one only between a successful Register and Ungrab. Both ends of
 * the grab rely on the same id_, root_ and keycode_.
 */
#include "ui/HotKey.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <memory>

namespace tessaly::ui {
namespace {

constexpr std::uint32_t kKeysymF1 = 0xFFBE;
constexpr int kHotKeyId = 1;
// Alt with every combination of Caps Lock and Num Lock, so the key works whatever the
// lock states are.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Null without an application object or when Qt does not run on X11, for example on Wayland;
// callers then leave the grab alone.
xcb_connection_t* X11Connection() {
  QGuiApplication* app = qGuiApp;
  auto* x11 = app == nullptr ? nullptr : app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->connection();
}

// Returns 0 when the key is not found, which cannot be mistaken for a key because X11 keycodes
// start at 8.
std::uint8_t KeycodeOf(xcb_connection_t* connection, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  // xcb allocates replies with malloc, so the pointer has to release them with free.
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> reply(
      xcb_get_keyboard_mapping_reply(
          connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
      &free);
  if (!reply) return 0;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
  const int perKeycode = reply->keysyms_per_keycode;
  for (int i = 0; perKeycode > 0 && i < length; ++i) {
    // The table holds `perKeycode` entries for each keycode in turn: with a lowest keycode of 8
    // and 7 entries each, index 413 belongs to keycode 8 + 59 = 67.
    if (keysyms[i] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + i / perKeycode);
  }
  return 0;
}

bool Grab(xcb_connection_t* connection, std::uint32_t root, std::uint16_t modifiers,
          std::uint8_t keycode) {
  const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, modifiers, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  // Waits for the server's answer, so a refusal, as when another client already holds the
  // combination, is known at once.
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  free(error);
  return error == nullptr;
}

}  // namespace

HotKey::HotKey(std::function<void(int id)> globalPress, std::function<void()> localPress)
    : globalPress_(std::move(globalPress)), localPress_(std::move(localPress)) {
  QCoreApplication::instance()->installEventFilter(this);
}

HotKey::~HotKey() {
  QCoreApplication::instance()->removeEventFilter(this);
  Ungrab();
}

int HotKey::Register() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || id_ != 0) return id_;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  keycode_ = KeycodeOf(connection, kKeysymF1);
  // Plain Alt+F1 alone decides success; the grabs for the lock states follow it and their results
  // are not used.
  if (keycode_ == 0 || !Grab(connection, root_, XCB_MOD_MASK_1, keycode_)) return 0;
  // X11 compares the modifiers of a grab exactly, so each lock state needs a grab of its own.
  for (std::uint16_t locks : kLockVariants) {
    if (locks != 0) Grab(connection, root_, XCB_MOD_MASK_1 | locks, keycode_);
  }
  id_ = kHotKeyId;
  // Installed last, since the filter compares events with root_ and keycode_ and passes on id_.
  QCoreApplication::instance()->installNativeEventFilter(this);
  return id_;
}

void HotKey::Ungrab() {
  xcb_connection_t* connection = X11Connection();
  // Without a registration there is nothing to undo, so the destructor can call this in any case.
  if (id_ == 0 || connection == nullptr) return;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  for (std::uint16_t locks : kLockVariants) {
    xcb_ungrab_key(connection, keycode_, root_, XCB_MOD_MASK_1 | locks);
  }
  // The ungrab requests are only queued until the connection is flushed.
  xcb_flush(connection);
  id_ = 0;
}

bool HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client and is not part of the type.
  const std::uint8_t type = event->response_type & ~0x80;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  const auto* key = static_cast<const xcb_key_press_event_t*>(message);
  // Grabbed keys are reported on the root window, which tells them from keys sent to a window of
  // the program. Only the Alt bit is tested, because lock bits may be set as well.
  if (key->event != root_ || key->detail != keycode_ || (key->state & XCB_MOD_MASK_1) == 0) {
    return false;
  }
  // The release is consumed too, but calls nothing, so Qt sees neither half of the grabbed key.
  if (type == XCB_KEY_PRESS) globalPress_(id_);
  return true;
}

bool IsHotKeyPress(const QEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  // Other modifier flags, such as the keypad's, are masked out before the exact comparison;
  // Shift+Alt+F1 still does not match.
  const Qt::KeyboardModifiers modifiers =
      key.modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return key.key() == Qt::Key_F1 && modifiers == Qt::AltModifier;
}

bool HotKey::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (!IsHotKeyPress(*event)) return false;
  localPress_();
  // Stops the press here, so the widget it was meant for does not handle it as well.
  return true;
}

}  // namespace tessaly::ui
