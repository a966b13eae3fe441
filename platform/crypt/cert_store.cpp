// System certificate stores over PEM files: each open reads <root>/certs/<NAME>/*.pem in name
// order; every certificate of a file is one entry, and a private key in the same file goes with
// the certificate it belongs to. Contexts are counted and keep their entry alive after the store
// is closed, as the platform's do.
#include <dirent.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "handset/errors.h"
#include "handset/host/cert_store.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/kernel.h"

namespace hs::crypt {
namespace {

// One certificate with its DER bytes and, if its file held the matching key, that key. It owns one
// reference to each OpenSSL object, and contexts point straight into der, so the bytes must not
// change after loading.
struct Entry {
    std::vector<BYTE> der;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ~Entry() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Filled once by Load and not changed afterwards, which lets searches read it without g_lock and
// keeps each context's index valid.
struct Store {
    std::vector<std::shared_ptr<Entry>> entries;
};

// What a PCCERT_CONTEXT points at: the public record first, so the pointer converts back.
struct Context {
    CERT_CONTEXT record{};
    std::shared_ptr<Entry> entry;
    std::shared_ptr<Store> store;
    size_t index = 0;  // the entry's place in its store, for the next enumeration step
    // Starts at one for the caller who receives the new context.
    std::atomic<int> references{1};
};

// Guards the two sets below, not the objects their addresses lead to.
std::mutex g_lock;
std::set<const void*> g_stores;    // open store handles
std::set<const void*> g_contexts;  // live contexts

// What an HCERTSTORE points at. Closing deletes this handle alone; the Store behind it stays while
// a context still shares it.
struct StoreHandle {
    std::shared_ptr<Store> store;
};

// Looks the address up without reading through it, so a closed handle or a foreign pointer can be
// answered with false.
bool IsStore(HCERTSTORE handle) {
    std::lock_guard guard(g_lock);
    return handle && g_stores.count(handle) != 0;
}

// Like IsStore, compares the address before any cast, so null, freed and foreign records give
// null.
Context* ContextOf(PCCERT_CONTEXT record) {
    std::lock_guard guard(g_lock);
    if (!record || !g_contexts.count(record)) return nullptr;
    return reinterpret_cast<Context*>(const_cast<CERT_CONTEXT*>(record));
}

void LoadFile(const std::string& path, Store& store) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    std::vector<std::shared_ptr<Entry>> found;
    EVP_PKEY* key = nullptr;
    // A file holds certificates and at most one key, in any order.
    while (true) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // Stops at the end of the file and also at a block that cannot be decoded; the
        // certificates read before it are kept.
        if (!PEM_read(file, &name, &header, &data, &length)) break;
        // The d2i functions advance the pointer they are given, so they work on a copy and data
        // can still be freed below.
        const unsigned char* at = data;
        if (std::strcmp(name, PEM_STRING_X509) == 0) {
            if (X509* certificate = d2i_X509(nullptr, &at, length)) {
                auto entry = std::make_shared<Entry>();
                entry->certificate = certificate;
                entry->der.assign(data, data + length);
                found.push_back(std::move(entry));
            }
        } else if (!key &&
                   (std::strcmp(name, "PRIVATE KEY") == 0 || std::strcmp(name, "RSA PRIVATE KEY") == 0 ||
                    std::strcmp(name, "EC PRIVATE KEY") == 0)) {
            // The plain label says nothing of the algorithm, so the type is worked out from the
            // content; the RSA and EC labels name it themselves.
            key = std::strcmp(name, "PRIVATE KEY") == 0
                      ? d2i_AutoPrivateKey(nullptr, &at, length)
                      : d2i_PrivateKey(std::strcmp(name, "EC PRIVATE KEY") == 0 ? EVP_PKEY_EC : EVP_PKEY_RSA,
                                       nullptr, &at, length);
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    std::fclose(file);
    for (auto& entry : found) {
        // Matched only after the whole file is read, because the key may stand before or after its
        // certificate. Each certificate with the same public key takes its own reference, and the
        // reader's one is dropped at the end.
        if (key && !entry->key && X509_check_private_key(entry->certificate, key) == 1) {
            EVP_PKEY_up_ref(key);
            entry->key = key;
        }
        store.entries.push_back(std::move(entry));
    }
    EVP_PKEY_free(key);
}

// A folder that does not exist gives an empty store, not an error.
std::shared_ptr<Store> Load(const std::string& name) {
    auto store = std::make_shared<Store>();
    const std::string folder = hs::RootPath("certs/" + name);
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* item = ::readdir(dir)) {
            const std::string file = item->d_name;
            // Needs at least one character before the ending, and the ending is matched in lower
            // case only.
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".pem") == 0) files.push_back(file);
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting makes the enumeration the same at each open.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) LoadFile(folder + "/" + file, *store);
    return store;
}

