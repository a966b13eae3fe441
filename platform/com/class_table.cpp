// The layer's COM classes and the calls that create them. Every class is an in-process server of
// the handset library itself; the table is filled at load by the modules that own the classes.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "apartments.h"
#include "class_table.h"
#include "handset/host/not_supported.h"
#include "handset/com.h"
#include "handset/host/com.h"
#include "handset/host/text.h"

namespace hs::com {

namespace {

struct ClassEntry {
    CLSID clsid;
    std::wstring progId;  // empty: none
    CreateFunction create;
};

class ClassTable {
public:
    static ClassTable& Get() {
        static ClassTable* table = new ClassTable;  // leaked: classes are created until the very end
        return *table;
    }

    bool Add(REFCLSID clsid, LPCWSTR progId, CreateFunction create) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const ClassEntry& e : entries_) {
            if (IsEqualCLSID(e.clsid, clsid)) return false;
            if (progId && *progId && EqualsNoCase(e.progId, progId)) return false;
        }
        entries_.push_back(ClassEntry{clsid, progId ? progId : L"", create});
        return true;
    }

    bool Remove(REFCLSID clsid) {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (IsEqualCLSID(it->clsid, clsid)) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

    CreateFunction Find(REFCLSID clsid) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const ClassEntry& e : entries_) {
            if (IsEqualCLSID(e.clsid, clsid)) return e.create;
        }
        return nullptr;
    }

    bool FindProgId(LPCWSTR progId, CLSID* clsid) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const ClassEntry& e : entries_) {
            if (!e.progId.empty() && EqualsNoCase(e.progId, progId)) {
                *clsid = e.clsid;
                return true;
            }
        }
        return false;
    }

private:
    std::mutex lock_;
    std::vector<ClassEntry> entries_;
};

// What CoGetClassObject hands out for a class of the table.
class ClassFactory final : public Object<IClassFactory> {
public:
    explicit ClassFactory(CreateFunction create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        return create_(pUnkOuter, riid, ppvObject);
    }
    // The handset library never unloads: there is nothing to keep loaded.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    CreateFunction create_;
};

// The class for a creation call, or the reason there is none.
HRESULT FindClass(REFCLSID rclsid, DWORD context, CreateFunction* create) {
    if (!CallerMayUseCom()) return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC)) {
        NotSupported("CoCreateInstance of a class out of process");
        return REGDB_E_CLASSNOTREG;
    }
    *create = ClassTable::Get().Find(rclsid);
    return *create ? S_OK : REGDB_E_CLASSNOTREG;
}

}  // namespace

bool AddClass(REFCLSID clsid, LPCWSTR progId, CreateFunction create) {
    return create && ClassTable::Get().Add(clsid, progId, create);
}

bool RemoveClass(REFCLSID clsid) {
    return ClassTable::Get().Remove(clsid);
}

bool FindProgId(LPCWSTR progId, CLSID* clsid) {
    return ClassTable::Get().FindProgId(progId, clsid);
}

}  // namespace hs::com

extern "C" HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                    LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    hs::com::CreateFunction create = nullptr;
    HRESULT hr = hs::com::FindClass(rclsid, dwClsContext, &create);
    if (FAILED(hr)) return hr;
    // An outer object may only ask for the inner object's own IUnknown.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    hr = create(pUnkOuter, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

extern "C" HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo,
                                    REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pServerInfo) return E_INVALIDARG;
    hs::com::CreateFunction create = nullptr;
    HRESULT hr = hs::com::FindClass(rclsid, dwClsContext, &create);
    if (FAILED(hr)) return hr;
    return hs::com::CreateInstance<hs::com::ClassFactory>(nullptr, riid, ppv, create);
}
