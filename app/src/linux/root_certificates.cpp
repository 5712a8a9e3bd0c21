#include "root_certificates.hpp"

#include "orlu/app/certificate_names.hpp"
#include "orlu/base/gobject_ptr.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace orlu::http {

namespace {

constexpr std::string_view PEM_BEGIN = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view PEM_END = "-----END CERTIFICATE-----";

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream contents;
    contents << file.rdbuf();
    return std::move(contents).str();
}

// The DER bytes of a certificate (GLib's copy, the caller's).
std::string der_of(GTlsCertificate* certificate) {
    GByteArray* bytes = nullptr;
    g_object_get(certificate, "certificate", &bytes, nullptr);
    if (bytes == nullptr)
        return {};
    std::string der(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_byte_array_unref(bytes);
    return der;
}

// Calls `visit(pem, der)` for each certificate of a PEM file's contents until it answers true.
template <typename Visit>
void each_certificate(std::string_view contents, const Visit& visit) {
    while (true) {
        const auto begin = contents.find(PEM_BEGIN);
        if (begin == std::string_view::npos)
            return;
        const auto end = contents.find(PEM_END, begin);
        if (end == std::string_view::npos)
            return;
        const auto pem = contents.substr(begin, end + PEM_END.size() - begin);
        contents.remove_prefix(end + PEM_END.size());
        const std::string base64(
            pem.substr(PEM_BEGIN.size(), pem.size() - PEM_BEGIN.size() - PEM_END.size()));
        gsize size = 0;
        const orlu::GMemory<guchar> der(g_base64_decode(base64.c_str(), &size));
        if (visit(pem, std::string_view(reinterpret_cast<const char*>(der.get()), size)))
            return;
    }
}

} // namespace

} // namespace orlu::http

// The GObject type. Its only state is the list of files, read again at each verification.
struct OrluRootCertificates {
    GTlsDatabase parent_instance;
    std::vector<std::string>* files;
};

struct OrluRootCertificatesClass {
    GTlsDatabaseClass parent_class;
};

namespace {

GObjectClass* parent_class = nullptr; // set once, when the type's class is made

// A database of the TLS library's own that trusts exactly `pem`'s certificates. It reads them from
// a memory file, which is gone once it has.
orlu::GObjectPtr<GTlsDatabase> database_of(std::string_view pem, GError** error) {
    const int fd = memfd_create("orlu-roots", MFD_CLOEXEC);
    if (fd < 0) {
        g_set_error_literal(error, G_TLS_ERROR, G_TLS_ERROR_MISC, "no memory file for the roots");
        return {};
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    for (std::size_t written = 0; written < pem.size();) {
        const auto wrote = ::write(fd, pem.data() + written, pem.size() - written);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            g_set_error_literal(error, G_TLS_ERROR, G_TLS_ERROR_MISC, "the roots were not written");
            return {};
        }
        written += static_cast<std::size_t>(wrote);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return orlu::GObjectPtr<GTlsDatabase>::adopt(
        G_TLS_DATABASE(g_tls_file_database_new(path.c_str(), error)));
}

GTlsCertificateFlags verify_chain(GTlsDatabase* database, GTlsCertificate* chain,
                                  const gchar* purpose, GSocketConnectable* identity,
                                  GTlsInteraction* interaction, GTlsDatabaseVerifyFlags flags,
                                  GCancellable* cancellable, GError** error) noexcept {
    using namespace orlu::http;
    if (g_cancellable_set_error_if_cancelled(cancellable, error))
        return G_TLS_CERTIFICATE_GENERIC_ERROR;
    try {
        // A root may sign the chain's last certificate, or be one of the chain's certificates
        // itself (a root the server sends along, or one that is also cross-signed by another):
        // every root named as an issuer or a subject in the chain is a candidate.
        std::vector<std::string> names;
        for (GTlsCertificate* link = chain; link; link = g_tls_certificate_get_issuer(link)) {
            const std::string der = der_of(link);
            const auto link_names = certificate_names(der);
            if (!link_names)
                return G_TLS_CERTIFICATE_UNKNOWN_CA;
            names.emplace_back(link_names->issuer);
            names.emplace_back(link_names->subject);
        }
        const auto named = [&](std::string_view subject) {
            return std::find(names.begin(), names.end(), subject) != names.end();
        };
        std::string candidates;
        const auto* self = reinterpret_cast<OrluRootCertificates*>(database);
        for (const auto& file : *self->files) {
            each_certificate(read_file(file), [&](std::string_view pem, std::string_view der) {
                const auto root_names = certificate_names(der);
                if (root_names && named(root_names->subject))
                    candidates.append(pem).append("\n");
                return false;
            });
        }
        if (candidates.empty())
            return G_TLS_CERTIFICATE_UNKNOWN_CA;
        // The candidates decide as the system's own database would: the signatures, which
        // certificates may sign others, the validity periods and the host name are all the TLS
        // library's checks.
        const auto roots = database_of(candidates, error);
        if (!roots)
            return G_TLS_CERTIFICATE_GENERIC_ERROR;
        return g_tls_database_verify_chain(roots.get(), chain, purpose, identity, interaction,
                                           flags, cancellable, error);
    } catch (...) {
        return G_TLS_CERTIFICATE_GENERIC_ERROR;
    }
}

GTlsCertificate* lookup_issuer(GTlsDatabase*, GTlsCertificate*, GTlsInteraction*,
                               GTlsDatabaseLookupFlags, GCancellable*, GError**) noexcept {
    return nullptr;
}

GList* lookup_issued_by(GTlsDatabase*, GByteArray*, GTlsInteraction*, GTlsDatabaseLookupFlags,
                        GCancellable*, GError**) noexcept {
    return nullptr;
}

gchar* create_handle(GTlsDatabase*, GTlsCertificate*) noexcept {
    return nullptr;
}

GTlsCertificate* lookup_for_handle(GTlsDatabase*, const gchar*, GTlsInteraction*,
                                   GTlsDatabaseLookupFlags, GCancellable*, GError**) noexcept {
    return nullptr;
}

void finalize(GObject* object) noexcept {
    delete reinterpret_cast<OrluRootCertificates*>(object)->files;
    parent_class->finalize(object);
}

void class_init(gpointer type, gpointer) noexcept {
    parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(type));
    G_OBJECT_CLASS(type)->finalize = finalize;
    auto* database = G_TLS_DATABASE_CLASS(type);
    database->verify_chain = verify_chain;
    database->lookup_certificate_issuer = lookup_issuer;
    database->lookup_certificates_issued_by = lookup_issued_by;
    database->create_certificate_handle = create_handle;
    database->lookup_certificate_for_handle = lookup_for_handle;
}

void instance_init(GTypeInstance* instance, gpointer) noexcept {
    reinterpret_cast<OrluRootCertificates*>(instance)->files = nullptr;
}

GType root_certificates_type() {
    static const GType type = g_type_register_static_simple(
        G_TYPE_TLS_DATABASE, g_intern_static_string("OrluRootCertificates"),
        sizeof(OrluRootCertificatesClass), class_init, sizeof(OrluRootCertificates), instance_init,
        GTypeFlags(0));
    return type;
}

} // namespace

namespace orlu::http {

GTlsDatabase* root_certificates_database(std::vector<std::string> files) {
    auto owned = std::make_unique<std::vector<std::string>>(std::move(files));
    auto* database =
        static_cast<OrluRootCertificates*>(g_object_new(root_certificates_type(), nullptr));
    database->files = owned.release();
    return G_TLS_DATABASE(database);
}

} // namespace orlu::http
