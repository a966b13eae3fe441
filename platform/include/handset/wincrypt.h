// Certificate stores as the system's code uses them: the current user's system stores ("MY",
// "Root", ...) over PEM files in <root>/certs/<NAME>/, enumerated and searched by subject.
// A file of "MY" holds a certificate and its private key, so a found certificate can sign in.
#pragma once

#include "handset/base.h"

typedef void* HCERTSTORE;
typedef ULONG_PTR HCRYPTPROV;
typedef ULONG_PTR HCRYPTPROV_LEGACY;

typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
} CRYPT_INTEGER_BLOB, CERT_NAME_BLOB, CERT_RDN_VALUE_BLOB, CRYPT_DATA_BLOB;

typedef struct _CERT_RDN_ATTR {
    LPSTR pszObjId;
    DWORD dwValueType;
    CERT_RDN_VALUE_BLOB Value;
} CERT_RDN_ATTR, *PCERT_RDN_ATTR;

typedef struct _CERT_RDN {
    DWORD cRDNAttr;
    PCERT_RDN_ATTR rgRDNAttr;
} CERT_RDN, *PCERT_RDN;

// The handset fills in the encoded certificate; pCertInfo stays NULL.
typedef struct _CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    void* pCertInfo;
    HCERTSTORE hCertStore;
} CERT_CONTEXT, *PCERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

#define X509_ASN_ENCODING 0x00000001
#define PKCS_7_ASN_ENCODING 0x00010000

#define CERT_RDN_ANY_TYPE 0
#define CERT_RDN_PRINTABLE_STRING 4
#define CERT_RDN_UNICODE_STRING 12
#define CERT_RDN_UTF8_STRING 13

// CertFindCertificateInStore: every certificate, or those whose subject holds each attribute of a
// CERT_RDN (object identifier and value; the value compared as the type says, any type as text).
#define CERT_FIND_ANY 0
#define CERT_FIND_SUBJECT_ATTR 0x00030007

#define CERT_CLOSE_STORE_FORCE_FLAG 0x00000001

#define szOID_COMMON_NAME "2.5.4.3"
#define szOID_ORGANIZATION_NAME "2.5.4.10"
#define szOID_ORGANIZATIONAL_UNIT_NAME "2.5.4.11"

extern "C" {
// NULL with ERROR_FILE_NOT_FOUND when the name is empty; a store without files is empty.
HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV_LEGACY hProv, LPCWSTR szSubsystemProtocol);
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);
// The next certificate after pPrevCertContext (which it releases), NULL at the end.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext);
// The next match after pPrevCertContext (which it releases); NULL with CRYPT_E_NOT_FOUND.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags,
                                          DWORD dwFindType, const void* pvFindPara,
                                          PCCERT_CONTEXT pPrevCertContext);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);
}

#define CertOpenSystemStore CertOpenSystemStoreW
#define CRYPT_E_NOT_FOUND ((HRESULT)0x80092004L)
