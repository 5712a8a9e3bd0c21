#pragma once
// The TLS trust of the Linux transport: a GTlsDatabase that looks a chain's roots up in PEM files
// when a handshake needs them, instead of decoding every root of the system before the first
// handshake and keeping them all (the TLS library's own databases hold some 4 MiB of decoded
// certificates for the system's roots). Only the choice of roots is ours: the roots whose subject
// names an issuer or a subject in the chain go into a database of the TLS library's own, made for
// that one verification, which then verifies the chain as the system's default database would.

#include <gio/gio.h>
#include <string>
#include <vector>

namespace orlu::http {

// The system's roots, one PEM file.
inline constexpr const char* SYSTEM_ROOTS_FILE = "/etc/ssl/certs/ca-certificates.crt";

// A new database (one reference, the caller's) that trusts the certificates of these PEM files.
GTlsDatabase* root_certificates_database(std::vector<std::string> files);

} // namespace orlu::http
