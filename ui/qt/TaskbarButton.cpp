// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskbarButton.h"

#include <QGuiApplication>
#include <QWidget>

#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace zelkor {

#if QT_CONFIG(xcb)

namespace {

struct TFreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFreeDeleter>;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const TReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Adds the atom to the window's _NET_WM_STATE list, or takes it out, keeping the rest. Qt merges this
// list into its own when it maps the window, so setting it before the first show is enough for a window
// manager.
void ChangeStateProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, xcb_atom_t skipTaskbar,
                         bool add) {
  const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
  std::vector<xcb_atom_t> atoms;
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    atoms.assign(first, first + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
  }
  const auto found = std::find(atoms.begin(), atoms.end(), skipTaskbar);
  if ((found != atoms.end()) == add) return;
  if (add)
    atoms.push_back(skipTaskbar);
  else
    atoms.erase(found);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

// Asks a running window manager to add the state to a mapped window or remove it (EWMH _NET_WM_STATE
// request).
void RequestStateFromWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
                                   xcb_atom_t skipTaskbar, bool add) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = state;
  message.data.data32[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
  message.data.data32[1] = skipTaskbar;
  message.data.data32[3] = 1;  // the request comes from an application
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

void SetSkipTaskbar(QWidget& window, bool skip) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto handle = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
  ChangeStateProperty(connection, handle, state, skipTaskbar, skip);
  RequestStateFromWindowManager(connection, handle, state, skipTaskbar, skip);
  xcb_flush(connection);
}

}  // namespace

void HideTaskbarButton(QWidget& window) { SetSkipTaskbar(window, true); }
void ShowTaskbarButton(QWidget& window) { SetSkipTaskbar(window, false); }

#else

void HideTaskbarButton(QWidget&) {}
void ShowTaskbarButton(QWidget&) {}

#endif

}  // namespace zelkor
