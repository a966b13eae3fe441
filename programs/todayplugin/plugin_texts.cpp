/*
 * Holds the status texts of the Today item in a fixed table, one row per interface language, and
 * picks the text that fits a state. A CPluginLocalization settles on a row once, in its
 * constructor, and keeps the row number together with the identifier it was asked for.
 * TextForState then turns a state into a text index and reads that index from the chosen row
 * through GetText. The table is constant and the object has no setters, so another language needs
 * a new object.
 */
#include "plugin_texts.h"

namespace today {

namespace {
// Row order matters in two ways: FindPrimary takes the first row of a language, and Row() exposes
// the position, which the tests compare with fixed numbers such as 10 for French and 26 for
// Portugal. A row inserted in the middle shifts the later ones.
struct TextRow {
    const wchar_t* name;
    const wchar_t* tag;
    // The full identifier, primary language and sublanguage together. 1036 is 0x040C: primary
    // language 0x0C in the low ten bits, sublanguage 1 above them.
    LANGID language;
    // The position is the meaning: TextForState asks for 0, 1, 2 or 3 by number, so a row with its
    // texts in another order would show the wrong message without any error.
    const wchar_t* texts[4];
};

// Catalan and Spanish (Traditional) wait in English, and Finnish carries the tag "fi-fl": the rows
// are kept as the item has always shipped them.
constexpr TextRow kRows[] = {
    {L"English (United States)",
     L"en-us",
     1033,
     {L"Tap here to launch Lumetra™", L"Launching Lumetra™...",
      L"Unable to start Lumetra™, tap here to try again.", L"Please wait..."}},
    {L"Arabic (Saudi Arabia)",
     L"ar-sa",
     1025,
     {L"اضغط هنا لتشغيل Lumetra™", L"جاري تشغيل Lumetra™...", L"تعذر بدء Lumetra™، اضغط هنا لتكرار المحاولة.",
      L"رجاء الانتظار....."}},
    {L"Catalan",
     L"ca-es",
     1027,
     {L"Prem aquí per iniciar Lumetra™", L"Iniciant Lumetra™...",
      L"No s'ha pogut iniciar Lumetra™. Premeu a prémer aquí per a tornar-ho a provar.", L"Please wait..."}},
    {L"Chinese (Taiwan)",
     L"zh-tw",
     1028,
     {L"點選此處啟動 Lumetra™", L"正在啟動 Lumetra™...", L"無法啟動 Lumetra™。請點選此處再試一次。",
      L"請稍候..."}},
    {L"Czech",
     L"cs-cz",
     1029,
     {L"Klepnutím zde spustíte Lumetra™", L"Spouští se Lumetra™...",
      L"Nelze spustit Lumetra™, klepněte zde, pro nový pokus.", L"Počkejte prosím..."}},
    {L"Danish",
     L"da-dk",
     1030,
     {L"Tryk her for at starte Lumetra™", L"Starter Lumetra™...",
      L"Kan ikke starte Lumetra™, tryk her for at forsøge igen.", L"Vent et øjeblik..."}},
    {L"German (Germany)",
     L"de-de",
     1031,
     {L"Tippen Sie hier, um Lumetra™ zu starten", L"Lumetra™ wird gestartet...",
      L"Lumetra™ kann nicht gestartet werden; tippen Sie hier, um es erneut zu versuchen.",
      L"Bitte warten..."}},
    {L"Greek",
     L"el-gr",
     1032,
     {L"Πιέστε εδώ για να εκτελέσετε το Lumetra™", L"Εκτέλεση του Lumetra™...",
      L"Αδύνατη η έναρξη του Lumetra™, πιέστε εδώ για να προσπαθήσετε ξανά.", L"Παρακαλούμε περιμένετε..."}},
    {L"Spanish (Traditional)",
     L"es-es_tradnl",
     1034,
     {L"Puntee aquí para iniciar Lumetra™", L"Iniciando Lumetra™...",
      L"No se puede iniciar Lumetra™; puntee aquí para intentarlo de nuevo.", L"Please wait..."}},
    {L"Finnish",
     L"fi-fl",
     1035,
     {L"Käynnistä Lumetra™ tästä napauttamalla", L"Käynnistetään Lumetra™...",
      L"Lumetra™:tä ei voitu käynnistää. Napauta tätä yrittääksesi uudelleen.", L"Odota hetki..."}},
    {L"French (France)",
     L"fr-fr",
     1036,
     {L"Appuyez ici pour lancer Lumetra™", L"Lancement de Lumetra™...",
      L"Impossible de démarrer Lumetra™, appuyez ici pour recommencer.", L"Veuillez patienter..."}},
    {L"Hungarian",
     L"hu-hu",
     1038,
     {L"A Lumetra™ indításához koppintson ide", L"A Lumetra™ indítása...",
      L"A Lumetra™ nem indítható, az ismételt próbálkozáshoz koppintson ide.", L"Várjon türelemmel..."}},
    {L"Italian (Italy)",
     L"it-it",
     1040,
     {L"Toccare qui per eseguire Lumetra™", L"Avvio Lumetra™ in corso...",
      L"Impossibile avviare Lumetra™, toccare qui per riprovare.", L"Attendere..."}},
    {L"Japanese",
     L"ja-jp",
     1041,
     {L"ここをタップして Lumetra™ を起動", L"Lumetra™ を起動しています...",
      L"Lumetra™ を起動できません。ここをタップしてもう一度お試しください。", L"お待ちください..."}},
    {L"Korean",
     L"ko-kr",
     1042,
     {L"Lumetra™를 시작하려면 여기를 누르십시오", L"Lumetra™ 시작 중...",
      L"Lumetra™를 시작할 수 없습니다. 다시 시도하려면 여기를 누르십시오.", L"잠시 기다려 주십시오..."}},
    {L"Dutch (Netherlands)",
     L"nl-nl",
     1043,
     {L"Tik hier om Lumetra™ te openen", L"Lumetra™ wordt gestart...",
      L"Kan Lumetra™ niet starten, tik hier om nogmaals te proberen.", L"Een ogenblik geduld..."}},
    {L"Norwegian (bokmal)",
     L"nb-no",
     1044,
     {L"Bank her for å starte Lumetra™", L"Starter Lumetra™...",
      L"Kan ikke starte Lumetra™. Bank her for å prøve på nytt.", L"Vent litt..."}},
    {L"Polish",
     L"pl-pl",
     1045,
     {L"Wskazanie uruchamia Lumetra™", L"Trwa uruchamianie Lumetra™...",
      L"Nie można uruchomić Lumetra™, stuknij tutaj, aby spróbować ponownie.", L"Czekaj..."}},
    {L"Portuguese (Brazil)",
     L"pt-br",
     1046,
     {L"Toque aqui para iniciar o Lumetra™", L"Iniciando o Lumetra™...",
      L"Não é possível iniciar o Lumetra™, toque aqui para tentar novamente.", L"Aguarde..."}},
    {L"Romanian",
     L"ro-ro",
     1048,
     {L"Apăsaţi aici pentru a porni Lumetra™", L"Se porneşte Lumetra™...",
      L"Imposibil de pornit Lumetra™, apăsaţi aici pentru a încerca din nou.", L"Aşteptaţi..."}},
    {L"Russian",
     L"ru-ru",
     1049,
     {L"Нажмите здесь, чтобы запустить Lumetra™", L"Запуск Lumetra™...",
      L"Не удается запустить Lumetra™, нажмите здесь, чтобы повторить попытку.", L"Подождите..."}},
    {L"Slovak",
     L"sk-sk",
     1051,
     {L"Klepnutím sem spustite Lumetra™", L"Spúšťa sa Lumetra™...",
      L"Lumetra™ nemožno spustiť, klepnutím sem to skúste znova.", L"Čakajte, prosím..."}},
    {L"Swedish",
     L"sv-se",
     1053,
     {L"Tryck här om du vill starta Lumetra™", L"Startar Lumetra™...",
      L"Det går inte att starta Lumetra™. Tryck här om du vill försöka igen.", L"Vänta..."}},
    {L"Turkish",
     L"tr-tr",
     1055,
     {L"Lumetra™'yi başlatmak için burayı tıklatın", L"Lumetra™ başlatılıyor...",
      L"Lumetra™ başlatılamıyor, tekrar denemek için burayı tıklatın.", L"Lütfen bekleyin..."}},
    {L"Chinese (PRC)",
     L"zh-cn",
     2052,
     {L"轻击此处启动 Lumetra™", L"正在启动 Lumetra™...", L"无法启动 Lumetra™，轻击此处重试。", L"请稍候..."}},
    {L"English (British)",
     L"en-gb",
     2057,
     {L"Tap here to launch Lumetra™", L"Launching Lumetra™...",
      L"Unable to start Lumetra™, tap here to try again.", L"Please wait..."}},
    {L"Portuguese (Portugal)",
     L"pt-pt",
     2070,
     {L"Toque aqui para abrir o Lumetra™", L"A abrir o Lumetra™...",
      L"Não foi possível iniciar o Lumetra™, toque aqui para tentar novamente.", L"Aguarde..."}},
    {L"Spanish (Modern)",
     L"es-es",
     3082,
     {L"Puntee aquí para iniciar Lumetra™", L"Iniciando Lumetra™...",
      L"No se puede iniciar Lumetra™; puntee aquí para intentarlo de nuevo.", L"Por favor, espere..."}},
};
// Taken from the array itself, so an added row is searched without a count to update.
constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

// Compares the whole identifier and returns the row number, or -1 so that the constructor can go
// on to its next choice. Row 0 is a valid hit, which is why callers test for less than 0.
int FindExact(LANGID language) {
    for (int row = 0; row < kRowCount; ++row) {
        if (kRows[row].language == language) return row;
    }
    return -1;
}

// Compares only the primary language, so the first row of a language serves its unlisted variants.
// Spanish (Mexico), 0x080A, has primary 0x0A and stops at row 8, Spanish (Traditional), before it
// could reach Spanish (Modern) in row 27. The argument must already be reduced with PRIMARYLANGID;
// a full identifier such as 0x080A would match no row.
int FindPrimary(LANGID primary) {
    for (int row = 0; row < kRowCount; ++row) {
        if (PRIMARYLANGID(kRows[row].language) == primary) return row;
    }
    return -1;
}
}  // namespace

// Tries the most specific match first. With 0x0816 the exact search gives row 26, Portugal; a
// primary search alone would stop at Brazil in row 18.
CPluginLocalization::CPluginLocalization(LANGID language) : language_(language), row_(0) {
    int row = FindExact(language);
    // 0x0C0C, French (Canada), has no row of its own; its primary language 0x0C matches 1036 and
    // gives row 10.
    if (row < 0) row = FindPrimary(PRIMARYLANGID(language));
    // A language without any row, such as 0x0439, ends in English, row 0.
    if (row < 0) row = FindExact(1033);
    // GetText indexes the table with row_ unchecked, so -1 must not be stored here. Row 0 also
    // covers a table that has lost its 1033 row.
    row_ = row < 0 ? 0 : row;
}

// Returns a pointer into the constant table: the caller must not free it, and it is valid only as
// long as this module stays loaded.
const wchar_t* CPluginLocalization::GetText(int index) const {
    // The bounds are those of texts[4]. A negative index gives null as well, so a caller must be
    // ready for null.
    if (index < 0 || index > 3) return nullptr;
    return kRows[row_].texts[index];
}

// Takes a plain integer rather than the enum, so a number outside the known states can arrive and
// has to be handled.
const wchar_t* TextForState(const CPluginLocalization& texts, int32_t state) {
    switch (state) {
        // The test is on the language asked for, not on the row found. Chinese (Singapore),
        // 0x1004, is served by the Taiwan row through its primary language, yet gets null here
        // because 0x1004 is not 2052.
        case kWaiting:
            // Only the Chinese (PRC) item asks to wait; the others stay empty over the watermark.
            return texts.Language() == 2052 ? texts.GetText(3) : nullptr;
        case kStartSkipped:
        case kShellEnded:
            return texts.GetText(0);
        // A found shell window does not change the text: the launching message stays up from the
        // creation of the process on.
        case kLaunching:
        case kRunning:
            return texts.GetText(1);
        case kStartFailed:
            return texts.GetText(2);
        // Values such as 6 or -1 give null, the same answer as a state without a text.
        default:
            return nullptr;
    }
}

}  // namespace today
