/*
 * Starts a message bus for a test and plays the desktop side of the tray on it. SessionBus forks a
 * dbus-daemon and learns its address through a pipe; that address is what TrayHost connects to. A
 * thread in run_host exports the watcher object and runs a GLib main loop, whose callbacks store
 * the registered item in the shared State. The test's thread waits on the condition variable for
 * that item, then calls the item's menu over the same connection. The bus has to outlive the host,
 * and the host's destructor ends the loop before it joins the thread.
 */
#include "tests/e2e/program/tray_host.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kivo::e2e {

namespace {

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

// GDBus checks incoming calls against this description, so the handlers see only the methods,
// argument types and properties declared here.
constexpr const char* WATCHER_XML = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// Takes over the error and frees it, so the caller must not read it afterwards. A null error gives
// a general text.
std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

// --- the bus -------------------------------------------------------------------------------

SessionBus::SessionBus(const std::filesystem::path& folder) {
  // A bus that starts no services of its own (an accessibility bus, say) that could outlive it.
  const std::filesystem::path config = folder / "session-bus.conf";
  // The file is closed at the end of this statement, before the fork, so the daemon finds it
  // complete.
  std::ofstream(config)
      << "<busconfig><type>session</type><listen>unix:path=" << (folder / "session-bus").string()
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy>"
         "</busconfig>";
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(fds[0]);
    // The write end stays open across exec, so the daemon can print to it by number: descriptor 4
    // gives --print-address=4.
    const std::string print = "--print-address=" + std::to_string(fds[1]);
    const std::string config_file = "--config-file=" + config.string();
    ::execlp("dbus-daemon", "dbus-daemon", config_file.c_str(), "--nofork", "--nopidfile",
             print.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // This read blocks until the daemon has printed its address and a newline. If exec fails, the
  // child's exit closes the last write end, because the parent has closed its own copy; the read
  // then returns 0 and the address stays empty.
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    address_.push_back(c);
  ::close(fds[0]);
  if (address_.empty()) throw std::runtime_error("dbus-daemon did not start");
}

SessionBus::~SessionBus() {
  // A pid of 0 or -1 would make kill address a group of processes instead of one child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

// --- the host ------------------------------------------------------------------------------

struct TrayHost::State {
  // Guards the fields below, which are shared between the test's thread and the host's thread.
  std::mutex mutex;
  std::condition_variable changed;
  // Set once the setup has finished, whether it succeeded or not; failure tells which, and is
  // empty on success.
  bool ready = false;
  std::string failure;
  // The connection, context and loop are released by run_host when its loop ends, so they must not
  // be used after the thread is joined.
  GDBusConnection* connection = nullptr;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  // The registered item: its bus name and object path.
  std::optional<std::pair<std::string, std::string>> item;
};

namespace {

void on_watcher_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
  auto* state = static_cast<TrayHost::State*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    // The text is borrowed from the parameters, so it is copied into the item before the call is
    // answered.
    g_variant_get(parameters, "(&s)", &service);
    // An item names its object path (its bus name is the sender) or its bus name.
    std::pair<std::string, std::string> item =
        service[0] == '/' ? std::pair<std::string, std::string>{sender, service}
                          : std::pair<std::string, std::string>{service, "/StatusNotifierItem"};
    {
      // A later registration replaces the earlier one: only the latest item is kept.
      std::lock_guard lock(state->mutex);
      state->item = std::move(item);
    }
    state->changed.notify_all();
  }
  // Every call gets an empty reply, a host's registration too, so that no caller waits for its
  // timeout. This also gives up the invocation, which must not be used again.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* property, GError**, gpointer data) {
  auto* state = static_cast<TrayHost::State*>(data);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The one property left is the list of registered items, which is empty until an item registers.
  // An entry joins bus name and path: :1.5 and /StatusNotifierItem give :1.5/StatusNotifierItem.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  std::lock_guard lock(state->mutex);
  if (state->item) {
    const std::string name = state->item->first + state->item->second;
    g_variant_builder_add(&items, "s", name.c_str());
  }
  return g_variant_builder_end(&items);
}

// Runs the host's bus connection on a thread of its own, as a panel's loop would.
void run_host(const std::shared_ptr<TrayHost::State>& state, const std::string& address) {
  GMainContext* context = g_main_context_new();
  // GDBus delivers an object's calls to the context that is the thread's default when the object
  // is registered, so this has to come before the registration. Otherwise this thread's loop would
  // not run the handlers.
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  std::string failure;
  GDBusNodeInfo* node = nullptr;
  if (connection == nullptr) {
    failure = "cannot connect to the bus: " + error_text(error);
  } else {
    node = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
    static const GDBusInterfaceVTable vtable{on_watcher_call, on_watcher_property, nullptr, {}};
    // The object is exported before the name is requested, so a program that sees the name appear
    // finds the object behind it. The raw state pointer stays valid because this function holds a
    // shared pointer until it returns. A result of 0 means failure.
    if (g_dbus_connection_register_object(connection, WATCHER_PATH, node->interfaces[0], &vtable,
                                          state.get(), nullptr, &error) == 0) {
      failure = "cannot export the watcher: " + error_text(error);
    } else {
      GVariant* owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", WATCHER_NAME, 0u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      if (owned == nullptr) {
        failure = "cannot own the watcher's name: " + error_text(error);
      } else {
        g_variant_unref(owned);
      }
    }
  }
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  {
    // All results are published under one lock, so whoever sees ready also sees the failure text
    // and the pointers that go with it.
    std::lock_guard lock(state->mutex);
    state->ready = true;
    state->failure = failure;
    state->connection = connection;
    state->context = context;
    state->loop = loop;
  }
  state->changed.notify_all();
  // Runs until the destructor's idle callback quits the loop; after a failed setup it is skipped
  // and the cleanup follows at once.
  if (failure.empty()) g_main_loop_run(loop);
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  if (node != nullptr) g_dbus_node_info_unref(node);
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// The id of the first entry of a menu layout `(ia{sv}av)` whose label (mnemonics removed)
// is `label`, or -1.
gint32 find_entry(GVariant* layout, const std::string& label) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  gint32 found = -1;
  const gchar* text = nullptr;
  // The label is borrowed from the properties, which are therefore released only at the end. An
  // entry without a label, such as a separator, does not match but its children are still
  // searched.
  if (g_variant_lookup(properties, "label", "&s", &text)) {
    std::string plain;
    // With the underscores dropped, a label _Quit Kivo matches Quit Kivo.
    for (const char* c = text; *c != '\0'; ++c)
      if (*c != '_') plain.push_back(*c);
    if (plain == label) found = id;
  }
  // The search goes depth first, parent before children, and stops at the first match. Each child
  // is wrapped in a variant and is unwrapped before the recursive call.
  for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    found = find_entry(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return found;
}

}  // namespace

TrayHost::TrayHost(const std::string& bus_address) : state_(std::make_shared<State>()) {
  thread_ = std::thread(run_host, state_, bus_address);
  std::unique_lock lock(state_->mutex);
  // The condition also covers a thread that became ready before this wait began.
  state_->changed.wait(lock, [&] { return state_->ready; });
  if (!state_->failure.empty()) {
    const std::string failure = state_->failure;
    lock.unlock();
    // The destructor does not run when a constructor throws, and destroying a thread that is still
    // joinable would terminate the process.
    thread_.join();  // it ran no loop
    throw std::runtime_error(failure);
  }
}

TrayHost::~TrayHost() {
  // The loop is ended from inside, so a loop that has not begun to run yet ends as well.
  {
    std::lock_guard lock(state_->mutex);
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        state_->loop, nullptr);
    // Attaching wakes the loop if it is sleeping and gives the context a reference of its own, so
    // the one held here can be dropped. The context and loop still exist, as the thread frees them
    // only after this callback has run.
    g_source_attach(quit, state_->context);
    g_source_unref(quit);
  }
  thread_.join();
}

