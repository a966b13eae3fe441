// The system stores over the handset's PEM files: enumeration, the subject search, contexts
// outliving their store, and files that are not what they claim.
#include <windows.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handset/host/cert_store.h"
#include "handset/host/root.h"
#include "handset/testing/http_server.h"

namespace {

using hs::testing::MakeSelfSignedCertificate;
using hs::testing::MakeSignedCertificate;

// The temporary stream closes at the end of its statement, so the file is complete before a test
// opens the store.
void Put(const std::string& store, const std::string& file, const std::string& text) {
    std::filesystem::create_directories(hs::RootPath("certs/" + store));
    std::ofstream(hs::RootPath("certs/" + store + "/" + file)) << text;
}

// Each step hands the previous context back, which releases it, so a full walk leaves nothing to
// free.
int Count(HCERTSTORE store) {
    int count = 0;
    for (PCCERT_CONTEXT at = CertEnumCertificatesInStore(store, nullptr); at;
         at = CertEnumCertificatesInStore(store, at))
        ++count;
    return count;
}

// The attribute points at value without copying it, so the text must outlive it; the string
// literals used here do. The length leaves out the terminator.
CERT_RDN_ATTR Unit(const char* value) {
    return CERT_RDN_ATTR{
        const_cast<LPSTR>(szOID_ORGANIZATIONAL_UNIT_NAME),
        CERT_RDN_PRINTABLE_STRING,
        {static_cast<DWORD>(strlen(value)), reinterpret_cast<BYTE*>(const_cast<char*>(value))}};
}

TEST(CertStore, TheSubjectSearchFindsTheAgentsCertificateWithItsKey) {
    const auto ca = MakeSelfSignedCertificate("agents CA");
    const auto agent = MakeSignedCertificate("handset", ca, "Qor Agent");
    // The wanted text is a prefix of this one, and the file sorts first, so a search that compared
    // only beginnings would return the wrong certificate.
    const auto other = MakeSignedCertificate("other", ca, "Qor Agents");
    Put("MY", "a-other.pem", other.certPem + other.keyPem);
    Put("MY", "b-agent.pem", agent.keyPem + agent.certPem);  // key first: any order
    Put("MY", "c-junk.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    Put("MY", "notes.txt", agent.certPem);

    HCERTSTORE store = CertOpenSystemStoreW(0, L"MY");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Count(store), 2) << "the junk file and the .txt file add nothing";

    CERT_RDN_ATTR attribute = Unit("Qor Agent");
    CERT_RDN rdn{1, &attribute};
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_ATTR, &rdn, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_GT(found->cbCertEncoded, 100u);
    // The search releases the context it is given. Passing a duplicate spends that extra reference
    // and leaves found valid for the checks below.
    EXPECT_EQ(CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_ATTR, &rdn,
                                         CertDuplicateCertificateContext(found)),
              nullptr)
        << "one match only";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_NOT_FOUND));

    // The context outlives its store, and carries the key the file held.
    EXPECT_TRUE(CertCloseStore(store, 0));
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ASSERT_TRUE(hs::crypt::ClientIdentity(found, &certificate, &key));
    // ClientIdentity handed out references of its own, so they are freed here apart from the
    // context.
    X509_free(certificate);
    EVP_PKEY_free(key);
    EXPECT_TRUE(CertFreeCertificateContext(found));
    // The pointer is stale by now, but it is only looked up among the live contexts and not read
    // through.
    EXPECT_FALSE(hs::crypt::ClientIdentity(found, &certificate, &key)) << "freed";

    // The size of the literal includes its terminator, which is taken off because it would
    // otherwise count as part of the wanted text.
    CERT_RDN_ATTR wideAttribute{const_cast<LPSTR>(szOID_ORGANIZATIONAL_UNIT_NAME),
                                CERT_RDN_UNICODE_STRING,
                                {sizeof(L"Qor Agent") - sizeof(wchar_t),
                                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(L"Qor Agent"))}};
    CERT_RDN wide{1, &wideAttribute};
    store = CertOpenSystemStoreW(0, L"MY");
    found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_ATTR, &wide, nullptr);
    EXPECT_NE(found, nullptr) << "a wide value matches the same text";
    CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
}

TEST(CertStore, NamesThatAreNoStoreAndBadHandles) {
    HCERTSTORE empty = CertOpenSystemStoreW(0, L"CA");
    ASSERT_NE(empty, nullptr) << "a store without files is empty";
    EXPECT_EQ(CertEnumCertificatesInStore(empty, nullptr), nullptr);
    CertCloseStore(empty, 0);
    // The empty name fails the first check in CertOpenSystemStoreW, and the others fail on a
    // separator or on being the parent folder.
    for (const wchar_t* name : {L"", L"../MY", L"..", L"MY/x"}) {
        EXPECT_EQ(CertOpenSystemStoreW(0, name), nullptr) << hs::RootPath("certs");
    }
    EXPECT_EQ(CertOpenSystemStoreW(0, nullptr), nullptr);
    // The address of a local variable was never entered among the open stores, so both calls must
    // refuse it without treating it as a handle.
    int notAStore = 0;
    EXPECT_FALSE(CertCloseStore(&notAStore, 0));
    EXPECT_EQ(CertEnumCertificatesInStore(&notAStore, nullptr), nullptr);
    EXPECT_TRUE(CertFreeCertificateContext(nullptr));
}

}  // namespace
