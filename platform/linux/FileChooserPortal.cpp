/*
 * Talks to the XDG desktop portal over D-Bus to show a file chooser or open a URI, each time on a
 * private session-bus connection. Each public call makes a fresh GMainContext the thread default,
 * so signal handlers run only when this thread iterates it, then connects, checks that the portal
 * name is owned or activatable, and closes the connection afterwards. For the chooser, Ask
 * subscribes to the request's Response signal and to owner changes of the portal name, calls
 * OpenFile or SaveFile, then iterates the context until a handler marks the shared Wait as done
 * and turns the chosen URI into a local file name.
 */
#include "platform/FileChooserPortal.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace kl::platform {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kChooserInterface[] = "org.freedesktop.portal.FileChooser";
constexpr char kOpenUriInterface[] = "org.freedesktop.portal.OpenURI";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr int kCallTimeoutMs = 5000;
constexpr guint32 kResponseChosen = 0;
constexpr guint32 kFilterGlob = 0;  // a filter entry of kind 0 is a glob, 1 a MIME type

// Numbers the handle_token of each request so tokens differ within the process; being atomic,
// concurrent calls do not get the same number.
std::atomic<unsigned> g_requestNumber{0};

// A private connection to the session bus: the program's other GLib users (the tray) keep
// theirs, and closing it at the end drops every subscription of the request. Null without a
// session bus; GLib is not allowed to start one.
GDBusConnection* Connect() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !runtime) return nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  // These flags make an ordinary bus client that authenticates and registers with the bus, which
  // gives the connection the unique name that RequestPath needs.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

void Close(GDBusConnection* bus) {
  // Closing explicitly ends the connection now rather than whenever its last reference is dropped.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

// Whether the portal runs, or the bus daemon would start it on the first call.
bool PortalNamed(GDBusConnection* bus) {
  // A failed call leaves `has` false and falls through to the check for activatable names.
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "NameHasOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  gboolean has = FALSE;
  if (owned) {
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
  }
  if (has) return true;
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                kCallTimeoutMs, nullptr, nullptr);
  if (!names) return false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  bool found = false;
  g_variant_get(names, "(as)", &iter);
  // The &s format borrows each string, so `name` is never freed; the loop runs to the end, which
  // lets the iterator release its own state.
  while (g_variant_iter_loop(iter, "&s", &name))
    if (g_strcmp0(name, kPortalName) == 0) found = true;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

// "*.xml;*.XML" as the portal's filter list a(us).
GVariant* Globs(const std::string& patterns) {
  GVariantBuilder globs;
  g_variant_builder_init(&globs, G_VARIANT_TYPE("a(us)"));
  size_t start = 0;
  // The <= bound lets the piece after the last semicolon be read; empty pieces from ";;" or a
  // trailing ";" add no entry.
  while (start <= patterns.size()) {
    const size_t end = std::min(patterns.find(';', start), patterns.size());
    const std::string glob = patterns.substr(start, end - start);
    if (!glob.empty()) g_variant_builder_add(&globs, "(us)", kFilterGlob, glob.c_str());
    start = end + 1;
  }
  return g_variant_builder_end(&globs);
}

struct Wait {
  bool done = false;
  // Starts at a value other than kResponseChosen, so a wait ended by OnOwnerChanged without any
  // Response counts as not chosen.
  guint32 response = 2;
  std::string uri;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  GVariant* results = nullptr;
  // @a{sv} returns a new reference to the results dictionary, released below; only the first URI
  // of the uris array is kept, and the array container alone is freed because its strings are
  // borrowed.
  g_variant_get(parameters, "(u@a{sv})", &wait->response, &results);
  const gchar** uris = nullptr;
  if (results && g_variant_lookup(results, "uris", "^a&s", &uris)) {
    if (uris && uris[0]) wait->uri = uris[0];
    g_free(uris);
  }
  if (results) g_variant_unref(results);
  wait->done = true;
}

// The portal's name lost its owner: no answer will come.
void OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
  const gchar* name = nullptr;
  const gchar* oldOwner = nullptr;
  const gchar* newOwner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
  // An empty new owner means the name was released; a change to another owner does not end the
  // wait.
  if (g_strcmp0(name, kPortalName) == 0 && newOwner[0] == '\0') static_cast<Wait*>(data)->done = true;
}

