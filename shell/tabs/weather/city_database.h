// CWeaXMLMgr: the read-only database of the cities the forecast partner has codes for, loaded
// from the language's city file "\Windows\QH_<language>_WeatherCities.xml" (the English file
// when that language has none) in one streaming pass, with prefix searches over names,
// countries and location codes. One instance for the process.
//
// Load and Unload run under the lock; the searches and accessors take none and must not run
// while another thread loads or unloads.
#pragma once

#include <windows.h>

#include "base/list.h"
#include "base/locks.h"

class CWeaXMLMgr {
public:
    // One "city" element of the file.
    class WeatherCity {
    public:
        virtual ~WeatherCity();
        // A new empty record; null when memory runs out.
        static WeatherCity* Create();

        // Free the old text and keep a copy; an empty or null text leaves the field null (false).
        bool SetName(const wchar_t* text);
        bool SetCountry(const wchar_t* text);
        bool SetLocationCode(const wchar_t* text);

        int recordNumber = 0;  // the city's place in the file, from 0
        wchar_t* name = nullptr;
        wchar_t* locationCode = nullptr;
        wchar_t* country = nullptr;
        wchar_t* extra = nullptr;  // never filled by the loader
    };

    // Fields of GetCityAttr and GetSearchStr.
    enum Field { FieldName = 0, FieldCountry = 1, FieldExtra = 2, FieldLocationCode = 4 };

    static CWeaXMLMgr& GetInstance();

    CWeaXMLMgr();
    CWeaXMLMgr(const CWeaXMLMgr&) = delete;
    CWeaXMLMgr& operator=(const CWeaXMLMgr&) = delete;
    virtual ~CWeaXMLMgr();

    // Loads when not loaded; the loaded flag.
    bool Load();
    bool LoadDatabase() { return Load(); }
    // Frees everything when loaded; true.
    bool Unload();
    // When loaded or forced: empties the result lists, deletes every record, not loaded.
    void Clear(bool force);
    // Parses the city file into the records; true when at least one city was read.
    bool LoadXML();
    // "file://" and the city file's path; false only for a null buffer or a size of 0.
    bool GetXmlFileName(wchar_t* buffer, UINT size);

    // Appends the records whose name (country) starts with `text`, any case; every record for a
    // null text; records without one never match. The number appended.
    int SearchCity(const wchar_t* text);
    int SearchCountry(const wchar_t* text);
    // Empties the results and puts the first record whose code starts with `text` into them: 1,
    // or -1 when none matches. A null text puts every record in and answers their number - 1.
    int SearchCityCountryCode(const wchar_t* text);
    // Empties the results and fills them with the records whose name or country starts with `text`.
    int SearchCityCountry(const wchar_t* text);
    // Within the results: `hint` when its name starts with `text`, else the first that does, else 0.
    int SearchCityCountry(const wchar_t* text, int hint);
    // Empties the results. Mode 0: names starting with `text`, and every record without a name;
    // mode 1: countries starting with `text`, or one record per country for a null text.
    int Search(const wchar_t* text, int mode);

    int GetSearchCount() const;
    // The record number of result i; -1 when not loaded or out of range.
    int GetCityIndex(int i) const;
    // The record's own text of result i (not a copy).
    bool GetCityAttr(int field, int i, const wchar_t** out) const;
    // A copy of a field of result i, cut to size - 1 characters. A missing location code is read
    // from the file once and kept in the record.
    bool GetSearchStr(int field, int i, wchar_t* buffer, UINT size);
    // Parses the file again for the "loca" of record `record`.
    bool GetCityLocationFromFile(int record, wchar_t* buffer, UINT size);
    int ResetSearch();

    int GetCityCount() const { return records_.GetCount(); }
    bool IsLoaded() const { return loaded_ != 0; }

private:
    bool Loaded() const { return loaded_ != 0; }
    WeatherCity* Result(int i) const;

    List<WeatherCity*> records_;
    List<WeatherCity*> results_;
    List<WeatherCity*> countryResults_;
    BYTE loaded_ = 0;
    CMclCritSec lock_;
};

// qsort-style comparisons over two WeatherCity* elements: by name (case-sensitive), by name
// reversed, by country, by country reversed; -1 when either text is null.
int CompareCityAscending(const void* a, const void* b);
int CompareCityDescending(const void* a, const void* b);
int CompareCountryAscending(const void* a, const void* b);
int CompareCountryDescending(const void* a, const void* b);
