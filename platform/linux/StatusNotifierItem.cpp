/*
 * Exports the tray icon over D-Bus as two objects: a StatusNotifierItem and a dbusmenu menu. Both
 * are served by static callbacks that receive this object as user data. Register exports both from
 * the introspection XML and announces the item to the watcher, and Withdraw undoes the export.
 * Every property read and menu request is built anew from the shared TrayContent, so a change
 * becomes visible when the host rereads after a NewIcon, NewToolTip or LayoutUpdated signal.
 * Activation, context-menu requests and menu clicks are forwarded to the TrayEventSink. The menu
 * is flat: root id 0 holds one child per TrayMenuItem, and each child's dbusmenu id is that item's
 * id.
 */
#include "StatusNotifierItem.h"

#include <cstring>

#include "base/Encoding.h"

namespace kl::platform {
namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
constexpr int kCallTimeoutMs = 1000;
constexpr guint32 kMenuProtocolVersion = 3;
// Tray::SetMenu drops items with id 0, so no menu item takes the root's id.
constexpr gint32 kRootId = 0;

constexpr char kIntrospection[] = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
   <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/><arg name="value" type="v" direction="out"/>
  </method>
  <method name="Event">
   <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
   <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="EventGroup"><arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/></method>
  <method name="AboutToShowGroup">
   <arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/>
   <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
 </interface>
</node>)xml";

