// The location client's own rules: distances, the kit's records into locations and addresses,
// the copy rule of place names, providers and their listeners.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "geocoder.h"
#include "google_service.h"
#include "location_kit.h"
#include "location_manager.h"
#include "utf16_field.h"

namespace geosrvc {
namespace {

TEST(LocationClientTest, DistanceUsesTheServicesOwnConstant) {
    EXPECT_NEAR(Distance(0, 0, 0, 1), 111173.95, 0.01);
    EXPECT_NEAR(Distance(0, 0, 0.009, 0), 1000.566, 0.001);
    // Two stale values show that DistanceBetween replaces the vector's contents instead of
    // appending.
    std::vector<float> out = {1, 2};
    DistanceBetween(0, 0, 0, 1, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0], 111173.95f);
}

TEST(LocationClientTest, RecordsAreReadWithinTheirCounts) {
    CllProviderList list{};
    // A count beyond the array is cut: 9 gives 8 providers here, and 17 gives 16 addresses below,
    // even though most entries are blank.
    list.count = 9;
    WriteUtf16(L"network", list.entries[7].name);
    EXPECT_EQ(ProvidersOf(list).size(), 8u);
    list.count = 0;
    EXPECT_TRUE(ProvidersOf(list).empty());

    auto addresses = std::make_unique<CllAddressList>();
    std::memset(addresses.get(), 0, sizeof *addresses);
    addresses->count = 17;
    EXPECT_EQ(AddressesOf(*addresses).size(), 16u);
}

// The record's signed time is milliseconds from 1970 and the location's from 1601, 11644473600000
// ms earlier, so -1000 ends as 11644473599000.
TEST(LocationClientTest, ALocationRecordBecomesALocation) {
    CllLocation record{};
    record.version = 3;
    record.providerIndex = 1;
    record.hasLatitude = 1;
    record.latitude = 52.5f;
    record.longitude = 13.4f;  // without its flag: not taken
    record.hasValueB = 1;
    record.valueB = -5;
    struct Case {
        int32_t time;
        int64_t expected;
    } cases[] = {{0, 11644473600000LL}, {-1000, 11644473599000LL}};
    for (const Case& c : cases) {
        record.time = c.time;
        Location location = LocationOf(record);
        EXPECT_EQ(location.time, c.expected);
        EXPECT_EQ(location.provider, L"network");
        EXPECT_DOUBLE_EQ(location.latitude, 52.5);
        EXPECT_DOUBLE_EQ(location.longitude, 0);
        EXPECT_TRUE(location.hasValueB);
        EXPECT_FLOAT_EQ(location.valueC, -1.0f);
        // A copy says it has valueB only when it is not negative; assignment keeps the flag.
        Location copy(location);
        EXPECT_FALSE(copy.hasValueB);
        Location assigned;
        // Kept apart from the declaration: written as one statement it would run the copy
        // constructor, whose result differs.
        assigned = location;
        EXPECT_TRUE(assigned.hasValueB);
    }
}

TEST(LocationClientTest, AddressEntriesKeepTheirNonEmptyLinesInOrder) {
    auto entry = std::make_unique<CllAddressEntry>();
    std::memset(entry.get(), 0, sizeof *entry);
    WriteUtf16(L"A", entry->lines[1]);
    WriteUtf16(L"C", entry->lines[3]);
    // A text that fills its field without a terminator is read within the field.
    for (char16_t& c : entry->adminArea) c = u'x';
    Address address = Address::FromEntry(*entry);
    EXPECT_EQ(address.MaxLineIndex(), 1);
    EXPECT_EQ(address.Line(0), L"A");
    EXPECT_EQ(address.Line(1), L"C");
    EXPECT_EQ(address.AdminArea(), std::wstring(16, L'x'));
    EXPECT_FALSE(address.HasLatitude());

    Address empty;
    EXPECT_EQ(empty.MaxLineIndex(), -1);
    EXPECT_EQ(empty.Line(0), L"");

    // Joining stops at the first empty line: A, empty, C gives A, not A, C.
    struct Case {
        std::vector<std::wstring> lines;
        std::wstring joined;
    } cases[] = {{{L"A", L"", L"C"}, L"A"}, {{L"A", L"B"}, L"A, B"}, {{}, L""}};
    for (const Case& c : cases) {
        Address a;
        for (const auto& line : c.lines) a.AddLine(line);
        EXPECT_EQ(a.JoinedLines(), c.joined);
    }
}

// The count goes in as the capacity, terminator included, and comes out as the length written: 50
// letters into 50 leave 49, one letter into 1 leaves an empty text, and with capacity 0 the buffer
// isn't compared.
TEST(LocationClientTest, PlaceNamesAreCopiedWholeOrCutToTheCapacity) {
    struct Case {
        size_t length;
        int capacity;
        int count;
    } cases[] = {{49, 50, 49}, {50, 50, 49}, {1, 1, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        wchar_t buffer[64];
        // With no zero in the buffer beforehand, a matching text proves that the terminator was
        // written.
        wmemset(buffer, L'#', 64);
        int count = c.capacity;
        CopyPlaceName(std::wstring(c.length, L'a'), buffer, &count);
        EXPECT_EQ(count, c.count) << c.length << " into " << c.capacity;
        if (c.capacity > 0) {
            EXPECT_EQ(std::wstring(buffer), std::wstring(size_t(c.count), L'a'));
        }
    }
    wchar_t untouched[4] = L"old";
    int count = 4;
    // An empty name is a case of its own: neither the buffer nor the count changes, so 4 is still
    // the capacity passed in.
    CopyPlaceName(L"", untouched, &count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::wstring(untouched), L"old");
}

TEST(LocationClientTest, OnlyExactlyZhHkBecomesZhTw) {
    EXPECT_EQ(KitLocale(L"zh_HK"), L"zh_TW");
    EXPECT_EQ(KitLocale(L"zh_hk"), L"zh_hk");
    EXPECT_EQ(KitLocale(L"en_us"), L"en_us");
}

// Writes the registry value that DeviceLanguageTag follows; it outlasts the test, so a later
// reader has to set its own. A failed ASSERT leaves only this helper, not the test calling it.
void SetUiLanguage(DWORD language) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"MUI", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"CurLang", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language), sizeof language);
    RegCloseKey(key);
}