bool TrayHost::wait_for_item(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  // Returns at once if an item has already registered, so the program may start before or after
  // this call.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->item.has_value(); });
}

std::optional<std::string> TrayHost::click_menu_item(const std::string& label) {
  std::pair<std::string, std::string> item;
  GDBusConnection* connection = nullptr;
  {
    // The lock is held only for the copy. The calls below may block for seconds, and the host's
    // thread needs the lock to take registrations and answer property reads.
    std::lock_guard lock(state_->mutex);
    if (!state_->item) return "no tray item has registered";
    item = *state_->item;
    connection = state_->connection;
  }
  const char* name = item.first.c_str();
  GError* error = nullptr;
  GVariant* menu_property = g_dbus_connection_call_sync(
      connection, name, item.second.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", ITEM_INTERFACE, "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  if (menu_property == nullptr) return "the item has no menu: " + error_text(error);
  GVariant* boxed = nullptr;
  g_variant_get(menu_property, "(v)", &boxed);
  // The path is copied into a string because the variants that hold it are released next.
  const std::string menu_path = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(menu_property);

  // As a host does when the user opens the menu: the root is about to show, then its layout.
  GVariant* shown = g_dbus_connection_call_sync(connection, name, menu_path.c_str(), MENU_INTERFACE,
                                                "AboutToShow", g_variant_new("(i)", 0), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (shown == nullptr) return "AboutToShow failed: " + error_text(error);
  g_variant_unref(shown);
  const gchar* no_properties[] = {nullptr};
  // Parent 0 is the root, depth -1 asks for all levels, and an empty list of names asks for all
  // properties, labels among them.
  GVariant* answer = g_dbus_connection_call_sync(
      connection, name, menu_path.c_str(), MENU_INTERFACE, "GetLayout",
      g_variant_new("(ii^as)", 0, -1, no_properties), G_VARIANT_TYPE("(u(ia{sv}av))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (answer == nullptr) return "GetLayout failed: " + error_text(error);
  // Child 0 of the answer is the layout's revision; child 1 is the root entry.
  GVariant* layout = g_variant_get_child_value(answer, 1);
  const gint32 id = find_entry(layout, label);
  g_variant_unref(layout);
  g_variant_unref(answer);
  if (id < 0) return "the menu has no item \"" + label + "\"";

  // The program may end before it answers; the event is sent without waiting for a reply.
  g_dbus_connection_call(connection, name, menu_path.c_str(), MENU_INTERFACE, "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0),
                                       static_cast<guint32>(g_get_real_time() / 1000)),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // The call above only queues its message. Flushing makes sure it has left this process before
  // success is reported.
  if (!g_dbus_connection_flush_sync(connection, nullptr, &error)) {
    return "the event was not sent: " + error_text(error);
  }
  // No error means that the event was sent, not that the program has acted on it.
  return std::nullopt;
}

}  // namespace kivo::e2e
