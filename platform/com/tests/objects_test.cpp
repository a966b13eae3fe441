// Objects of the layer's base template, the class table, apartments and class identities as text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "handset/com.h"
#include "handset/host/com.h"

namespace {

// {6A0C2E51-1D3B-4C8A-9E0F-2B7D5A8C4E10}
DEFINE_GUID(CLSID_TestWidget, 0x6A0C2E51, 0x1D3B, 0x4C8A, 0x9E, 0x0F, 0x2B, 0x7D, 0x5A, 0x8C, 0x4E, 0x10);
// Differs from CLSID_TestWidget in the last byte alone, so a lookup that compared less than the
// whole identity would find the wrong class. The one test that registers it removes it again.
DEFINE_GUID(CLSID_Unregistered, 0x6A0C2E51, 0x1D3B, 0x4C8A, 0x9E, 0x0F, 0x2B, 0x7D, 0x5A, 0x8C, 0x4E, 0x11);

// Widgets constructed and not yet destroyed. The tests share it and expect exact values, so a
// widget leaked by one test also upsets the counts in later ones.
std::atomic<int> g_alive{0};

// Two unrelated interfaces, so that identity and the casts between them are tested.
// IDispatch without type information comes from the layer's one copy of those two calls.
class Widget final : public hs::com::Object<hs::com::WithoutTypeInfo<IDispatch>, IConnectionPointContainer> {
public:
    Widget() { ++g_alive; }
    ~Widget() override { --g_alive; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID, IConnectionPoint**) override {
        return CONNECT_E_NOCONNECTION;
    }
};

// Passes the outer object on instead of refusing it here; the aggregated case below expects
// CreateInstance to answer CLASS_E_NOAGGREGATION.
HRESULT CreateWidget(IUnknown* outer, REFIID riid, void** object) {
    return hs::com::CreateInstance<Widget>(outer, riid, object);
}

// Registers the widget during static initialisation, before any test runs. The class tests and the
// program identifier lookups depend on it.
const hs::com::ClassRegistration kWidgetClass(CLSID_TestWidget, L"Handset.TestWidget", &CreateWidget);

// Follows one object's count from 1 at construction to destruction, so each query that succeeds
// has to be matched by a Release at the end.
TEST(ComObjects, ReferenceCountsAndQueryInterfaceRules) {
    auto* widget = new Widget;
    IDispatch* dispatch = widget;
    EXPECT_EQ(dispatch->AddRef(), 2u);
    EXPECT_EQ(dispatch->Release(), 1u);

    // IUnknown is the same pointer whichever interface it is asked through.
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    // The two interfaces are separate bases at different addresses within the widget. A query that
    // returned the object's address without the right cast would fail here.
    EXPECT_NE(static_cast<void*>(container), static_cast<void*>(dispatch));
    IUnknown* unknownA = nullptr;
    IUnknown* unknownB = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownA)), S_OK);
    ASSERT_EQ(container->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownB)), S_OK);
    EXPECT_EQ(unknownA, unknownB);
    IDispatch* back = nullptr;
    ASSERT_EQ(container->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&back)), S_OK);
    // Going from the second interface back to the first has to undo the pointer adjustment
    // exactly.
    EXPECT_EQ(back, dispatch);
    UINT typeInfos = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&typeInfos), S_OK);
    EXPECT_EQ(typeInfos, 0u);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
    // A non-null start value shows that the failing call itself clears the pointer.
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &typeInfo), E_NOTIMPL);
    EXPECT_EQ(typeInfo, nullptr);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(dispatch->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dispatch->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

    // Four successful queries added four references.
    EXPECT_EQ(dispatch->AddRef(), 6u);
    // Five releases take the count from 6 to 1 and the widget must still live; the sixth destroys
    // it.
    for (int i = 0; i < 5; ++i) dispatch->Release();
    EXPECT_EQ(g_alive.load(), 1);
    EXPECT_EQ(dispatch->Release(), 0u);
    EXPECT_EQ(g_alive.load(), 0);
}

// Eight threads make 20000 balanced pairs each. A lost update would leave the count off 1, so the
// final Release would not return 0, or the widget would be destroyed early. The reference from
// construction keeps the object alive throughout.
TEST(ComObjects, ReferenceCountIsThreadSafe) {
    auto* widget = new Widget;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([widget] {
            for (int i = 0; i < 20000; ++i) {
                widget->AddRef();
                widget->Release();
            }
        });
    }
    // All threads must be done before the last reference is given up.
    for (auto& t : threads) t.join();
    EXPECT_EQ(widget->Release(), 0u);
    EXPECT_EQ(g_alive.load(), 0);
}

