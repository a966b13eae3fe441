// The handset's side of a certificate context: the parsed certificate and, for one of the "MY"
// store, its private key, so WinInet can present it to a server that asks for one.
#pragma once

#include "handset/wincrypt.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace hs::crypt {

// New references the caller frees (X509_free, EVP_PKEY_free); false for a context the handset did
// not make, or one without a private key.
bool ClientIdentity(PCCERT_CONTEXT context, X509** certificate, EVP_PKEY** key);

}  // namespace hs::crypt