// The request object the portal will create for `token`: its sender part is the unique name
// without the colon, dots as underscores.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
  // A unique name such as ":1.42" becomes "1_42", giving
  // /org/freedesktop/portal/desktop/request/1_42/<token>.
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

PortalAnswer Ask(GDBusConnection* bus, GMainContext* context, const PortalFileRequest& request, std::string& path) {
  if (!PortalNamed(bus)) return PortalAnswer::Unavailable;
  const std::string token = "keyloft" + std::to_string(++g_requestNumber);
  const std::string expected = RequestPath(bus, token);
  Wait wait;
  std::vector<guint> subscriptions;
  // Each Response subscription matches only signals from the portal name at one object path and
  // gets the stack-held Wait as user data, so every subscription is removed before Ask returns.
  const auto listen = [&](const std::string& handle) {
    subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response", handle.c_str(), nullptr,
                                                               G_DBUS_SIGNAL_FLAGS_NONE,
                                                               OnResponse, &wait, nullptr));
  };
  // Subscribing before the call means a Response sent before the reply carrying the handle is not
  // missed.
  listen(expected);
  subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                                             "/org/freedesktop/DBus", kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, OnOwnerChanged,
                                                             &wait, nullptr));

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (!request.pattern.empty()) {
    // The filter is sunk so the same value can go into both the filters list and current_filter;
    // the unref below drops only this function's reference.
    GVariant* filter = g_variant_new("(s@a(us))", request.patternName.c_str(), Globs(request.pattern));
    g_variant_ref_sink(filter);
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    g_variant_builder_add_value(&filters, filter);
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
    g_variant_builder_add(&options, "{sv}", "current_filter", filter);
    g_variant_unref(filter);
  }
  if (request.save && !request.suggestedName.empty())
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(request.suggestedName.c_str()));

  // The empty first argument is the parent window identifier; the call blocks for at most
  // kCallTimeoutMs.
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kChooserInterface, request.save ? "SaveFile" : "OpenFile",
                                                g_variant_new("(ss@a{sv})", "", request.title.c_str(), g_variant_builder_end(&options)),
                                                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  // A failed or timed-out call leaves the answer Unavailable and skips the wait.
  PortalAnswer answer = PortalAnswer::Unavailable;
  // After the reply the loop below blocks this thread, running only this context's sources, until
  // Response arrives or the portal name loses its owner; the result is Cancelled unless a response
  // of kResponseChosen carries a URI.
  if (reply) {
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // An old portal ignores the token and names its own request object.
    if (expected != handle) listen(handle);
    g_variant_unref(reply);
    while (!wait.done) g_main_context_iteration(context, TRUE);
    answer = PortalAnswer::Cancelled;
    if (wait.response == kResponseChosen && !wait.uri.empty()) {
      // A URI that cannot be turned into a local file name gives null and leaves the answer
      // Cancelled.
      if (gchar* file = g_filename_from_uri(wait.uri.c_str(), nullptr, nullptr)) {
        path = file;
        g_free(file);
        answer = PortalAnswer::Chosen;
      }
    }
  }
  // Removing the subscriptions here keeps the handlers from touching `wait` after this function
  // returns.
  for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
  return answer;
}

}  // namespace

bool PortalRuns() {
  GDBusConnection* bus = Connect();
  if (!bus) return false;
  const bool runs = PortalNamed(bus);
  Close(bus);
  return runs;
}

PortalAnswer ChooseFileThroughPortal(const PortalFileRequest& request, std::string& path) {
  // Pushed as thread default before Connect, so the connection and its subscriptions deliver
  // through this context and not the thread's usual one.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  PortalAnswer answer = PortalAnswer::Unavailable;
  if (GDBusConnection* bus = Connect()) {
    answer = Ask(bus, context, request, path);
    Close(bus);
  }
  // Deliver what the closed connection still queued here before the context goes.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return answer;
}

// Success means only that the portal accepted the OpenURI call and returned a request handle; the
// outcome of that request is not awaited.
bool OpenUriThroughPortal(const std::string& uri) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  bool opened = false;
  if (GDBusConnection* bus = Connect()) {
    if (PortalNamed(bus)) {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kOpenUriInterface, "OpenURI",
                                                    g_variant_new("(ss@a{sv})", "", uri.c_str(), g_variant_builder_end(&options)),
                                                    G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
      opened = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    Close(bus);
  }
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return opened;
}

}  // namespace kl::platform
