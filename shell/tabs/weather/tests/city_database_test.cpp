// The city database: loading the language's city file (or the English one), the prefix searches,
// the location code fetched from the file once, and files that do not load.
#include <gtest/gtest.h>

#include <string>

#include "base/reg_helper.h"
#include "tabs/weather/city_database.h"

namespace {

// Load falls back to this path when the current language has no file of its own, so the tests
// rewrite it to control what gets loaded.
constexpr wchar_t kEnglishFile[] = L"\\Windows\\QH_0409_WeatherCities.xml";

// An ASSERT in here ends only this helper, not the test that called it. CREATE_ALWAYS empties an
// existing file first, so a shorter text leaves no tail of the former one.
void WriteFile(const wchar_t* path, const std::string& text) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The leading :: is needed, because inside this namespace the plain name finds the helper and
    // hides the Win32 function.
    ASSERT_TRUE(::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr));
    CloseHandle(file);
}

// Cities nested at different depths, a "City" that is no city, one without a name, one without a
// code, a later attribute replacing an earlier one.
const char kCities[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<cities>
  <city name="Stockholm" land="Sweden" loca="EUR|SE|SW015|STOCKHOLM"/>
  <region><city name="Solna" land="sweden" loca="EUR|SE|SW015|SOLNA"/></region>
  <City name="Capital" land="Nowhere" loca="X"/>
  <city land="Norway" loca="EUR|NO|NO001|NAMELESS"/>
  <deep xmlns:alt="urn:alt"><deeper><city name="Oslo" land="Norway" loca="EUR|NO|NO001|OSLO" alt:name="Oslo City"/></deeper></deep>
  <city name="Stavanger" land="Norway"/>
  <city name="Berlin" land="Germany" loca="EUR|DE|GM003|BERLIN"/>
</cities>
)";

// Here i is a position in the current search results, not a record number. The preset text shows
// up when a call returns true without writing to the buffer.
std::wstring Field(CWeaXMLMgr& db, int field, int i) {
    wchar_t buffer[64] = L"untouched";
    if (!db.GetSearchStr(field, i, buffer, 64)) return L"<false>";
    return buffer;
}

class CityDatabaseTest : public ::testing::Test {
protected:
    // Runs also when an ASSERT ended the test early, and again on a database the test has already
    // unloaded.
    void TearDown() override { db.Unload(); }
    CWeaXMLMgr db;
};

TEST_F(CityDatabaseTest, EveryCityElementAtAnyDepthIsARecordInFileOrder) {
    WriteFile(kEnglishFile, kCities);
    ASSERT_TRUE(db.Load());
    EXPECT_TRUE(db.Load());  // already loaded
    // The records are 0 Stockholm, 1 Solna, 2 the nameless one, 3 Oslo, 4 Stavanger and 5 Berlin.
    // "City" is left out because element names are matched with their case.
    ASSERT_EQ(db.GetCityCount(), 6);
    // A null prefix matches every record, so from here on result positions and record numbers are
    // the same. The Field calls below need this search first.
    EXPECT_EQ(db.SearchCityCountry(nullptr), 6);
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldName, 1), L"Solna");
    // alt:name counts as "name" in spite of its prefix, and being the later attribute it wins.
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldName, 3), L"Oslo City");
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldName, 2), L"");  // no name
    EXPECT_EQ(db.GetCityIndex(5), 5);
    EXPECT_EQ(db.GetCityIndex(6), -1);
    const wchar_t* text = L"x";
    // The pointer starts non-null to prove that null is written. A missing attribute is a success
    // with a null text here, while GetSearchStr turns it into an empty one.
    ASSERT_TRUE(db.GetCityAttr(CWeaXMLMgr::FieldName, 2, &text));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(db.GetCityAttr(3, 0, &text));
    // A cut copy, and field 2 copies nothing.
    wchar_t small[5] = L"abcd";
    // The size counts the terminator: five characters hold "Stoc" and the zero, and a cut text
    // still returns true.
    ASSERT_TRUE(db.GetSearchStr(CWeaXMLMgr::FieldName, 0, small, 5));
    EXPECT_STREQ(small, L"Stoc");
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldExtra, 0), L"untouched");
    EXPECT_EQ(Field(db, 3, 0), L"<false>");
    EXPECT_TRUE(db.Unload());
    // Unloading drops the search results as well, so no old position can reach a freed record.
    EXPECT_EQ(db.GetSearchCount(), 0);
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldName, 0), L"<false>");
}

