#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/program/test_certificates.h"

namespace kivo::e2e {

// A chat server other than the public one, on the same stand-in address and certificate.
inline constexpr const char* OTHER_CHAT_HOST = "chat.other.test";

// The test process's private view of the network and of two system files, in which the public
// chat server's host (and the other hosts named) resolve to 127.0.0.1 and a certificate
// authority made for this run is trusted. The program is not changed: it inherits the view.
struct LoopbackPublicOrigin {
  std::filesystem::path folder;  // certificates, the private home, the opener and its log
  TestCertificates certificates;
  std::filesystem::path opener_log;  // one line per address handed to the system's opener
};

// Enters new mount and network namespaces and sets them up: loopback up with one more address
// (the engine resolves names only for address families with a non-loopback address), a hosts
// file and a CA bundle bound over the system's, a private HOME and XDG folders, a logging
// stand-in for the system's opener, and no display yet (the test's X server must start inside
// the network namespace). Call from main before any thread starts. Fails with the reason
// (not root, no namespaces, a tool missing); the tests then skip, naming it.
std::expected<LoopbackPublicOrigin, std::string> enter_loopback_public_origin(
    const std::vector<std::string>& hosts);

// What enter_loopback_public_origin gave, kept for the tests; an error until it was called.
const std::expected<LoopbackPublicOrigin, std::string>& loopback_public_origin();
void keep_loopback_public_origin(std::expected<LoopbackPublicOrigin, std::string> entered);

}  // namespace kivo::e2e
