// Certificates for the local servers' HTTPS: a certificate authority of the
// installation and a server certificate for 127.0.0.1 and localhost signed
// by it. They are made on the machine at set-up, never shipped; the app
// trusts the authority through its "net.ca_file" setting.
#pragma once

#include <filesystem>
#include <string>

namespace sculptora::shop {

struct CertificateFiles {
  std::filesystem::path ca_cert;      // PEM, for the clients to trust
  std::filesystem::path server_cert;  // PEM
  std::filesystem::path server_key;   // PEM, mode 0600
};

CertificateFiles CertificatePaths(const std::filesystem::path& dir);
// Makes the three files in `dir` unless they are all there already.
bool EnsureLocalCertificates(const std::filesystem::path& dir, std::string& error);

}  // namespace sculptora::shop
