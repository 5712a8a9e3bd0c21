// The names the Linux transport's trust looks roots up by, read from certificates' DER.

#include "orlu/app/certificate_names.hpp"
#include "signed_certificate.hpp"

#include <gtest/gtest.h>
#include <string>

using orlu::http::certificate_names;

TEST(CertificateNames, LinkALeafToTheRootThatSignedIt) {
    const orlu::testing::SignedCertificate made;
    ASSERT_TRUE(made.made()) << "openssl could not make the test certificates";
    const auto root_der = made.contents("root.der");
    const auto leaf_der = made.contents("leaf.der");
    const auto root = certificate_names(root_der);
    const auto leaf = certificate_names(leaf_der);
    ASSERT_TRUE(root.has_value());
    ASSERT_TRUE(leaf.has_value());
    EXPECT_EQ(root->issuer, root->subject); // self-signed
    EXPECT_EQ(leaf->issuer, root->subject);
    EXPECT_NE(leaf->subject, root->subject);
    // The common name is inside the subject's element.
    EXPECT_NE(leaf->subject.find("localhost"), std::string_view::npos);
    EXPECT_NE(root->subject.find("Test Root"), std::string_view::npos);
}

TEST(CertificateNames, RefuseWhatIsNotACertificate) {
    const orlu::testing::SignedCertificate made;
    ASSERT_TRUE(made.made()) << "openssl could not make the test certificates";
    const auto der = made.contents("leaf.der");
    std::string wrong_outer = der;
    wrong_outer[0] = '\x31';
    std::string long_length = der;
    long_length[1] = '\x85'; // five length bytes
    const struct {
        const char* name;
        std::string der;
    } cases[] = {
        {"empty", ""},
        {"one byte", "\x30"},
        {"length past the end", std::string("\x30\x82\x01\x00", 4)},
        {"cut short", der.substr(0, der.size() / 2)},
        {"not a sequence", wrong_outer},
        {"length of five bytes", long_length},
        // A version, then an OCTET STRING where the serial number's INTEGER belongs.
        {"no serial number", std::string("\x30\x0a\x30\x08\xa0\x03\x02\x01\x02\x04\x01\x00", 12)},
        // Serial, algorithm and issuer, then nothing.
        {"nothing after the issuer",
         std::string("\x30\x09\x30\x07\x02\x01\x01\x30\x00\x30\x00", 11)},
        {"empty sequence", std::string("\x30\x00", 2)},
        {"multi-byte tag", std::string("\x3f\x01\x00", 3)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(certificate_names(c.der).has_value()) << c.name;
    EXPECT_TRUE(certificate_names(der).has_value());
}

TEST(CertificateNames, TakeTheIssuerAndTheSubjectInTheirPlaces) {
    // Serial, algorithm, issuer, validity, subject, each as small as DER allows; no version.
    const std::string der("\x30\x11\x30\x0f\x02\x01\x01\x30\x00\x30\x02\x05\x00\x30\x00"
                          "\x30\x02\x06\x00",
                          19);
    const auto names = certificate_names(der);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->issuer, std::string_view("\x30\x02\x05\x00", 4));
    EXPECT_EQ(names->issuer.data(), der.data() + 9);
    EXPECT_EQ(names->subject, std::string_view("\x30\x02\x06\x00", 4));
    EXPECT_EQ(names->subject.data(), der.data() + 15);
}
