#include "tests/e2e/program/loopback_public_origin.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/program/run_program.h"

namespace kivo::e2e {

namespace {

constexpr const char* HOSTS_FILE = "/etc/hosts";
constexpr const char* CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
// From a private range; only there so that name look-ups ask for IPv4 at all.
constexpr const char* EXTRA_ADDRESS = "10.213.77.1/32";

// Reads errno when called, so it has to come straight after the failed system call, before another
// call can overwrite the reason.
std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Lays source over target as seen from this mount namespace; the file underneath keeps its
// content. The target must already exist.
std::expected<void, std::string> bind_over(const std::filesystem::path& source,
                                           const char* target) {
  if (::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
    return std::unexpected(system_error(std::string("bind mount over ") + target));
  return {};
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes an executable shell script.
void write_script(const std::filesystem::path& file, const std::string& text) {
  // The unnamed stream closes at the end of this statement, so the whole text is written before
  // the script can be run.
  std::ofstream(file) << text;
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// Every address the program hands to the system's opener is logged instead of opened: through
// GIO's default handler for the schemes it hands over and through xdg-open, its fallback.
void install_logging_opener(const std::filesystem::path& folder,
                            const std::filesystem::path& data_home,
                            const std::filesystem::path& log) {
  const auto bin = folder / "bin";
  std::filesystem::create_directories(bin);
  const auto opener = bin / "xdg-open";
  // Appending keeps the addresses in the order they were opened. The log path stands in single
  // quotes in the script, so it may contain spaces but no single quote.
  write_script(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  const auto applications = data_home / "applications";
  std::filesystem::create_directories(applications);
  const std::string schemes[] = {"http", "https", "mailto", "tel"};
  std::ofstream desktop(applications / "kivo-e2e-opener.desktop");
  desktop << "[Desktop Entry]\nType=Application\nName=Logging opener\nExec=" << opener.string()
          << " %u\nNoDisplay=true\nMimeType=";
  std::ofstream defaults(applications / "mimeapps.list");
  defaults << "[Default Applications]\n";
  // Fills both files side by side. For "http" the desktop entry gains "x-scheme-handler/http;" and
  // the defaults gain "x-scheme-handler/http=kivo-e2e-opener.desktop".
  for (const auto& scheme : schemes) {
    desktop << "x-scheme-handler/" << scheme << ';';
    defaults << "x-scheme-handler/" << scheme << "=kivo-e2e-opener.desktop\n";
  }
  desktop << '\n';
  // The script's folder goes in front of the old PATH, so a look-up of xdg-open by name finds the
  // script before a system one.
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
}

std::expected<LoopbackPublicOrigin, std::string> enter(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& hosts) {
  LoopbackPublicOrigin made;
  made.folder = folder;
  const auto log = made.folder / "setup.log";

  // Has to be the first step: the address changes and bind mounts below would otherwise act on the
  // machine's own network and files. unshare moves only the calling thread, so a thread already
  // running would stay outside.
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
    return std::unexpected(system_error("unshare of mount and network namespaces"));
  // Nothing mounted here may reach the namespace we came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::unexpected(system_error("making the mounts private"));
  for (const auto& step : std::vector<std::vector<std::string>>{
           {"ip", "link", "set", "lo", "up"},
           {"ip", "address", "add", EXTRA_ADDRESS, "dev", "lo"}}) {
    if (auto ran = run_program(step, log); !ran) return std::unexpected(ran.error());
  }

  auto certificates = make_test_certificates(made.folder, hosts);
  if (!certificates) return std::unexpected(certificates.error());
  made.certificates = *certificates;

  std::string names;
  for (const auto& host : hosts)
    names += " " + host;
  std::ofstream(made.folder / "hosts") << "127.0.0.1 localhost" << names << "\n::1 localhost\n";
  if (auto bound = bind_over(made.folder / "hosts", HOSTS_FILE); !bound)
    return std::unexpected(bound.error());
  // Checked here because a bind mount needs an existing target, and read_text would turn a missing
  // bundle into empty text.
  if (!std::filesystem::exists(CA_BUNDLE))
    return std::unexpected(std::string("no system CA bundle at ") + CA_BUNDLE);
  // Must be written before the bind below covers the system's bundle. The newline between the two
  // keeps the first line of the added certificate from joining the last line of the bundle.
  std::ofstream(made.folder / "ca-bundle.crt") << read_text(CA_BUNDLE) << '\n'
                                               << read_text(made.certificates.authority);
  if (auto bound = bind_over(made.folder / "ca-bundle.crt", CA_BUNDLE); !bound)
    return std::unexpected(bound.error());

  // The engine keeps caches and data under the home folders; keep them out of the real ones.
  const auto home = made.folder / "home";
  const auto data_home = home / ".local" / "share";
  std::filesystem::create_directories(data_home);
  std::filesystem::create_directories(home / ".cache");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  made.opener_log = made.folder / "opened.log";
  install_logging_opener(made.folder, data_home, made.opener_log);

  // A display or bus of the namespace we came from is unreachable here.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return made;
}

// The one shared result. It starts as an error, so a test that asks before
// keep_loopback_public_origin ran gets a reason and not an empty value.
std::expected<LoopbackPublicOrigin, std::string>& kept() {
  static std::expected<LoopbackPublicOrigin, std::string> entered =
      std::unexpected("the loopback stand-in was not set up");
  return entered;
}

// Does nothing after a failed setup, whose folder is already gone. The error_code form keeps a
// failed removal from throwing during exit.
void remove_folder() {
  if (!kept()) return;
  std::error_code error;
  std::filesystem::remove_all(kept()->folder, error);
}

}  // namespace

std::expected<LoopbackPublicOrigin, std::string> enter_loopback_public_origin(
    const std::vector<std::string>& hosts) {
  if (::geteuid() != 0) return std::unexpected("the test process is not root");
  // mkdtemp replaces the X's in place, so from then on pattern is the path of the created folder.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kivo-public-origin-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_error("mkdtemp"));
  std::expected<LoopbackPublicOrigin, std::string> entered;
  try {
    entered = enter(pattern, hosts);
  } catch (const std::exception& failure) {  // a file of the stand-in could not be written
    entered = std::unexpected(failure.what());
  }
  // Only the folder is taken back; namespaces entered and variables set before the failure stay as
  // they are.
  if (!entered) {
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
  }
  return entered;
}

const std::expected<LoopbackPublicOrigin, std::string>& loopback_public_origin() {
  return kept();
}

void keep_loopback_public_origin(std::expected<LoopbackPublicOrigin, std::string> entered) {
  // This call also builds the static inside kept() before remove_folder is registered. Exit work
  // runs in reverse order, so the handler still finds the value alive.
  kept() = std::move(entered);
  std::atexit(remove_folder);
}

}  // namespace kivo::e2e
