// The portal's file chooser and address opener against a fake portal on a private session bus.
#include "platform/FileChooserPortal.h"

#include <gtest/gtest.h>

#include "tests/platform/FakeTrayHosts.h"

namespace kl {
namespace {

// Both interfaces are registered at /org/freedesktop/portal/desktop, and OnCall answers all three
// methods.
constexpr char kPortalXml[] = R"xml(<node>
 <interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.portal.OpenURI">
  <method name="OpenURI"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
 </interface>
</node>)xml";

// org.freedesktop.portal.Desktop played by the test: it writes down each call and answers
// every chooser request with `response` and `uri` at once.
class FakePortal {
 public:
  // One record per call. `filters`, `currentFilter` and `currentName` hold the g_variant_print
  // text of those options, and are empty when the option was absent. `title` is set for the
  // chooser and `uri` for OpenURI.
  struct Call {
    std::string method, title, filters, currentFilter, currentName, uri;
  };

  // Blocks until Run has tried to take the name. `m_owned` is written before `m_started` is
  // published, so Running() reads it settled.
  FakePortal(const std::string& address, guint32 response, std::string uri) : m_response(response), m_uri(std::move(uri)) {
    m_thread = std::thread([this, address] { Run(address); });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_started; });
  }
  ~FakePortal() {
    GMainContext* context = m_context;
    // The quit is posted to the portal's own context and performed by its thread. The join then
    // waits for Run's cleanup.
    g_main_context_invoke(context, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, m_loop);
    m_thread.join();
  }
  bool Running() const { return m_owned; }
  std::vector<Call> Calls() {
    std::lock_guard lock(m_lock);
    return m_calls;
  }

 private:
  // The context is pushed as thread default before the connection is made, so the connection's
  // calls are dispatched on this thread.
  void Run(const std::string& address) {
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(), static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
    static const GDBusInterfaceVTable table = {OnCall, nullptr, nullptr, {}};
    std::vector<guint> registrations;
    if (bus && info) {
      // The interface array ends with a null, which stops the loop.
      for (int i = 0; info->interfaces[i]; ++i)
        registrations.push_back(g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[i], &table, this, nullptr, nullptr));
      GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.freedesktop.portal.Desktop", test::kNameFlagDoNotQueue),
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, test::kCallTimeoutMs, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        m_owned = result == test::kNamePrimaryOwner;
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard lock(m_lock);
      m_started = true;
    }
    m_changed.notify_all();
    // The loop runs even if the name was not obtained, so the destructor's posted quit always has
    // a loop to stop.
    g_main_loop_run(m_loop);
    for (guint id : registrations) g_dbus_connection_unregister_object(bus, id);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // Dispatches what is still pending, such as the posted quit source, before the context is
    // released.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }

  // Prints without type annotations. For example, a current_name of Profile 1.xml becomes
  // `'Profile 1.xml'` with quotes. An absent key gives an empty string.
  static std::string Text(GVariant* options, const char* key) {
    GVariant* value = g_variant_lookup_value(options, key, nullptr);
    if (!value) return {};
    gchar* printed = g_variant_print(value, FALSE);
    std::string text = printed;
    g_free(printed);
    g_variant_unref(value);
    return text;
  }

  static void OnCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* portal = static_cast<FakePortal*>(self);
    const gchar* parent = nullptr;
    const gchar* second = nullptr;
    GVariant* options = nullptr;
    // All three methods take (s, s, a{sv}). The second string is the title for the choosers and
    // the address for OpenURI. `options` is a new reference, released below.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &second, &options);
    Call call{method, "", Text(options, "filters"), Text(options, "current_filter"), Text(options, "current_name"), ""};
    (std::string(method) == "OpenURI" ? call.uri : call.title) = second;
    const gchar* token = nullptr;
    std::string handle = "/org/freedesktop/portal/desktop/request/";
    // Dropping the leading ':' of the unique name and turning dots into underscores makes `:1.42`
    // into `1_42`. The handle becomes `.../request/1_42/<token>`, the request path a client can
    // compute before the reply.
    std::string senderPart = sender + 1;
    for (char& c : senderPart)
      if (c == '.') c = '_';
    // The client's handle_token is used. "t" stands in when none was sent.
    handle += senderPart + "/" + (g_variant_lookup(options, "handle_token", "&s", &token) ? token : "t");
    g_variant_unref(options);
    {
      std::lock_guard lock(portal->m_lock);
      portal->m_calls.push_back(call);
    }
    // The reply carrying the handle goes out before Response. OpenURI gets no Response at all.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    if (std::string(method) == "OpenURI") return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // `uris` is included only when a URI was configured, so a cancel answer carries no result.
    if (!portal->m_uri.empty()) {
      const gchar* uris[] = {portal->m_uri.c_str(), nullptr};
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
    }
    // Response goes to the caller alone on the request path. A code of 0 means success, and 1 and
    // 2 are cancels, as the cases below expect.
    g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", portal->m_response, g_variant_builder_end(&results)), nullptr);
  }

  guint32 m_response;
  std::string m_uri;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_started = false;
  bool m_owned = false;
  std::vector<Call> m_calls;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  std::thread m_thread;
};