// A language id holds the primary language in its low ten bits and the sublanguage above: 0x0C04
// is 3 over 0x04. 0x0007 has no sublanguage and yields the bare de; for 0x0436 the expected tag is
// empty.
TEST(LocationClientTest, TheDeviceLanguageTagComesFromMlang) {
    struct Case {
        DWORD language;
        std::wstring tag;
    } cases[] = {{0x0409, L"en_us"}, {0x0C04, L"zh_hk"}, {0x0007, L"de"}, {0x0436, L""}};
    for (const Case& c : cases) {
        SetUiLanguage(c.language);
        EXPECT_EQ(DeviceLanguageTag(), c.tag) << c.language;
    }
    // The device's "zh_hk" is not the exact "zh_HK" of the rule.
    SetUiLanguage(0x0C04);
    // Set again above because the loop's last case left 0x0436 behind.
    EXPECT_EQ(Geocoder().locale(), L"zh_hk");
}

// Records calls that arrive on several notification threads at once, so each access goes through
// lock_ and the getters return copies. Calls from one event come in no fixed order; Settle before
// reading makes the numbers final.
class CountingListener : public LocationListener {
public:
    void OnLocationChanged(Location location) override {
        std::lock_guard<std::mutex> guard(lock_);
        latitudes_.push_back(location.latitude);
        changed_.notify_all();
    }
    void OnProviderDisabled(std::wstring) override { Count(&disabled_); }
    void OnProviderEnabled(std::wstring) override { Count(&enabled_); }
    // Waits for the notification threads started so far.
    void Settle() { notifications::WaitIdle(); }
    std::vector<double> latitudes() {
        std::lock_guard<std::mutex> guard(lock_);
        return latitudes_;
    }
    int disabled() {
        std::lock_guard<std::mutex> guard(lock_);
        return disabled_;
    }
    int enabled() {
        std::lock_guard<std::mutex> guard(lock_);
        return enabled_;
    }

private:
    void Count(int* n) {
        std::lock_guard<std::mutex> guard(lock_);
        ++*n;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<double> latitudes_;
    int disabled_ = 0, enabled_ = 0;
};

CllProviderEntry Entry(const std::wstring& name, int32_t accuracy, int32_t rank2, int32_t cost) {
    CllProviderEntry entry{};
    WriteUtf16(name, entry.name);
    entry.accuracy = accuracy;
    entry.rank2 = rank2;
    entry.cost = cost;
    entry.requestCode = 2;
    return entry;
}

Location At(double latitude, double longitude) {
    Location location;
    location.latitude = latitude;
    location.longitude = longitude;
    return location;
}

TEST(LocationClientTest, EachRegistrationHearsEachNewPosition) {
    LocationProvider provider(Entry(L"network", 500, 1, 0));
    CountingListener listener;
    EXPECT_EQ(provider.RequestLocationUpdates(-1, 0, &listener), 0);
    EXPECT_EQ(provider.RequestLocationUpdates(0, -1, &listener), 0);
    EXPECT_FALSE(provider.HasRequests());

    // The same listener twice makes two registrations, hence two equal latitudes from one position
    // below. Nothing is heard at once, as no position is stored yet.
    ASSERT_EQ(provider.RequestLocationUpdates(0, 0, &listener), 1);
    ASSERT_EQ(provider.RequestLocationUpdates(0, 0, &listener), 1);
    provider.SetLocation(At(52.5, 13.4));
    listener.Settle();
    EXPECT_EQ(listener.latitudes(), (std::vector<double>{52.5, 52.5}));

    // The same point again, with other fields: nobody hears it and the old location stays.
    Location same = At(52.5, 13.4);
    same.provider = L"other";
    provider.SetLocation(same);
    listener.Settle();
    EXPECT_EQ(listener.latitudes().size(), 2u);
    Location last;
    ASSERT_TRUE(provider.GetLastKnownLocation(&last));
    EXPECT_EQ(last.provider, L"");

    // Off, then on again: each registration hears both changes once.
    provider.SetEnabled(true);
    listener.Settle();
    provider.SetEnabled(true);  // no change: nobody is told
    provider.SetEnabled(false);
    // Needed between the changes: the threads ask for the state when they run, and after a quick
    // switch back on they could report enabled instead of disabled.
    listener.Settle();
    provider.SetEnabled(true);
    listener.Settle();
    // Two registrations: one change to off makes 2, two changes to on make 4.
    EXPECT_EQ(listener.disabled(), 2);
    EXPECT_EQ(listener.enabled(), 4);

    EXPECT_EQ(provider.RemoveUpdates(&listener), 2);
    EXPECT_EQ(provider.RequestCount(), 0);
    provider.SetLocation(At(48.1, 11.6));
    listener.Settle();
    EXPECT_EQ(listener.latitudes().size(), 2u);

    // A late registration hears the last position at once.
    ASSERT_EQ(provider.RequestLocationUpdates(1000, 0, &listener), 1);
    listener.Settle();
    // Its minTime of 1000 doesn't delay this, since the zero distance alone asks for the last
    // position at once.
    EXPECT_EQ(listener.latitudes().back(), 48.1);
    provider.RemoveUpdates(&listener);
}

TEST(LocationClientTest, StatusKeysFollowTheProvidersFlag) {
    CllProviderEntry entry = Entry(L"gps", 10, 1, 0);
    LocationProvider plain(entry);
    // Changed after plain was built; the constructor copies the flag, so only the second provider
    // has it.
    entry.flag2 = 1;
    LocationProvider flagged(entry);
    Bundle bundle;
    bundle.Add(1, 7);
    bundle.Add(2, 3);
    bundle.Add(9, 9);
    for (LocationProvider* p : {&plain, &flagged}) p->SetStatus(bundle);
    Bundle a, b;
    plain.GetStatus(&a);
    flagged.GetStatus(&b);
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    // Key 2 was offered to both and is missing here; 3 and 4 keep their initial 0.
    EXPECT_EQ(a.pairs(), (Pairs{{1, 7}, {3, 0}, {4, 0}}));
    EXPECT_EQ(b.pairs(), (Pairs{{1, 7}, {3, 0}, {4, 0}, {2, 3}}));
}

TEST(LocationClientTest, TheBestProviderIsFreeThenAccurateThenRanked) {
    LocationManager* manager = LocationManager::Take();  // no kit here: no providers of its own
    ASSERT_NE(manager, nullptr);
    manager->AddProvider(new LocationProvider(Entry(L"costly", 10, 1, 5)));
    manager->AddProvider(new LocationProvider(Entry(L"free", 500, 3, 0)));
    manager->AddProvider(new LocationProvider(Entry(L"tied", 500, 2, 0)));
    Criteria any;
    // Loose enough for all three accuracies, so that cost and rank decide.
    any.limit1 = 100000;
    EXPECT_EQ(manager->GetBestProvider(any, true), nullptr);  // added providers start disabled
    LocationProvider* best = manager->GetBestProvider(any, false);
    ASSERT_NE(best, nullptr);
    // costly gives way to free despite its better accuracy; tied then matches free at 500 and wins
    // with rank2 2 against 3.
    EXPECT_EQ(best->GetName(), L"tied");
    Criteria tight = any;
    tight.limit1 = 100;  // only the costly one is that accurate
    ASSERT_NE(manager->GetBestProvider(tight, false), nullptr);
    EXPECT_EQ(manager->GetBestProvider(tight, false)->GetName(), L"costly");
    tight.capability1 = 1;
    EXPECT_EQ(manager->GetBestProvider(tight, false), nullptr);
    EXPECT_EQ(manager->GetProvider(L"network"), nullptr);
    // A second take returns the same manager and raises its use count, hence the two releases; the
    // second one destroys it.
    EXPECT_EQ(LocationManager::Take(), manager);
    LocationManager::Release(manager);
    LocationManager::Release(manager);
}

TEST(LocationClientTest, AnAlertTellsTheSideItIsOnAtTheNextPass) {
    LocationManager* manager = LocationManager::Take();
    auto* provider = new LocationProvider(Entry(L"network", 100, 1, 0));
    manager->AddProvider(provider);
    provider->SetLocation(At(52.52, 13.405));
    struct AlertListener : LocationListener {
        void OnProximityAlert(int32_t id, int32_t state) override {
            std::lock_guard<std::mutex> guard(lock);
            seen.emplace_back(id, state);
        }
        std::mutex lock;
        std::vector<std::pair<int32_t, int32_t>> seen;
    } listener;
    // A far expiry that still fits: multiplied by 10000 it is about 1.4e18, while the largest
    // int64_t would overflow the 64-bit tick count.
    const int32_t id = manager->AddProximityAlert(52.52, 13.405, 50, INT64_C(0x7FFFFFFFFFFF), &listener);
    // Numbering starts again with each manager; the one of an earlier test is gone after its last
    // release.
    EXPECT_EQ(id, 1);
    // Distance 0 is under 50 + 100, so the alert counts as inside and, having started as outside,
    // reports 0.
    manager->ProximityPass();
    // Waiting after each pass keeps the calls in order, as two threads could run the other way
    // round.
    notifications::WaitIdle();
    // Hundreds of kilometres away: the side changes and the next pass reports 1.
    provider->SetLocation(At(48.1, 11.6));
    manager->ProximityPass();
    notifications::WaitIdle();
    manager->ProximityPass();
    notifications::WaitIdle();
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(listener.seen, (Pairs{{1, 0}, {1, 1}}));
    manager->RemoveProximityAlert(&listener, id);
    LocationManager::Release(manager);
}

}  // namespace
}  // namespace geosrvc

