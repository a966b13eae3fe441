// CoInitializeEx and CoUninitialize: a count and a model per thread, and how many threads hold
// the multithreaded apartment. Nothing is marshalled: every object is reached directly.
#include "apartments.h"

#include <atomic>

#include "handset/com.h"

namespace hs::com {

namespace {

std::atomic<int> g_mtaThreads{0};

struct ThreadApartment {
    int inits = 0;
    DWORD model = COINIT_MULTITHREADED;

    ~ThreadApartment() {
        // A thread that ends without its last CoUninitialize leaves the apartment all the same.
        if (inits > 0 && model == COINIT_MULTITHREADED) g_mtaThreads.fetch_sub(1);
    }
};

thread_local ThreadApartment t_apartment;

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

}  // namespace

bool CallerMayUseCom() {
    return t_apartment.inits > 0 || g_mtaThreads.load() > 0;
}

}  // namespace hs::com

using hs::com::g_mtaThreads;
using hs::com::t_apartment;

extern "C" HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved || (dwCoInit & ~hs::com::kKnownFlags)) return E_INVALIDARG;
    DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_apartment.inits > 0) {
        if (model != t_apartment.model) return RPC_E_CHANGED_MODE;
        ++t_apartment.inits;
        return S_FALSE;
    }
    t_apartment.model = model;
    t_apartment.inits = 1;
    if (model == COINIT_MULTITHREADED) g_mtaThreads.fetch_add(1);
    return S_OK;
}

extern "C" void CoUninitialize() {
    if (t_apartment.inits == 0) return;
    if (--t_apartment.inits == 0 && t_apartment.model == COINIT_MULTITHREADED) g_mtaThreads.fetch_sub(1);
}
