// One place of a reverse-geocoding answer.
#pragma once

#include <string>
#include <vector>

struct CllAddressEntry;

namespace geosrvc {

class Address {
public:
    explicit Address(std::wstring locale = L"") : locale_(std::move(locale)) {}
    virtual ~Address() = default;
    Address(const Address&) = default;
    Address& operator=(const Address&) = default;

    // From a kit entry: every text read within its field, the empty lines left out.
    static Address FromEntry(const CllAddressEntry& entry);

    void SetLatitude(double value) {
        latitude_ = value;
        hasLatitude_ = true;
    }
    void SetLongitude(double value) {
        longitude_ = value;
        hasLongitude_ = true;
    }
    bool HasLatitude() const { return hasLatitude_; }
    bool HasLongitude() const { return hasLongitude_; }
    double Latitude() const { return latitude_; }
    double Longitude() const { return longitude_; }

    void AddLine(std::wstring line) { lines_.push_back(std::move(line)); }
    int MaxLineIndex() const { return int(lines_.size()) - 1; }
    std::wstring Line(int index) const {
        return index >= 0 && size_t(index) < lines_.size() ? lines_[size_t(index)] : std::wstring();
    }
    // Lines 0 to the highest, ", " between them, up to the first empty one.
    std::wstring JoinedLines() const;

    std::wstring AdminArea() const { return adminArea; }
    std::wstring CountryCode() const { return countryCode; }
    std::wstring CountryName() const { return countryName; }
    std::wstring Locality() const { return locality; }
    const std::wstring& Locale() const { return locale_; }

    std::wstring adminArea, countryCode, countryName, text4, locality;
    std::wstring text7, text8, text9, text10, text11;

private:
    bool hasLatitude_ = false;
    double latitude_ = 0;
    bool hasLongitude_ = false;
    double longitude_ = 0;
    std::vector<std::wstring> lines_;
    std::wstring locale_;
};

// Empty, or only blanks, tabs, line feeds and carriage returns.
bool IsBlank(const std::wstring& text);

}  // namespace geosrvc