// Whether the bus daemon at `address` would start a real portal: a machine with one installed
// has its service file, which every session bus reads.
bool PortalActivatable(const std::string& address) {
  // Makes its own connection, asks the daemon for activatable names and closes the connection. Any
  // failure counts as not activatable.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(), static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                test::kCallTimeoutMs, nullptr, nullptr);
  bool found = false;
  if (names) {
    gchar* printed = g_variant_print(names, FALSE);
    // The quotes make the match exact. A longer name that merely contains this one would not
    // match.
    found = std::string(printed).find("'org.freedesktop.portal.Desktop'") != std::string::npos;
    g_free(printed);
    g_variant_unref(names);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return found;
}

TEST(FileChooserPortalTest, AnswersOfThePortalBecomeChoicesOrCancels) {
  struct Case {
    bool save;
    guint32 response;
    std::string uri;
    platform::PortalAnswer answer;
    std::string path;
  };
  // Percent escapes are decoded into the path. Responses 1 and 2, and a URI that is not a file,
  // all become Cancelled with an empty path.
  const Case cases[] = {
      {false, 0, "file:///home/user/My%20Profile.xml", platform::PortalAnswer::Chosen, "/home/user/My Profile.xml"},
      {true, 0, "file:///tmp/out.xml", platform::PortalAnswer::Chosen, "/tmp/out.xml"},
      {false, 1, "", platform::PortalAnswer::Cancelled, ""},
      {false, 2, "", platform::PortalAnswer::Cancelled, ""},
      {false, 0, "https://example.org/a.xml", platform::PortalAnswer::Cancelled, ""},  // not a local file
  };
  // One bus serves all cases. Each case has a fresh FakePortal, whose connection and name go away
  // when it is destroyed at the end of the iteration.
  test::PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    FakePortal portal(bus.Address(), c.response, c.uri);
    ASSERT_TRUE(portal.Running());
    EXPECT_TRUE(platform::PortalRuns());
    // `*.xml;*.XML` is split at ';' into two patterns. Each is sent as (0, pattern), as the
    // printed filters show.
    platform::PortalFileRequest request{c.save, "Export", "Profile files", "*.xml;*.XML", "Profile 1.xml"};
    std::string path;
    EXPECT_EQ(platform::ChooseFileThroughPortal(request, path), c.answer);
    EXPECT_EQ(path, c.path);
    const auto calls = portal.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, c.save ? "SaveFile" : "OpenFile");
    EXPECT_EQ(calls[0].title, "Export");
    EXPECT_EQ(calls[0].filters, "[('Profile files', [(0, '*.xml'), (0, '*.XML')])]");
    EXPECT_EQ(calls[0].currentFilter, "('Profile files', [(0, '*.xml'), (0, '*.XML')])");
    // current_name is sent only for saving. An open request has no such option, which Text prints
    // as empty.
    EXPECT_EQ(calls[0].currentName, c.save ? "'Profile 1.xml'" : "");
  }
}

TEST(FileChooserPortalTest, OpenUriGoesToThePortal) {
  test::PrivateBus bus;
  FakePortal portal(bus.Address(), 0, "");
  ASSERT_TRUE(portal.Running());
  EXPECT_TRUE(platform::OpenUriThroughPortal("https://example.org/keyloft"));
  const auto calls = portal.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "OpenURI");
  EXPECT_EQ(calls[0].uri, "https://example.org/keyloft");
}

TEST(FileChooserPortalTest, WithoutAPortalNothingIsAsked) {
  test::PrivateBus bus;  // a bus on which nobody owns the portal's name
  ASSERT_FALSE(bus.Address().empty());
  // A daemon that can activate a real portal would start it when asked, so without a portal the
  // outcome depends on the machine. The test is skipped there.
  if (PortalActivatable(bus.Address())) GTEST_SKIP() << "this machine's session buses can start a real portal";
  EXPECT_FALSE(platform::PortalRuns());
  std::string path;
  // Even a default-constructed request gets Unavailable. Nothing is asked, and `path` stays empty.
  EXPECT_EQ(platform::ChooseFileThroughPortal({}, path), platform::PortalAnswer::Unavailable);
  EXPECT_FALSE(platform::OpenUriThroughPortal("https://example.org"));
}

}  // namespace
}  // namespace kl
