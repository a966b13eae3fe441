// VantorRssInterface.dll's stand-in: the news entries from \Windows\VantorRssInterface.feed (see
// feed_file.h); an entry's identifier is its number. OnDetailClick records "detail<TAB>ID" in
// <root>/standins/VantorRssInterface.log.
#include <cstdint>

#include "feed_file.h"

namespace {

// The caller's memory layout, with 16-bit text units whatever wchar_t is here: 2040 bytes of text,
// two 4-byte numbers and 16 bytes make 2064, without padding.
struct Record {
    uint16_t title[255];
    uint16_t line[510];
    uint16_t picturePath[255];
    uint32_t id;
    uint32_t read;
    uint8_t reserved[16];
};
static_assert(sizeof(Record) == 2064);

constexpr wchar_t kFile[] = L"\\Windows\\VantorRssInterface.feed";
size_t g_next = 0;

}  // namespace

extern "C" {

int GetNextEntry(Record* record) {
    feed_standin::Feed feed = feed_standin::Read(kFile);
    if (record == nullptr || feed.entries.empty()) return 0;
    // The counter outlives the calls while the file may change between them, so it is reduced by
    // the present count: with three entries the fourth call serves the first again.
    size_t index = g_next++ % feed.entries.size();
    const feed_standin::Entry& entry = feed.entries[index];
    feed_standin::FillUtf16(record->title, 255, entry.title);
    feed_standin::FillUtf16(record->line, 510, entry.line);
    feed_standin::FillUtf16(record->picturePath, 255, entry.picture);
    record->id = uint32_t(index + 1);
    record->read = entry.flag;
    return 1;
}

int OnDetailClick(uint32_t id) {
    size_t count = feed_standin::Read(kFile).entries.size();
    // Identifiers start at 1, so 0 is refused like one past the end.
    if (id == 0 || id > count) return 0;
    standin::Record("VantorRssInterface", "detail\t" + std::to_string(id));
    return 1;
}

}  // extern "C"
