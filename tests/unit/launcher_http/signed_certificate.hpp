#pragma once
// A root certificate and a certificate for "localhost" that it signed, made for this run with the
// openssl tool in a folder of their own, which goes with the object.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orlu::testing {

class SignedCertificate {
public:
    SignedCertificate() {
        char pattern[] = "/tmp/orlu-signed-tls-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            return;
        m_folder = made;
        const auto at = [&](const char* name) { return "'" + (m_folder / name).string() + "'"; };
        {
            std::ofstream extensions(m_folder / "leaf.ext");
            extensions << "subjectAltName=DNS:localhost\n";
        }
        const std::string quiet = " >/dev/null 2>&1";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        m_made = std::system(("openssl req -x509" + ec +
                              " -days 1 -subj '/CN=Test Root/O=Orlu' -keyout " + at("root.key") +
                              " -out " + at("root.pem") + quiet)
                                 .c_str()) == 0 &&
                 std::system(("openssl req" + ec + " -subj /CN=localhost -keyout " +
                              at("leaf.key") + " -out " + at("leaf.csr") + quiet)
                                 .c_str()) == 0 &&
                 std::system(("openssl x509 -req -days 1 -in " + at("leaf.csr") + " -CA " +
                              at("root.pem") + " -CAkey " + at("root.key") +
                              " -CAcreateserial -extfile " + at("leaf.ext") + " -out " +
                              at("leaf.pem") + quiet)
                                 .c_str()) == 0 &&
                 std::system(("openssl x509 -in " + at("root.pem") + " -outform DER -out " +
                              at("root.der") + quiet)
                                 .c_str()) == 0 &&
                 std::system(("openssl x509 -in " + at("leaf.pem") + " -outform DER -out " +
                              at("leaf.der") + quiet)
                                 .c_str()) == 0;
    }
    ~SignedCertificate() {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    SignedCertificate(const SignedCertificate&) = delete;
    SignedCertificate& operator=(const SignedCertificate&) = delete;

    [[nodiscard]] bool made() const noexcept { return m_made; }
    [[nodiscard]] std::string path(const char* name) const { return (m_folder / name).string(); }
    [[nodiscard]] std::string contents(const char* name) const {
        std::ifstream file(m_folder / name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return std::move(text).str();
    }

private:
    std::filesystem::path m_folder;
    bool m_made = false;
};

} // namespace orlu::testing
