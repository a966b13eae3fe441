/*
 * Stands in for the device host by running a device manager and a host server inside the test
 * process. A channel object hands each device request straight to the server, so calls and replies
 * stay on the caller's thread up to that point. Starting a driver or service means writing its
 * registry values first and activating its key second. The geo and GPS hosts each add one fake on
 * top and keep their own reference to its module, because the state record that tests script is
 * obtained from that module.
 */
#include <string>

#include "device_manager.h"
#include "fake_geo_service.h"
#include "fake_gps_driver.h"
#include "handset/host/devices.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "host_server.h"
#include "test_device_host.h"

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

void SetText(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    // The terminator is stored as part of the data: "QGS" goes in as 8 bytes, four UTF-16 units.
    hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ, hs::ToUtf16LeBytes(value + L'\0'));
}

}  // namespace

TestDeviceHost::TestDeviceHost()
    : devices_(std::make_unique<hs::devices::DeviceManager>()),
      server_(std::make_unique<hs::devices::HostServer>(*devices_)) {
    hs::devices::SetChannel(std::make_shared<Channel>(*server_));
}

TestDeviceHost::~TestDeviceHost() {
    // The channel refers to the server without owning it, so it is taken out before the members
    // go. The manager is declared first and so outlives the server built on it.
    hs::devices::SetChannel(nullptr);
    devices_->Shutdown();
}

bool TestDeviceHost::Start(const std::wstring& key, const wchar_t* dll, const wchar_t* prefix) {
    SetText(key, L"Dll", dll);
    SetText(key, L"Prefix", prefix);
    const DWORD index = 0;
    hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, L"Index", REG_DWORD,
                                 std::string_view(reinterpret_cast<const char*>(&index), 4));
    uint64_t activation = 0;
    const size_t cut = key.find(L'\\');
    // A service is activated by the part after the first backslash, "Services\FakeGeo" as
    // "FakeGeo"; a driver is activated by its whole key.
    if (key.rfind(L"Services\\", 0) == 0)
        return devices_->ActivateService(key.substr(cut + 1), 0, &activation) == ERROR_SUCCESS;
    return devices_->ActivateDevice(key, 0, &activation) == ERROR_SUCCESS;
}

void TestDeviceHost::Stop(const std::wstring& name) {
    devices_->StopByName(name);
}

// ---------------------------------------------------------------------------------------------

InProcessGeoHost::InProcessGeoHost() : host_(std::make_unique<TestDeviceHost>()) {
    fake_ = LoadLibraryW(L"geotestsrvc.dll");
    if (!host_->Start(L"Services\\FakeGeo", L"geotestsrvc.dll", L"QGS")) return;
    state_ = FakeState<FakeGeoState>(fake_, L"FakeGeoControl");
    if (state_ != nullptr) state_->Clear();
}

void InProcessGeoHost::StopService() {
    host_->Stop(L"FakeGeo");
}

InProcessGeoHost::~InProcessGeoHost() {
    // Shuts the host down before this object's reference to the module is given up.
    host_.reset();
    if (fake_ != nullptr) FreeLibrary(fake_);
}

InProcessGpsHost::InProcessGpsHost() : host_(std::make_unique<TestDeviceHost>()) {
    fake_ = LoadLibraryW(L"geotestgps.dll");
    state_ = FakeState<FakeGpsState>(fake_, L"FakeGpsControl");
    if (state_ == nullptr) return;
    *state_ = FakeGpsState{};
    // The record was reset above, before either driver runs. Both must start; if one fails, state_
    // goes back to null.
    if (!host_->Start(L"Drivers\\BuiltIn\\FakeGpd", L"geotestgps.dll", L"GPD") ||
        !host_->Start(L"Drivers\\BuiltIn\\FakeGps", L"geotestgps.dll", L"GPS"))
        state_ = nullptr;
}

InProcessGpsHost::~InProcessGpsHost() {
    host_.reset();
    if (fake_ != nullptr) FreeLibrary(fake_);
}
