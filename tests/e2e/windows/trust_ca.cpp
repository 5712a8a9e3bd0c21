// Adds one PEM certificate authority to the machine's Root store of the Wine prefix it runs in, so
// that WinHTTP in orlu.exe trusts devserver's throw-away certificate. The test setup runs it once
// per prefix; the shell itself is left exactly as every other build has it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>
#include <wincrypt.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: trust_ca CA.pem\n", stderr);
        return 2;
    }
    std::string pem;
    if (FILE* file = _wfopen(argv[1], L"rb")) {
        char chunk[4096];
        std::size_t read;
        while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            pem.append(chunk, read);
        std::fclose(file);
    }
    if (pem.empty()) {
        std::fputs("trust_ca: the certificate file is empty or unreadable\n", stderr);
        return 1;
    }
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        std::fputs("trust_ca: not a PEM certificate\n", stderr);
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr) {
        std::fprintf(stderr, "trust_ca: cannot open the Root store (%lu)\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "trust_ca: cannot add the certificate (%lu)\n", error);
        return 1;
    }
    return 0;
}