TEST_F(CityDatabaseTest, PrefixSearchesIgnoreCaseAndAccumulateUntilReset) {
    WriteFile(kEnglishFile, kCities);
    ASSERT_TRUE(db.Load());
    // Returns the hits of this search alone, Stockholm and Stavanger, not the length of the
    // accumulated list.
    EXPECT_EQ(db.SearchCity(L"st"), 2);
    EXPECT_EQ(db.SearchCity(L"OSLO"), 1);
    EXPECT_EQ(db.GetSearchCount(), 3);  // both searches' results
    // "NAMELESS" occurs only in the code of record 2, and the name search does not look there.
    EXPECT_EQ(db.SearchCity(L"Nameless"), 0);
    db.ResetSearch();
    EXPECT_EQ(db.GetSearchCount(), 0);
    EXPECT_EQ(db.SearchCountry(L"SWE"), 2);
    // A code prefix gives the first match only.
    EXPECT_EQ(db.SearchCityCountryCode(L"eur|no"), 1);
    // The code search replaced the two Swedish results instead of adding to them: position 0 is
    // now record 2, which has no name.
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldName, 0), L"");
    EXPECT_EQ(db.GetCityIndex(0), 2);
    // No match gives -1 here, where the name search gives 0, and it also empties the list.
    EXPECT_EQ(db.SearchCityCountryCode(L"ASIA"), -1);
    EXPECT_EQ(db.GetSearchCount(), 0);
    // Six records less Stavanger, which has no code to compare.
    EXPECT_EQ(db.SearchCityCountryCode(nullptr), 5);
    // Mode 0 also gives the city without a name; mode 1 one record per country.
    EXPECT_EQ(db.Search(L"Zzz", 0), 1);
    // "Sweden" and "sweden" count as one country, shown in the spelling of its first record.
    EXPECT_EQ(db.Search(nullptr, 1), 3);
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldCountry, 0), L"Sweden");
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldCountry, 1), L"Norway");
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldCountry, 2), L"Germany");
    // With a prefix, mode 1 gives every matching record instead: the nameless one, Oslo and
    // Stavanger.
    EXPECT_EQ(db.Search(L"nor", 1), 3);
    EXPECT_EQ(db.Search(L"x", 7), 0);
    // Within the results: the hint when it matches, else the first match, else 0.
    EXPECT_EQ(db.SearchCityCountry(L"s"), 3);  // Stockholm, Solna (by name), Stavanger
    EXPECT_EQ(db.SearchCityCountry(L"so", 1), 1);
    // The hint, position 0, is Stockholm and does not match, so the first match is returned:
    // Stavanger at position 2 of the results, though its record number is 4.
    EXPECT_EQ(db.SearchCityCountry(L"sta", 0), 2);
    // 0 for no match looks the same as a match at position 0.
    EXPECT_EQ(db.SearchCityCountry(L"q", 2), 0);
}

TEST_F(CityDatabaseTest, AMissingCodeIsReadFromTheFileByRecordNumberAndKept) {
    WriteFile(kEnglishFile, kCities);
    ASSERT_TRUE(db.Load());
    ASSERT_EQ(db.SearchCity(L"Stavanger"), 1);
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldLocationCode, 0), L"<false>");  // no "loca" in the file
    // The file now gives record 4 a code: it is fetched and kept in the record.
    std::string updated = kCities;
    // 30 is the exact length of the text searched for, 16 + 1 + 13 characters. Another count would
    // cut into the closing "/>" or leave part of the old attributes behind.
    updated.replace(updated.find(R"(name="Stavanger" land="Norway")"), 30,
                    R"(name="Stavanger" land="Norway" loca="EUR|NO|NO011|STAVANGER")");
    WriteFile(kEnglishFile, updated);
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldLocationCode, 0), L"EUR|NO|NO011|STAVANGER");
    WriteFile(kEnglishFile, "<cities/>");
    // The file has no city any more, so the code can only come from the record.
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldLocationCode, 0), L"EUR|NO|NO011|STAVANGER");
    // A code the record had from the load is never read again.
    ASSERT_EQ(db.SearchCity(L"Berlin"), 1);
    EXPECT_EQ(Field(db, CWeaXMLMgr::FieldLocationCode, 1), L"EUR|DE|GM003|BERLIN");
    wchar_t fetched[64] = {};
    // The direct call goes to the file even though record 5 already holds a code.
    EXPECT_FALSE(db.GetCityLocationFromFile(5, fetched, 64));
    WriteFile(kEnglishFile, kCities);
    // The fetch has to count as the load does, with the nameless city and without "City".
    // Otherwise record 3 would get another city's code.
    ASSERT_TRUE(db.GetCityLocationFromFile(3, fetched, 64));
    EXPECT_STREQ(fetched, L"EUR|NO|NO001|OSLO");
    EXPECT_FALSE(db.GetCityLocationFromFile(40, fetched, 64));
}

