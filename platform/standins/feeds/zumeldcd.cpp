// Zumeldcddll.dll's stand-in: the operator ticker's entries from \Windows\Zumeldcddll.feed (see
// feed_file.h). Ordinal 4 records "detail<TAB>N" (the entry's number) in
// <root>/standins/Zumeldcddll.log.
#include <cstdint>
#include <cstring>

#include "feed_file.h"

namespace {

// The caller's memory layout: the three texts take 1792 bytes, a multiple of 4, so the number
// follows without padding, and 4 + 256 more make 2052.
struct Record {
    char picturePath[510];
    char title[255];
    char line[1027];
    uint32_t highlight;
    uint8_t detail[256];
};
static_assert(sizeof(Record) == 2052);

constexpr wchar_t kFile[] = L"\\Windows\\Zumeldcddll.feed";
size_t g_next = 0;

}  // namespace

extern "C" {

int ZumeldcdNextEntry(Record* record) {
    feed_standin::Feed feed = feed_standin::Read(kFile);
    if (record == nullptr || feed.entries.empty()) return 0;
    // The counter keeps growing and is reduced by the present number of entries, so a file edited
    // between calls cannot lead past its end.
    size_t index = g_next++ % feed.entries.size();
    const feed_standin::Entry& entry = feed.entries[index];
    feed_standin::Fill(record->picturePath, sizeof record->picturePath, entry.picture);
    feed_standin::Fill(record->title, sizeof record->title, entry.title);
    feed_standin::Fill(record->line, sizeof record->line, entry.line);
    record->highlight = entry.flag;
    // The entry's number as text, counted from 1: the third entry holds "3" and zeros.
    // ZumeldcdOpenDetail gets this field back and logs it.
    feed_standin::Fill(reinterpret_cast<char*>(record->detail), sizeof record->detail,
                       std::to_string(index + 1));
    return 1;
}

int ZumeldcdSpeed() {
    int speed = feed_standin::Read(kFile).speed;
    // A file without a speed line reads as -1 and gives the default of 66; a given 0 is kept.
    return speed < 0 ? 66 : speed;
}

int ZumeldcdCount() {
    return int(feed_standin::Read(kFile).entries.size());
}

void ZumeldcdOpenDetail(uint8_t* detail) {
    if (detail == nullptr) return;
    // Reads at most the field's 256 bytes, since a full one has no terminator.
    standin::Record("Zumeldcddll", "detail\t" + std::string(reinterpret_cast<char*>(detail),
                                                            strnlen(reinterpret_cast<char*>(detail), 256)));
}

}  // extern "C"