// The record's byte pointer leads into the entry, which the context holds through its shared_ptr.
// The address is entered in g_contexts before it is returned, since the other calls accept only
// addresses found there.
PCCERT_CONTEXT MakeContext(const std::shared_ptr<Store>& store, size_t index, HCERTSTORE handle) {
    auto* context = new Context;
    context->entry = store->entries[index];
    context->store = store;
    context->index = index;
    context->record.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    context->record.pbCertEncoded = context->entry->der.data();
    context->record.cbCertEncoded = static_cast<DWORD>(context->entry->der.size());
    context->record.hCertStore = handle;
    std::lock_guard guard(g_lock);
    g_contexts.insert(&context->record);
    return &context->record;
}

void Release(Context* context) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (context->references.fetch_sub(1) != 1) return;
    {
        // The address leaves the set before the memory goes, so ContextOf cannot hand out a
        // deleted context. The lock ends before the delete, which may free a whole store.
        std::lock_guard guard(g_lock);
        g_contexts.erase(&context->record);
    }
    delete context;
}

// The attribute's value as text: a wide value converted to UTF-8, any other as its bytes.
std::string WantedText(const CERT_RDN_ATTR& attribute) {
    if (!attribute.Value.pbData) return {};
    if (attribute.dwValueType == CERT_RDN_UNICODE_STRING) {
        const auto* wide = reinterpret_cast<const wchar_t*>(attribute.Value.pbData);
        // cbData counts bytes, and a terminator counted in it would become part of the value. With
        // a four-byte wchar_t, 36 bytes make nine characters.
        return hs::ToUtf8(std::wstring(wide, attribute.Value.cbData / sizeof(wchar_t)));
    }
    return std::string(reinterpret_cast<const char*>(attribute.Value.pbData), attribute.Value.cbData);
}

// True if the subject has an attribute of this type whose whole value equals the wanted text, with
// case counting. A subject may carry the same type several times, so the loop goes on from the
// last index until one fits.
bool SubjectHolds(X509* certificate, const CERT_RDN_ATTR& attribute) {
    if (!attribute.pszObjId) return false;
    // The 1 accepts dotted numbers only, not OpenSSL's short or long names.
    ASN1_OBJECT* object = OBJ_txt2obj(attribute.pszObjId, 1);
    if (!object) return false;
    const std::string wanted = WantedText(attribute);
    X509_NAME* subject = X509_get_subject_name(certificate);
    bool held = false;
    for (int at = X509_NAME_get_index_by_OBJ(subject, object, -1); at >= 0 && !held;
         at = X509_NAME_get_index_by_OBJ(subject, object, at)) {
        unsigned char* text = nullptr;
        const int length =
            ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        // A negative length means the value could not be converted; it is tested first so that no
        // string is built from it.
        held = length >= 0 && wanted == std::string(reinterpret_cast<char*>(text), length);
        OPENSSL_free(text);
    }
    ASN1_OBJECT_free(object);
    return held;
}