namespace geosrvc {
namespace {

// Creates the key in both cases; a null value then removes the named value, leaving a key without
// it.
void SetValue(const std::wstring& path, const wchar_t* name, const DWORD* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof *value);
    } else {
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
}

// Needs a registry where this program isn't yet in the used list: the first initialisation enters
// it there with 1 and lets it run, and the next one blocks.
TEST(GoogleServiceTest, AProgramIsBlockedOnlyFromItsSecondInitialisation) {
    const std::wstring program = ApplicationName();
    const DWORD one = 1, zero = 0;
    SetValue(L"SOFTWARE\\Qor\\QorGeoservice", L"DontShowAgreement", &one);
    CGoogleService service;
    service.fnInit();
    EXPECT_FALSE(service.blocked());
    DWORD used = 0, size = sizeof used;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\QorGeoservice\\Used list", 0, 0, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, program.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&used), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(used, 1u);

    service.fnDeinit();
    service.fnInit();
    EXPECT_TRUE(service.blocked());
    double lon = 0, lat = 0;
    EXPECT_EQ(service.fnGetLongiLati(&lon, &lat), -1);

    // The kit's permission for the program lifts it; DontShowAgreement 0 never blocks.
    SetValue(L"SOFTWARE\\Google\\cll\\permission list\\" + program, program.c_str(), &one);
    service.fnInit();
    EXPECT_FALSE(service.blocked());
    // Taken back, so that only DontShowAgreement 0 can explain the last result.
    SetValue(L"SOFTWARE\\Google\\cll\\permission list\\" + program, program.c_str(), &zero);
    SetValue(L"SOFTWARE\\Qor\\QorGeoservice", L"DontShowAgreement", &zero);
    service.fnInit();
    EXPECT_FALSE(service.blocked());
    service.fnDeinit();
}

TEST(GoogleServiceTest, SettingsAreReadAtEachInitialisation) {
    CGoogleService service;
    const DWORD two = 2, one = 1, timeout = 2000;
    // The image's key (the assisted-GPS settings give it) goes first.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\QorGeoservice");
    service.fnInit();
    EXPECT_EQ(service.cityNameTimeout(), 0u) << "without the key (made by QGS_Init) nothing is read";
    // The null value makes the key without a timeout in it, so the default of 5000 applies.
    SetValue(L"SOFTWARE\\Qor\\QorGeoservice", L"TimeOut4GetCityName", nullptr);
    service.fnInit();
    EXPECT_EQ(service.cityNameTimeout(), 5000u);
    EXPECT_FALSE(service.ignoreInaccurate());
    // Only 1 switches this on; 2 has to read as off.
    SetValue(L"SOFTWARE\\Qor\\QorGeoservice", L"IgnoreInaccuracyLocName", &two);
    SetValue(L"SOFTWARE\\Qor\\QorGeoservice", L"TimeOut4GetCityName", &timeout);
    service.fnInit();
    EXPECT_FALSE(service.ignoreInaccurate());
    EXPECT_EQ(service.cityNameTimeout(), 2000u);
    SetValue(L"SOFTWARE\\Qor\\QorGeoservice", L"IgnoreInaccuracyLocName", &one);
    service.fnInit();
    EXPECT_TRUE(service.ignoreInaccurate());
    service.fnDeinit();
}

TEST(GoogleServiceTest, TheDataConnectionTest) {
    CGoogleService service;
    const DWORD zero = 0, three = 3;
    // A connection count above 0 is enough by itself; with 0, set next, the cellular value
    // decides.
    SetValue(L"System\\State\\Connections", L"Count", &three);
    EXPECT_TRUE(service.fnIsDataConnectionAvailable());
    SetValue(L"System\\State\\Connections", L"Count", &zero);
    // 10 fails although it contains the bit of 8, so this is not a plain mask test. nullopt stands
    // for a missing value, which SetValue deletes.
    struct Case {
        std::optional<DWORD> cellular;
        bool available;
    } cases[] = {{8, true}, {9, true}, {10, false}, {4, false}, {17, true}, {std::nullopt, false}};
    for (const Case& c : cases) {
        SetValue(L"System\\State\\Phone", L"Cellular System Available", c.cellular ? &*c.cellular : nullptr);
        EXPECT_EQ(service.fnIsDataConnectionAvailable(), c.available) << c.cellular.value_or(999);
    }
}

}  // namespace
}  // namespace geosrvc
