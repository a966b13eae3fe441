#include <string>

#include "device_manager.h"
#include "fake_geo_service.h"
#include "handset/host/devices.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "host_server.h"

namespace {

class Channel : public hs::devices::Channel {
public:
    explicit Channel(hs::devices::HostServer& server) : server_(server) {}
    DWORD Call(const std::string& request, size_t, std::string* reply) override {
        *reply = server_.Serve(request, GetCurrentProcessId());
        return ERROR_SUCCESS;
    }

private:
    hs::devices::HostServer& server_;
};

void SetText(const std::wstring& name, const std::wstring& value) {
    hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, L"Services\\FakeGeo", name, REG_SZ,
                                 hs::ToUtf16LeBytes(value + L'\0'));
}

}  // namespace

InProcessGeoHost::InProcessGeoHost() {
    fake_ = LoadLibraryW(L"geotestsrvc.dll");
    if (fake_ == nullptr) return;
    auto control = reinterpret_cast<FakeGeoState* (*)()>(GetProcAddressW(fake_, L"FakeGeoControl"));
    if (control == nullptr) return;
    SetText(L"Dll", L"geotestsrvc.dll");
    SetText(L"Prefix", L"QGS");
    const DWORD index = 0;
    hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, L"Services\\FakeGeo", L"Index", REG_DWORD,
                                 std::string_view(reinterpret_cast<const char*>(&index), 4));
    devices_ = std::make_unique<hs::devices::DeviceManager>();
    server_ = std::make_unique<hs::devices::HostServer>(*devices_);
    hs::devices::SetChannel(std::make_shared<Channel>(*server_));
    uint64_t activation = 0;
    if (devices_->ActivateService(L"FakeGeo", 0, &activation) != ERROR_SUCCESS) return;
    state_ = control();
    state_->Clear();
}

void InProcessGeoHost::StopService() {
    if (devices_) devices_->StopByName(L"FakeGeo");
}

InProcessGeoHost::~InProcessGeoHost() {
    hs::devices::SetChannel(nullptr);
    if (devices_) devices_->Shutdown();
    if (fake_ != nullptr) FreeLibrary(fake_);
}
