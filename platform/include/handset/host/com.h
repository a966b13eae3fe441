// What the layer's own COM classes need: the class table that CoCreateInstance reads, a base
// template with a thread-safe reference count and QueryInterface by interface identity, and a
// memory stream over given bytes.
//
//   1. Interface identities for the templates
//   2. Object: the base of the layer's classes
//   3. The class table
//   4. Streams
//
// BSTR layout: a BSTR is a WCHAR* (wchar_t, 32 bits here); the DWORD before its first character
// is its length in bytes (4 per character), and a zero WCHAR follows its last character. Text
// that leaves the layer as UTF-16 converts at that edge (handset/host/text.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

#include "handset/com.h"

namespace hs::com {

// ---------------------------------------------------------------------------------------------
// 1. Interface identities

// The identity of an interface and the interface it derives from (void for IUnknown). An
// interface that Object<> implements needs one; HS_COM_INTERFACE declares it at file scope.
template <class Interface>
struct InterfaceTraits;

#define HS_COM_INTERFACE(Interface, Iid, Parent) \
    template <>                                  \
    struct hs::com::InterfaceTraits<Interface> { \
        using Base = Parent;                     \
        static const IID& Id() { return Iid; }   \
    }

}  // namespace hs::com

HS_COM_INTERFACE(IUnknown, IID_IUnknown, void);
HS_COM_INTERFACE(IClassFactory, IID_IClassFactory, IUnknown);
HS_COM_INTERFACE(ISequentialStream, IID_ISequentialStream, IUnknown);
HS_COM_INTERFACE(IStream, IID_IStream, ISequentialStream);
HS_COM_INTERFACE(IDispatch, IID_IDispatch, IUnknown);
HS_COM_INTERFACE(IConnectionPoint, IID_IConnectionPoint, IUnknown);
HS_COM_INTERFACE(IConnectionPointContainer, IID_IConnectionPointContainer, IUnknown);

namespace hs::com {

// ---------------------------------------------------------------------------------------------
// 2. Object

// The base of a layer class implementing the interfaces listed: one reference at construction,
// deleted by the last Release. QueryInterface answers each listed interface and those it derives
// from; IUnknown is always the first interface's, so identity holds. A class that answers more
// (tear-offs, aliases) overrides QueryInterface and falls back to Object's.
template <class First, class... More>
class Object : public First, public More... {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        void* found = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            found = Identity();
        } else {
            bool hit = Find<First>(static_cast<First*>(this), riid, &found) ||
                       (false || ... || Find<More>(static_cast<More*>(this), riid, &found));
            (void)hit;
        }
        if (!found) return E_NOINTERFACE;
        AddRef();
        *ppvObject = found;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

protected:
    virtual ~Object() = default;

private:
    template <class Interface>
    static bool Find(Interface* at, REFIID riid, void** found) {
        if (IsEqualIID(riid, InterfaceTraits<Interface>::Id())) {
            *found = at;
            return true;
        }
        using Base = typename InterfaceTraits<Interface>::Base;
        if constexpr (!std::is_void_v<Base> && !std::is_same_v<Base, IUnknown>) {
            return Find<Base>(static_cast<Base*>(at), riid, found);
        }
        return false;
    }

    std::atomic<ULONG> refs_{1};
};

// A new T asked for riid: the creation function of a class that does not aggregate.
// An IDispatch-based interface of an object that keeps no type information: its two type calls
// are answered here once (a count of 0, no ITypeInfo). Named in an Object's list in place of the
// interface itself: Object<WithoutTypeInfo<IHTMLDocument2>> answers IHTMLDocument2 and its bases.
template <class Interface>
class WithoutTypeInfo : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) final {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) final {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
};

template <class Interface>
struct InterfaceTraits<WithoutTypeInfo<Interface>> {
    using Base = typename InterfaceTraits<Interface>::Base;
    static const IID& Id() { return InterfaceTraits<Interface>::Id(); }
};

template <class T, class... Args>
HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject, Args&&... args) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
}

// ---------------------------------------------------------------------------------------------
// 3. The class table

// Makes an object of a class (IClassFactory::CreateInstance's contract): *ppvObject is set to
// NULL or to the interface asked for, with one reference.
using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppvObject);

// Adds a class that CoCreateInstance and CoGetClassObject find, with an optional program
// identifier for CLSIDFromProgID (no case). False when the class or the identifier is taken.
bool AddClass(REFCLSID clsid, LPCWSTR progId, CreateFunction create);
// False when the class was not there.
bool RemoveClass(REFCLSID clsid);

// Registers at load, for a module of the layer: a static ClassRegistration in its source.
struct ClassRegistration {
    ClassRegistration(REFCLSID clsid, LPCWSTR progId, CreateFunction create) {
        AddClass(clsid, progId, create);
    }
};

// ---------------------------------------------------------------------------------------------
// 4. Streams

// A memory stream (as CreateStreamOnHGlobal's) holding a copy of the bytes, positioned at 0.
HRESULT CreateMemoryStream(const void* data, size_t size, IStream** stream);

}  // namespace hs::com