TEST_F(CityDatabaseTest, TheLanguagesFileComesFirstAndEnglishStandsInForAMissingOne) {
    WriteFile(kEnglishFile, kCities);
    CRegHelper mui;
    ASSERT_TRUE(mui.Open(HKEY_CURRENT_USER, L"MUI"));
    // The value becomes the four hex digits in the file name, 0x0407 giving QH_0407. That file
    // does not exist yet, so the English name is returned.
    ASSERT_TRUE(mui.SetDWORD(L"CurLang", 0x0407));
    wchar_t url[300];
    ASSERT_TRUE(db.GetXmlFileName(url, 300));
    EXPECT_STREQ(url, L"file://\\Windows\\QH_0409_WeatherCities.xml");
    ASSERT_TRUE(db.Load());
    EXPECT_EQ(db.GetCityCount(), 6);
    // Load also returns true on a loaded database, so the old records are dropped before the other
    // file is tried.
    db.Unload();
    WriteFile(L"\\Windows\\QH_0407_WeatherCities.xml", R"(<s><city name="München" land="Deutschland"/></s>)");
    ASSERT_TRUE(db.GetXmlFileName(url, 300));
    EXPECT_STREQ(url, L"file://\\Windows\\QH_0407_WeatherCities.xml");
    ASSERT_TRUE(db.Load());
    EXPECT_EQ(db.GetCityCount(), 1);
    EXPECT_FALSE(db.GetXmlFileName(nullptr, 300));
    EXPECT_FALSE(db.GetXmlFileName(url, 0));
}

TEST_F(CityDatabaseTest, FilesThatDoNotLoadLeaveItEmptyAndALaterLoadTriesAgain) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"no file", nullptr},
        {"not XML", "city name=Stockholm"},
        {"cut off", R"(<cities><city name="Stockholm" land="Sweden"/><city name="Sol)"},
        {"unknown entity", R"(<cities><city name="A&nbsp;B"/></cities>)"},
        {"no city", R"(<cities><town name="Stockholm"/></cities>)"},
    };
    // All cases share one database without an Unload between them, so each failure must leave it
    // ready for the next Load.
    for (const Case& c : cases) {
        // Removes the file of the previous case; the case with a null text depends on it.
        DeleteFileW(kEnglishFile);
        if (c.text != nullptr) WriteFile(kEnglishFile, c.text);
        EXPECT_FALSE(db.Load()) << c.name;
        // In the cut-off file Stockholm is complete before the break, yet it is not kept: a load
        // gives all records or none.
        EXPECT_EQ(db.GetCityCount(), 0) << c.name;
        EXPECT_EQ(db.SearchCity(nullptr), 0) << c.name;
        EXPECT_EQ(db.GetCityIndex(0), -1) << c.name;
    }
    WriteFile(kEnglishFile, kCities);
    EXPECT_TRUE(db.Load());
}

TEST(CityDatabase, ComparisonsOrderByNameOrCountryAndRefuseMissingTexts) {
    CWeaXMLMgr::WeatherCity a, b, none;
    a.SetName(L"Berlin");
    a.SetCountry(L"Germany");
    b.SetName(L"Oslo");
    b.SetCountry(L"Norway");
    EXPECT_FALSE(none.SetName(L""));
    EXPECT_EQ(none.name, nullptr);
    // The comparisons have the form qsort calls for an array of pointers: each argument is the
    // address of an element that is itself a pointer.
    CWeaXMLMgr::WeatherCity *pa = &a, *pb = &b, *pn = &none;
    EXPECT_LT(CompareCityAscending(&pa, &pb), 0);
    EXPECT_GT(CompareCityDescending(&pa, &pb), 0);
    EXPECT_LT(CompareCountryAscending(&pa, &pb), 0);
    EXPECT_GT(CompareCountryDescending(&pa, &pb), 0);
    EXPECT_EQ(CompareCityAscending(&pn, &pa), -1);
    // The result is -1 whichever side lacks the name, so it does not tell which one it was.
    EXPECT_EQ(CompareCityAscending(&pa, &pn), -1);
}

}  // namespace
