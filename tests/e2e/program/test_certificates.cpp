/*
 * Builds a short-lived certificate authority and a server certificate by running the openssl
 * program three times in a row. It fixes the output paths, writes an extensions file, then passes
 * the steps one by one to run_program with a shared log file. The steps hand data to one another
 * only through files in the folder, so their order matters: the signing step reads the authority's
 * certificate and key as well as the server's request.
 */
#include "tests/e2e/program/test_certificates.h"

#include <fstream>

#include "tests/e2e/program/run_program.h"

namespace kivo::e2e {

std::expected<TestCertificates, std::string> make_test_certificates(
    const std::filesystem::path& folder, const std::vector<std::string>& hosts) {
  const TestCertificates made{folder / "test-ca.pem", folder / "server.pem", folder / "server.key"};
  const auto log = folder / "openssl.log";
  const auto path = [](const std::filesystem::path& file) { return file.string(); };

  std::string names;
  for (const auto& host : hosts)
    names += (names.empty() ? "DNS:" : ",DNS:") + host;
  const auto extensions = folder / "server-extensions.cnf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it. For the hosts a.test and b.test its last line ends in DNS:a.test,DNS:b.test.
  std::ofstream(extensions) << "basicConstraints = critical, CA:FALSE\n"
                            << "keyUsage = critical, digitalSignature\n"
                            << "extendedKeyUsage = serverAuth\n"
                            << "subjectAltName = " << names << "\n";

  // A new P-256 key without a pass phrase, written to the file given next.
  const std::vector<std::string> new_key{"-newkey", "ec",     "-pkeyopt", "ec_paramgen_curve:P-256",
                                         "-nodes",  "-keyout"};
  const auto command = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> words;
    for (const auto& part : parts)
      words.insert(words.end(), part.begin(), part.end());
    return words;
  };
  // The list of hosts must not be empty: its first name becomes the subject of the server's
  // request.
  const std::vector<std::vector<std::string>> steps{
      command({{"openssl", "req", "-x509"},
               new_key,
               {path(folder / "test-ca.key")},
               {"-out", path(made.authority), "-days", "2"},
               {"-subj", "/CN=Kivo end-to-end test authority"},
               {"-addext", "basicConstraints=critical,CA:TRUE"},
               {"-addext", "keyUsage=critical,keyCertSign,cRLSign"}}),
      command({{"openssl", "req", "-new"},
               new_key,
               {path(made.server_private_key)},
               {"-out", path(folder / "server.csr"), "-subj", "/CN=" + hosts.front()}}),
      command({{"openssl", "x509", "-req", "-in", path(folder / "server.csr")},
               {"-CA", path(made.authority), "-CAkey", path(folder / "test-ca.key")},
               {"-set_serial", "1", "-days", "2", "-extfile", path(extensions)},
               {"-out", path(made.server_chain)}}),
  };
  for (const auto& step : steps) {
    // The first failure ends the run, since a later step would lack its input files.
    if (auto ran = run_program(step, log); !ran) return std::unexpected(ran.error());
  }
  return made;
}

}  // namespace kivo::e2e
