#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::e2e {

// A certificate authority made for one test run and a server certificate it signed.
struct TestCertificates {
  std::filesystem::path authority;           // PEM certificate of the authority
  std::filesystem::path server_chain;        // PEM server certificate
  std::filesystem::path server_private_key;  // PEM key of the server certificate
};

// Makes both under `folder` with the openssl program; the server certificate names every host
// of `hosts`. Fails with the command that failed.
std::expected<TestCertificates, std::string> make_test_certificates(
    const std::filesystem::path& folder, const std::vector<std::string>& hosts);

}  // namespace kivo::e2e