// Every attribute asked for must be in the subject. A list with no attributes therefore fits each
// certificate.
bool Matches(const Entry& entry, DWORD findType, const void* parameter) {
    if (findType == CERT_FIND_ANY) return true;
    const auto* rdn = static_cast<const CERT_RDN*>(parameter);
    if (!rdn || (rdn->cRDNAttr && !rdn->rgRDNAttr)) return false;
    for (DWORD i = 0; i < rdn->cRDNAttr; ++i)
        if (!SubjectHolds(entry.certificate, rdn->rgRDNAttr[i])) return false;
    return true;
}

}  // namespace

// On success the caller owns one reference to both objects and must free them. On false the
// outputs are left untouched.
bool ClientIdentity(PCCERT_CONTEXT record, X509** certificate, EVP_PKEY** key) {
    Context* context = ContextOf(record);
    if (!context || !context->entry->key) return false;
    X509_up_ref(context->entry->certificate);
    EVP_PKEY_up_ref(context->entry->key);
    *certificate = context->entry->certificate;
    *key = context->entry->key;
    return true;
}

}  // namespace hs::crypt

using namespace hs::crypt;

extern "C" HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV_LEGACY, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::string folder = hs::ToUtf8(name);
    if (folder.find_first_of("/\\") != std::string::npos || folder == "." || folder == "..") {
        SetLastError(ERROR_INVALID_PARAMETER);  // a store's name is never a path
        return nullptr;
    }
    // The files are read before g_lock is taken, so a slow load does not hold up other stores.
    // Each open takes its own snapshot, and later changes to the folder show only in a new open.
    auto* handle = new StoreHandle{Load(folder)};
    std::lock_guard guard(g_lock);
    g_stores.insert(handle);
    return handle;
}

extern "C" BOOL CertCloseStore(HCERTSTORE store, DWORD) {
    if (!store) return TRUE;
    {
        std::lock_guard guard(g_lock);
        // Erasing decides who may delete: of two closes of the same handle only one finds it in
        // the set, and the other gets an error.
        if (!g_stores.erase(store)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete static_cast<StoreHandle*>(store);  // its certificates live on in their contexts
    return TRUE;
}

// A live previous context is released on each way out, also on failure, so a caller who still
// needs it must pass a duplicate. The search resumes one past its index.
extern "C" PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD, DWORD, DWORD findType,
                                                     const void* parameter, PCCERT_CONTEXT previous) {
    if (!IsStore(store) || (findType != CERT_FIND_ANY && findType != CERT_FIND_SUBJECT_ATTR)) {
        if (Context* context = ContextOf(previous)) Release(context);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::shared_ptr<Store> entries = static_cast<StoreHandle*>(store)->store;
    size_t start = 0;
    if (Context* context = ContextOf(previous)) {
        // A context from another open, even of the same name, has a different Store, so the search
        // starts at the end and finds nothing. This must be read before Release, which may delete
        // the context.
        start = context->store == entries ? context->index + 1 : entries->entries.size();
        Release(context);
    }
    for (size_t i = start; i < entries->entries.size(); ++i)
        if (Matches(*entries->entries[i], findType, parameter)) return MakeContext(entries, i, store);
    SetLastError(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
    return nullptr;
}

extern "C" PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
    return CertFindCertificateInStore(store, 0, 0, CERT_FIND_ANY, nullptr, previous);
}

// The same pointer comes back with a higher count, so each duplicate needs its own free. An
// unknown record is returned uncounted.
extern "C" PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT record) {
    Context* context = ContextOf(record);
    if (context) context->references.fetch_add(1);
    return record;
}

// Null or an already freed record changes nothing and still reports success.
extern "C" BOOL CertFreeCertificateContext(PCCERT_CONTEXT record) {
    if (Context* context = ContextOf(record)) Release(context);
    return TRUE;
}