// Parsed once, kept for the life of the process.
GDBusNodeInfo* Introspection() {
  // When parsing fails, the null result is kept as well, and each later Register returns false.
  static GDBusNodeInfo* const info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// The icon as the protocol wants it: one pixmap, ARGB32 in network byte order.
GVariant* IconPixmaps(const TrayContent& c) {
  // An empty icon gives an empty array, which the protocol reads as no pixmap.
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (!c.icon.empty()) {
    std::string bytes;
    bytes.reserve(c.icon.size() * 4);
    for (uint32_t argb : c.icon)
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((argb >> shift) & 0xFF);
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", c.iconWidth, c.iconHeight, data);
  }
  return g_variant_builder_end(&pixmaps);
}

// Text up to the first newline becomes the title, and the rest becomes the description. For
// example, "App\nIdle 3 min" gives "App" and "Idle 3 min". Text without a newline is all title,
// with an empty description. The tooltip carries no icon name and an empty pixmap list.
GVariant* ToolTip(const TrayContent& c) {
  const std::string text = WideToUtf8(c.toolTip);
  const size_t newline = text.find('\n');
  const std::string title = text.substr(0, newline);
  const std::string description = newline == std::string::npos ? std::string() : text.substr(newline + 1);
  return g_variant_new("(s@a(iiay)ss)", "", IconPixmaps(TrayContent{}), title.c_str(), description.c_str());
}

// A menu label: '_' marks the access key in dbusmenu, so a literal one is doubled.
std::string MenuLabel(const std::wstring& text) {
  // Works byte by byte on UTF-8: '_' is one byte and never occurs inside a multibyte sequence. For
  // example, "save_all" becomes "save__all".
  std::string label;
  for (char c : WideToUtf8(text)) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

// `names` is a null-terminated list of property names, as dbusmenu requests pass it.
bool Wanted(const char* const* names, const char* name) {
  if (!names || !names[0]) return true;  // an empty list asks for every property
  for (; *names; ++names)
    if (std::strcmp(*names, name) == 0) return true;
  return false;
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, const TrayContent& content, TrayEventSink& sink)
    : m_bus(bus), m_content(content), m_sink(sink) {}

StatusNotifierItem::~StatusNotifierItem() { Withdraw(); }

// Safe to call twice; an id of zero marks an object that is not exported.
void StatusNotifierItem::Withdraw() {
  if (m_itemRegistration) g_dbus_connection_unregister_object(m_bus, m_itemRegistration);
  if (m_menuRegistration) g_dbus_connection_unregister_object(m_bus, m_menuRegistration);
  m_itemRegistration = m_menuRegistration = 0;
}

bool StatusNotifierItem::WatcherHasHost(GDBusConnection* bus) {
  // NO_AUTO_START keeps this query from launching a watcher. No reply (no watcher, a timeout or an
  // error) means false, as does a value that is not a boolean.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool hosted = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return hosted;
}

// The objects are exported only once; a later call, after a watcher restart, only registers again
// with the watcher.
bool StatusNotifierItem::Register() {
  GDBusNodeInfo* info = Introspection();
  if (!info) return false;
  if (!m_itemRegistration) {
    static const GDBusInterfaceVTable itemTable = {OnItemCall, OnItemProperty, nullptr, {}};
    static const GDBusInterfaceVTable menuTable = {OnMenuCall, OnMenuProperty, nullptr, {}};
    // `this` is the user data with no destroy notify, so the object must stay alive while
    // registered; the destructor withdraws first.
    m_itemRegistration = g_dbus_connection_register_object(
        m_bus, kItemPath, g_dbus_node_info_lookup_interface(info, kItemInterface), &itemTable, this, nullptr, nullptr);
    m_menuRegistration = g_dbus_connection_register_object(
        m_bus, kMenuPath, g_dbus_node_info_lookup_interface(info, kMenuInterface), &menuTable, this, nullptr, nullptr);
    // Undoing a partial export keeps the rule that both objects are exported or neither is.
    if (!m_itemRegistration || !m_menuRegistration) {
      Withdraw();
      return false;
    }
  }
  GVariant* reply = g_dbus_connection_call_sync(
      m_bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", g_dbus_connection_get_unique_name(m_bus)), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, nullptr);
  // On a failed or timed-out call the exports are dropped, so the next Register exports afresh.
  if (!reply) {
    Withdraw();
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// A null destination broadcasts the signal to every listener on the bus.
void StatusNotifierItem::Emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
  // A failed emission (connection gone) shows as the host losing the item; nothing to do here.
  g_dbus_connection_emit_signal(m_bus, nullptr, path, interface, signal, parameters, nullptr);
}

void StatusNotifierItem::ToolTipChanged() {
  // Signals are sent only while the item is exported.
  if (m_itemRegistration) Emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
}

void StatusNotifierItem::IconChanged() {
  if (m_itemRegistration) Emit(kItemPath, kItemInterface, "NewIcon", nullptr);
}

void StatusNotifierItem::MenuChanged() {
  // The revision grows even when nothing is exported, so the next GetLayout reports a newer
  // revision than any earlier reply.
  ++m_revision;
  // Naming the root as parent tells the host that the whole menu must be fetched again.
  if (m_menuRegistration) Emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", m_revision, kRootId));
}

// Every method gets an empty success reply, including those not handled, so the host never sees an
// error from the item.
void StatusNotifierItem::OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  if (std::strcmp(method, "Activate") == 0) {
    item->m_sink.OnActivate();
  } else if (std::strcmp(method, "ContextMenu") == 0) {
    // Hosts that do not read the Menu property ask the program to show its menu.
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    item->m_sink.OnContextMenu(CPoint(x, y));
  }
  // SecondaryActivate (middle click) and Scroll mean nothing to this program.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierItem::OnItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* name, GError** error, gpointer self) {
  // Each read builds a new value from the current content; `appName` is already UTF-8.
  const TrayContent& c = static_cast<StatusNotifierItem*>(self)->m_content;
  const std::string_view n(name);
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id" || n == "Title") return g_variant_new_string(c.appName.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  if (n == "IconPixmap") return IconPixmaps(c);
  // An empty TrayContent yields an empty pixmap list.
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return IconPixmaps(TrayContent{});
  if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
    return g_variant_new_string("");
  if (n == "ToolTip") return ToolTip(c);
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// A linear search; with duplicate ids the first match wins. The cast means an id above the gint32
// range matches a negative id.
const TrayMenuItem* StatusNotifierItem::FindItem(gint32 id) const {
  for (const TrayMenuItem& item : m_content.menu)
    if (static_cast<gint32>(item.id) == id) return &item;
  return nullptr;
}

// The root has only children-display. Every item reports its label and is always enabled and
// visible. An unknown id gets null, and the builder is cleared so that nothing leaks.
GVariant* StatusNotifierItem::ItemProperties(gint32 id, const char* const* names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (id == kRootId) {
    // With names {"label", NULL}, the root gets an empty dictionary and an item gets only its
    // label.
    if (Wanted(names, "children-display")) g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (const TrayMenuItem* item = FindItem(id)) {
    if (Wanted(names, "label")) g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(MenuLabel(item->text).c_str()));
    if (Wanted(names, "enabled")) g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    if (Wanted(names, "visible")) g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  } else {
    g_variant_builder_clear(&props);
    return nullptr;
  }
  return g_variant_builder_end(&props);
}

// An unknown id gives null, which GetLayout turns into an error.
GVariant* StatusNotifierItem::Layout(gint32 id, gint32 depth, const char* const* names) const {
  GVariant* props = ItemProperties(id, names);
  if (!props) return nullptr;
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // The menu is flat: only the root has children. A depth of -1 asks for every level.
  if (id == kRootId && depth != 0)
    for (const TrayMenuItem& item : m_content.menu)
      g_variant_builder_add(&children, "v", Layout(static_cast<gint32>(item.id), depth - 1, names));
  return g_variant_new("(i@a{sv}@av)", id, props, g_variant_builder_end(&children));
}

bool StatusNotifierItem::HandleEvent(gint32 id, const char* eventId) {
  // Only an unknown item id fails. Events on the root are accepted and ignored, and only "clicked"
  // on an item reaches the sink.
  if (id != kRootId && !FindItem(id)) return false;
  if (id != kRootId && std::strcmp(eventId, "clicked") == 0) m_sink.OnMenuItem(static_cast<UINT>(id));
  return true;  // "opened", "closed", "hovered" need no answer
}

void StatusNotifierItem::OnMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string_view m(method);
  // Replies INVALID_ARGS for an id that is neither the root nor an item; the callers return right
  // after, so each call gets exactly one reply.
  const auto unknownId = [&](gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
  };
  if (m == "GetLayout") {
    gint32 parent = 0, depth = 0;
    const gchar** names = nullptr;
    // `^a&s` allocates only the pointer array, while the strings stay owned by `parameters`; hence
    // g_free is used rather than g_strfreev.
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
    GVariant* layout = item->Layout(parent, depth, names);
    g_free(names);
    if (!layout) return unknownId(parent);
    // The current revision goes with the layout, so the host can compare it with the one sent in
    // LayoutUpdated.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", item->m_revision, layout));
  } else if (m == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    const gchar** names = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &ids, &names);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    // Unknown ids are left out of the result rather than failing the whole call.
    while (g_variant_iter_next(ids, "i", &id))
      if (GVariant* props = item->ItemProperties(id, names)) g_variant_builder_add(&result, "(i@a{sv})", id, props);
    g_variant_iter_free(ids);
    g_free(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
  } else if (m == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    // A one-name list makes ItemProperties add at most the requested property.
    const char* const names[] = {name, nullptr};
    GVariant* props = item->ItemProperties(id, names);
    if (!props) return unknownId(id);
    // Null when that property is not produced for this id, for example "label" on the root.
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    // The builder's result is floating; sinking and then unreferencing it frees it. `value` holds
    // its own reference.
    g_variant_unref(g_variant_ref_sink(props));
    if (!value) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (m == "Event") {
    gint32 id = 0;
    const gchar* eventId = nullptr;
    // Passing nullptr for the data and timestamp skips them.
    g_variant_get(parameters, "(i&svu)", &id, &eventId, nullptr, nullptr);
    if (!item->HandleEvent(id, eventId)) return unknownId(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* eventId = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &eventId, nullptr, nullptr))
      if (!item->HandleEvent(id, eventId)) g_variant_builder_add(&errors, "i", id);
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
  } else if (m == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));  // the menu never changes on opening
  } else if (m == "AboutToShowGroup") {
    // Two empty lists: no item needs an update and no id was in error.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    // Any other method name gets UNKNOWN_METHOD.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
  }
}

// The menu-wide properties are constant and do not depend on the content.
GVariant* StatusNotifierItem::OnMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* name, GError** error, gpointer) {
  const std::string_view n(name);
  if (n == "Version") return g_variant_new_uint32(kMenuProtocolVersion);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  // An empty string array: the menu names no icon theme path.
  if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace kl::platform
