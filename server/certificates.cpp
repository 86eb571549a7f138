/*
 * Makes a certificate authority and a server certificate signed by it, and stores them as PEM
 * files. EnsureLocalCertificates does nothing if all three files exist; otherwise it makes both
 * keys and both certificates anew, so that they match each other. The authority's private key is
 * not written and is gone when the call returns, so no later certificate can be signed with it.
 * Clients must therefore load the new authority after each renewal.
 */
#include "server/certificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace sculptora::shop {

namespace fs = std::filesystem;

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr NewKey() { return KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// Builds an extension from its OpenSSL text form. The context names issuer and subject because
// "keyid" reads the issuer's key identifier and "hash" the subject's public key, which must be set
// by then. X509_add_ext stores a copy, so ours is freed here.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Without an issuer the certificate is signed with its own key. Returns null if an extension or
// the signature fails.
CertPtr NewCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                       bool authority) {
  CertPtr cert(X509_new(), X509_free);
  // The field counts from zero: 2 means X.509 version 3, which extensions need.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial number within 16 bytes when encoded as a positive
  // integer: 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Valid from a day ago, so that a clock running somewhat behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Sculptora local shop"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (authority) {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    // Clients match the address against the alternative names, so both forms of the local host are
    // listed. The "keyid" at the end needs the identifier that the authority's branch adds.
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last, since the signature covers all the fields set above.
  if (!ok || X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0)
    return CertPtr(nullptr, X509_free);
  return cert;
}

bool WritePem(const fs::path& path, X509* cert, EVP_PKEY* key) {
  // The temporary file lies in the same folder, so the rename replaces the target in one step and
  // no reader sees half a file.
  fs::path tmp = path;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  ::chmod(tmp.c_str(), 0600);
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose comes first in the expression so that it runs after a failed write too; its result also
  // tells of data that could not be flushed.
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(tmp, path, ec);
  return ok && !ec;
}

}  // namespace

CertificateFiles CertificatePaths(const fs::path& dir) {
  return {dir / "local-ca.pem", dir / "devices-server.pem", dir / "devices-server.key"};
}

bool EnsureLocalCertificates(const fs::path& dir, std::string& error) {
  CertificateFiles files = CertificatePaths(dir);
  std::error_code ec;
  if (fs::exists(files.ca_cert, ec) && fs::exists(files.server_cert, ec) &&
      fs::exists(files.server_key, ec))
    return true;
  fs::create_directories(dir, ec);
  KeyPtr ca_key = NewKey(), server_key = NewKey();
  if (!ca_key || !server_key) {
    error = "cannot make a key for the local certificates";
    return false;
  }
  CertPtr ca = NewCertificate(ca_key.get(), "Sculptora local CA", nullptr, nullptr, true);
  CertPtr server = ca ? NewCertificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false)
                      : CertPtr(nullptr, X509_free);
  if (!ca || !server) {
    error = "cannot make the local certificates";
    ERR_clear_error();
    return false;
  }
  // The authority is written last: if a first run fails partway, its file is missing and the next
  // call starts over.
  if (!WritePem(files.server_key, nullptr, server_key.get()) ||
      !WritePem(files.server_cert, server.get(), nullptr) ||
      !WritePem(files.ca_cert, ca.get(), nullptr)) {
    error = "cannot write the local certificates in " + dir.string();
    return false;
  }
  // The certificates are public; only the key stays private.
  ::chmod(files.ca_cert.c_str(), 0644);
  ::chmod(files.server_cert.c_str(), 0644);
  return true;
}

}  // namespace sculptora::shop