// Only the first two calls count: S_FALSE still adds one, while the changed mode and invalid
// arguments add nothing. Two CoUninitialize calls therefore balance them.
TEST(ComApartments, InitialisationIsCountedPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    int dummy = 0;
    EXPECT_EQ(CoInitializeEx(&dummy, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    // The count and model are per thread, so this one may choose the other model while its parent
    // holds the multithreaded apartment.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many: nothing happens
    // S_OK with the other model proves that the count had returned to zero; otherwise this would
    // be RPC_E_CHANGED_MODE.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}

// Tries a creation on a new thread that never initialises COM, so the result depends only on
// whether some other thread holds the multithreaded apartment. The join comes before hr is read,
// as the thread writes it by reference.
HRESULT CreateOnOtherThread() {
    HRESULT hr = E_FAIL;
    std::thread([&hr] {
        IUnknown* unknown = nullptr;
        hr = CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&unknown));
        if (unknown) unknown->Release();
    }).join();
    return hr;
}

TEST(ComClasses, CreationNeedsAnApartment) {
    EXPECT_EQ(CreateOnOtherThread(), CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The multithreaded apartment takes in threads that initialised nothing.
    EXPECT_EQ(CreateOnOtherThread(), S_OK);
    // This was the only thread in the multithreaded apartment, so leaving it shuts out the others
    // again.
    CoUninitialize();
    EXPECT_EQ(CreateOnOtherThread(), CO_E_NOTINITIALIZED);

    // An apartment-threaded thread is its own: others are not taken in.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CreateOnOtherThread(), CO_E_NOTINITIALIZED);
    CoUninitialize();
}

TEST(ComClasses, CreateInstanceOverTheClassTable) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    struct Case {
        const char* what;
        REFCLSID clsid;
        IUnknown* outer;
        DWORD context;
        REFIID iid;
        HRESULT expected;
    };
    // Serves only as a valid outer identity for the two aggregation cases.
    Widget* outer = new Widget;
    // CLSCTX_SERVER passes because it includes the in-process bit, while the local server alone is
    // refused before the table is searched. The two aggregation cases fail at different places:
    // with IUnknown the creating function refuses, with IDispatch CoCreateInstance does so before
    // calling it.
    const Case cases[] = {
        {"registered", CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, S_OK},
        {"any server", CLSID_TestWidget, nullptr, CLSCTX_SERVER, IID_IUnknown, S_OK},
        {"interface it lacks", CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, E_NOINTERFACE},
        {"unknown class", CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"out of process only", CLSID_TestWidget, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"aggregated", CLSID_TestWidget, outer->Identity(), CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_NOAGGREGATION},
        {"aggregated, not IUnknown", CLSID_TestWidget, outer->Identity(), CLSCTX_INPROC_SERVER, IID_IDispatch,
         CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        // Starts non-null so that the check below sees whether a failing call cleared it.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected) << c.what;
        EXPECT_EQ(object != nullptr, SUCCEEDED(c.expected)) << c.what;
        // Both interfaces that succeed here derive from IUnknown in a single line, so the untyped
        // pointer can be released as one.
        if (object) static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    outer->Release();
    // Only zero if the failed cases left no half-made widget behind either.
    EXPECT_EQ(g_alive.load(), 0);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // The factory is no widget: the first one appears with its CreateInstance, and releasing the
    // factory does not affect it.
    EXPECT_EQ(g_alive.load(), 1);
    dispatch->Release();
    factory->Release();
    EXPECT_EQ(g_alive.load(), 0);
    void* none = nullptr;
    EXPECT_EQ(CoGetClassObject(CLSID_Unregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &none),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

// The first call is refused for its class identity, the second for its program identifier, which
// differs only in case. The third succeeds only if the second left no entry behind.
TEST(ComClasses, TableRefusesDuplicatesAndForgetsRemovedClasses) {
    EXPECT_FALSE(hs::com::AddClass(CLSID_TestWidget, nullptr, &CreateWidget));
    EXPECT_FALSE(hs::com::AddClass(CLSID_Unregistered, L"HANDSET.testwidget", &CreateWidget));
    ASSERT_TRUE(hs::com::AddClass(CLSID_Unregistered, nullptr, &CreateWidget));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              S_OK);
    unknown->Release();
    // Besides being tested, the removal restores the table for the tests that need this class to
    // be unknown.
    EXPECT_TRUE(hs::com::RemoveClass(CLSID_Unregistered));
    EXPECT_FALSE(hs::com::RemoveClass(CLSID_Unregistered));
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

TEST(ComIdentities, TextForms) {
    wchar_t text[39];
    ASSERT_EQ(StringFromGUID2(CLSID_TestWidget, text, 39), 39);
    EXPECT_STREQ(text, L"{6A0C2E51-1D3B-4C8A-9E0F-2B7D5A8C4E10}");
    // 38 has room for the text but not for its terminator, so nothing is written.
    EXPECT_EQ(StringFromGUID2(CLSID_TestWidget, text, 38), 0);

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(L"{6a0c2e51-1d3b-4c8a-9e0f-2b7d5a8c4e10}", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestWidget));
    // Among these are a digit too few, a digit too many, missing braces, a dash one byte late and
    // a G among the digits.
    for (const wchar_t* bad :
         {L"", L"{6A0C2E51-1D3B-4C8A-9E0F-2B7D5A8C4E1}", L"{6A0C2E51-1D3B-4C8A-9E0F-2B7D5A8C4E100}",
          L"6A0C2E51-1D3B-4C8A-9E0F-2B7D5A8C4E10", L"{6A0C2E51-1D3B-4C8A-9E0F2B-7D5A8C4E10}",
          L"{6A0C2E5G-1D3B-4C8A-9E0F-2B7D5A8C4E10}"}) {
        EXPECT_EQ(CLSIDFromString(bad, &clsid), CO_E_CLASSSTRING) << bad;
    }

    // Cleared so that the comparison below cannot pass on the value parsed earlier.
    clsid = CLSID_NULL;
    EXPECT_EQ(CLSIDFromProgID(L"handset.TESTWIDGET", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestWidget));
    // The class is not registered at this point; the braced form succeeds because it is parsed and
    // not looked up.
    EXPECT_EQ(CLSIDFromProgID(L"{6A0C2E51-1D3B-4C8A-9E0F-2B7D5A8C4E11}", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Unregistered));
    EXPECT_EQ(CLSIDFromProgID(L"Handset.NoSuchThing", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
