#pragma once
// A root certificate and a certificate for "localhost" that it signed, directly or through an
// intermediate, made for this run with the openssl tool in a folder of their own, which goes with
// the object. "leaf.pem" is what a server sends: the leaf, then the intermediate if there is one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orlu::testing {

enum class Signer {
    Root,
    // An intermediate that the root made a certificate authority.
    Authority,
    // An intermediate that the root signed as an end certificate, which may sign nothing.
    NotAnAuthority,
};

class SignedCertificate {
public:
    explicit SignedCertificate(Signer signer = Signer::Root) {
        char pattern[] = "/tmp/orlu-signed-tls-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            return;
        m_folder = made;
        write("leaf.ext", "subjectAltName=DNS:localhost\n");
        write("mid.ext", signer == Signer::Authority ? "basicConstraints=critical,CA:TRUE\n"
                                                     : "basicConstraints=critical,CA:FALSE\n");
        const bool direct = signer == Signer::Root;
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        m_made =
            run("openssl req -x509" + key + " -days 1 -subj '/CN=Test Root/O=Orlu' -keyout " +
                at("root.key") + " -out " + at("root.pem")) &&
            (direct ||
             (run("openssl req" + key + " -subj '/CN=Test Middle/O=Orlu' -keyout " + at("mid.key") +
                  " -out " + at("mid.csr")) &&
              run("openssl x509 -req -days 1 -in " + at("mid.csr") + " -CA " + at("root.pem") +
                  " -CAkey " + at("root.key") + " -CAcreateserial -extfile " + at("mid.ext") +
                  " -out " + at("mid.pem")))) &&
            run("openssl req" + key + " -subj /CN=localhost -keyout " + at("leaf.key") + " -out " +
                at("leaf.csr")) &&
            run("openssl x509 -req -days 1 -in " + at("leaf.csr") + " -CA " +
                at(direct ? "root.pem" : "mid.pem") + " -CAkey " +
                at(direct ? "root.key" : "mid.key") + " -CAcreateserial -extfile " +
                at("leaf.ext") + " -out " + at("leaf.pem")) &&
            run("openssl x509 -in " + at("root.pem") + " -outform DER -out " + at("root.der")) &&
            run("openssl x509 -in " + at("leaf.pem") + " -outform DER -out " + at("leaf.der"));
        if (m_made && !direct)
            write("leaf.pem", contents("leaf.pem") + contents("mid.pem"));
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
    std::string at(const char* name) const { return "'" + path(name) + "'"; }
    void write(const char* name, const std::string& text) const {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::filesystem::path m_folder;
    bool m_made = false;
};

} // namespace orlu::testing
