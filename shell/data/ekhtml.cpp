/*
 * A streaming HTML tokenizer that reports text, start tags and end tags through callbacks and
 * skips comments and declarations. Fed bytes collect in one buffer that is scanned when it is full
 * or when the caller flushes; an unfinished construct moves to the front and waits for more. The
 * parser state remembers what kind of construct is waiting, and a scanner reads it again from its
 * "<" each time. Strings and attribute records given to a callback point into that buffer or a
 * recycled pool, so they hold only during the call. The caller must end with a full flush, since
 * destroying the parser delivers nothing.
 */
#include "data/ekhtml.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/trace.h"

namespace {

// Both the first size of the buffer and the amount it grows by.
constexpr size_t kBufferStep = 4096;

// Heap records of the last parser made; printed when it is destroyed.
int gAllocations = 0;
int gFrees = 0;

bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsTagName(unsigned char c) {
    return IsLetter(c) || IsDigit(c) || c == '-' || c == '.';
}
bool IsBlank(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}
bool IsAttrStart(unsigned char c) {
    return IsLetter(c) || c == '_';
}
bool IsAttrName(unsigned char c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.';
}
// The NUL test is needed because strchr also finds the terminator of its string. "/" and "="
// belong to a value, so <a href=x/> yields "x/"; quotes, blanks, "<" and ">" end it.
bool IsUnquoted(unsigned char c) {
    return IsLetter(c) || IsDigit(c) || (c != '\0' && std::strchr("@!#$%&()*+-./:=?]_~", c) != nullptr);
}
bool IsTagEnd(unsigned char c) {
    return c == '>' || c == '<';
}

// Works in place and on ASCII letters only; tag names and registered names both pass through it,
// which makes the lookup independent of case.
void MakeUpper(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
    }
}

// One entry per tag name; a null half means that the parser's default callback is used for that
// side.
struct CallbackPair {
    ekhtml_starttag_cb_t start = nullptr;
    ekhtml_endtag_cb_t end = nullptr;
};

// Where an attribute lies while the tag is read: offsets from its "<".
struct PendingAttr {
    size_t name;
    size_t nameLength;
    size_t value = 0;
    size_t valueLength = 0;
    int isBoolean = 1;
};

// Kept in the parser between flushes. kLtText marks a "<" that opens no construct and is passed on
// as text.
enum State { kUndecided, kText, kLtText, kStartTag, kEndTag, kSpecial, kComment };

}  // namespace

struct ekhtml_parser {
    // Bytes [0, held) of the buffer are waiting to be scanned and size is its capacity. The keys
    // of the callback table are in upper case.
    ekhtml_data_cb_t dataCallback = nullptr;
    std::unordered_map<std::string, CallbackPair> callbacks;
    void* cbdata = nullptr;
    ekhtml_starttag_cb_t defaultStart = nullptr;
    ekhtml_endtag_cb_t defaultEnd = nullptr;
    char* buffer = nullptr;
    size_t size = 0;
    size_t held = 0;
    int state = kUndecided;
    std::vector<ekhtml_attr*> freeAttrs;  // recycled attribute records
    int heapAttrs = 0;
};

namespace {

// One construct starting at `at`; answers how far it reaches, or 0 when more bytes are needed.
class ConstructScanner {
public:
    // The pointer leads into the parser's buffer, so a scanner must not be used after the buffer
    // has grown or its content has moved.
    ConstructScanner(ekhtml_parser* parser, size_t at)
        : p_(parser), b_(parser->buffer + at), n_(parser->held - at) {}

    // Nothing is changed and no callback runs until the end of the tag has been found, so a tag
    // that arrives in pieces can be scanned again and is still reported once. In <a href="x"> the
    // name ends at 2, the attribute starts at 3 with length 4, the value is at 9 with length 1,
    // and the answer is 12.
    size_t StartTag() {
        size_t i = 1;
        while (i < n_ && IsTagName(U(i))) ++i;
        // A name that touches the end of the data may go on in the next bytes.
        if (i >= n_) return 0;
        size_t nameEnd = i;
        std::vector<PendingAttr> attrs;
        PendingAttr attr{};
        enum Step { Between, Name, AfterName, Value, Quoted, Unquoted, Rest, Done } step = Between;
        unsigned char quote = 0;
        while (step != Done) {
            if (i >= n_) return 0;
            unsigned char c = U(i);
            switch (step) {
                case Between:
                    if (IsBlank(c)) {
                        ++i;
                    } else if (IsAttrStart(c)) {
                        attr = PendingAttr{i, 0};
                        ++i;
                        step = Name;
                    } else {
                        // Anything that cannot start an attribute, such as the "/" of <br/>, ends
                        // the reading of attributes; the rest of the tag is skipped.
                        step = Rest;
                    }
                    break;
                case Name:
                    if (IsAttrName(c)) {
                        ++i;
                        break;
                    }
                    attr.nameLength = i - attr.name;
                    if (c == '=') {
                        ++i;
                        step = Value;
                    } else if (IsBlank(c)) {
                        step = AfterName;
                    } else {
                        attrs.push_back(attr);
                        step = Rest;
                    }
                    break;
                // Blanks may stand before "=". If something else follows, the attribute had no
                // value and is stored as boolean; in <a b c> this stores b and then reads c.
                case AfterName:
                    if (IsBlank(c)) {
                        ++i;
                    } else if (c == '=') {
                        ++i;
                        step = Value;
                    } else {
                        attrs.push_back(attr);
                        step = IsAttrStart(c) ? Between : Rest;
                    }
                    break;
                case Value:
                    if (IsBlank(c)) {
                        ++i;
                        break;
                    }
                    // The "=" decides this, so <a b=> gives an empty value and not a boolean
                    // attribute.
                    attr.isBoolean = 0;
                    if (c == '"' || c == '\'') {
                        quote = c;
                        attr.value = ++i;
                        step = Quoted;
                    } else if (IsUnquoted(c)) {
                        attr.value = i;
                        step = Unquoted;
                    } else {
                        attr.value = i;
                        attrs.push_back(attr);
                        step = Rest;
                    }
                    break;
                case Quoted:
                    if (c == quote) {
                        attr.valueLength = i - attr.value;
                        attrs.push_back(attr);
                        ++i;
                        step = Between;
                    } else if (IsTagEnd(c)) {
                        // A ">" or "<" before the closing quote ends the tag there.
                        attr.valueLength = i - attr.value;
                        attrs.push_back(attr);
                        step = Done;
                    } else {
                        ++i;
                    }
                    break;
                case Unquoted:
                    if (IsUnquoted(c)) {
                        ++i;
                        break;
                    }
                    attr.valueLength = i - attr.value;
                    attrs.push_back(attr);
                    step = IsTagEnd(c) ? Done : Between;
                    break;
                case Rest:
                    if (IsTagEnd(c)) {
                        step = Done;
                    } else {
                        ++i;
                    }
                    break;
                case Done:
                    break;
            }
        }
        // Changes the buffer itself, which is fine now that the tag is complete and will not be
        // scanned again.
        MakeUpper(b_ + 1, nameEnd - 1);
        ekhtml_string name{b_ + 1, nameEnd - 1};
        // A callback registered for the name goes before the default. An entry that only has an
        // end callback still leaves the default in place here.
        ekhtml_starttag_cb_t callback = p_->defaultStart;
        auto found = p_->callbacks.find(std::string(name.str, name.len));
        if (found != p_->callbacks.end() && found->second.start != nullptr) callback = found->second.start;
        if (callback != nullptr) {
            // Newest first.
            ekhtml_attr* list = nullptr;
            std::vector<ekhtml_attr*> used;
            for (const PendingAttr& a : attrs) {
                ekhtml_attr* record = TakeAttr();
                record->name = {b_ + a.name, a.nameLength};
                record->val = {a.isBoolean ? nullptr : b_ + a.value, a.isBoolean ? 0 : a.valueLength};
                record->isBoolean = a.isBoolean;
                record->next = list;
                list = record;
                used.push_back(record);
            }
            callback(p_->cbdata, &name, list);
            // The records go back to the pool as soon as the callback returns, and the next tag
            // overwrites them.
            for (ekhtml_attr* record : used) p_->freeAttrs.push_back(record);
        }
        // A closing ">" belongs to the tag, but a "<" is left to open the next construct.
        return U(i) == '>' ? i + 1 : i;
    }

    // Answers 0 for more bytes, SIZE_MAX when the "</" is text.
    size_t EndTag() {
        // The caller makes sure of three bytes, so index 2 can be read. "</>" is reported with an
        // empty name, while "</" before anything else that is not a letter is text.
        if (!IsLetter(U(2))) {
            if (!IsTagEnd(U(2))) return SIZE_MAX;
            ekhtml_string empty{b_ + 2, 0};
            CallEnd(&empty);
            return U(2) == '>' ? 3 : 2;
        }
        size_t last = 2;
        size_t i = 2;
        for (; i < n_ && !IsTagEnd(U(i)); ++i) {
            // Remembers the last character that is not blank, so blanks before the end are cut: in
            // "</td >" last is 3, which gives the length 2 and the name "TD".
            if (!IsBlank(U(i))) last = i;
        }
        if (i >= n_) return 0;
        MakeUpper(b_ + 2, last - 1);
        ekhtml_string name{b_ + 2, last - 1};
        CallEnd(&name);
        return U(i) == '>' ? i + 1 : i;
    }

    // Skips a declaration such as <!DOCTYPE html> without a callback. A "<" ends it too and is
    // left for the next construct.
    size_t Special() {
        for (size_t i = 2; i < n_; ++i) {
            if (U(i) == '>') return i + 1;
            if (U(i) == '<') return i;
        }
        return 0;
    }

    // Ends at the first "--" that blanks and then ">" follow.
    size_t Comment() {
        // Starts behind the opening "<!--", so its dashes cannot also close the comment; "<!---->"
        // ends with reach 7.
        for (size_t i = 4; i + 1 < n_; ++i) {
            if (U(i) != '-' || U(i + 1) != '-') continue;
            size_t k = i + 2;
            while (k < n_ && IsBlank(U(k))) ++k;
            // The blanks reach the end of the data, so it is still open whether a ">" follows.
            if (k >= n_) return 0;
            if (U(k) == '>') return k + 1;
        }
        return 0;
    }

private:
    unsigned char U(size_t i) const { return static_cast<unsigned char>(b_[i]); }

    ekhtml_attr* TakeAttr() {
        // A reused record still has its old values; the caller must set every field.
        if (!p_->freeAttrs.empty()) {
            ekhtml_attr* record = p_->freeAttrs.back();
            p_->freeAttrs.pop_back();
            return record;
        }
        ++gAllocations;
        ++p_->heapAttrs;
        return new ekhtml_attr{};
    }

    void CallEnd(ekhtml_string* name) {
        ekhtml_endtag_cb_t callback = p_->defaultEnd;
        auto found = p_->callbacks.find(std::string(name->str, name->len));
        if (found != p_->callbacks.end() && found->second.end != nullptr) callback = found->second.end;
        if (callback != nullptr) callback(p_->cbdata, name);
    }

    ekhtml_parser* p_;
    char* b_;
    size_t n_;
};

// Start and end callbacks of a name share one entry, and the second registration fills the other
// half. The flag says which half is meant, because the callback may be null, which brings the
// default back.
void RegisterCallback(ekhtml_parser* parser, const char* name, ekhtml_starttag_cb_t start,
                      ekhtml_endtag_cb_t end, bool isStart) {
    std::string key(name);
    MakeUpper(key.data(), key.size());
    auto found = parser->callbacks.find(key);
    if (found != parser->callbacks.end()) {
        ++gAllocations;  // the name copy, released at once
        ++gFrees;
        if (isStart)
            found->second.start = start;
        else
            found->second.end = end;
        return;
    }
    gAllocations += 3;  // name copy, key record, callback pair
    CallbackPair pair;
    if (isStart)
        pair.start = start;
    else
        pair.end = end;
    parser->callbacks.emplace(std::move(key), pair);
}

bool GrowBuffer(ekhtml_parser* parser) {
    size_t wanted = parser->size + kBufferStep;
    // If realloc fails, the old buffer stays valid and remains the parser's, so nothing held is
    // lost.
    char* grown = static_cast<char*>(std::realloc(parser->buffer, wanted));
    if (grown == nullptr) {
        std::fprintf(stderr, "BAD! Can't allocate %d bytes in ekhtml_buffer_grow\n", int(wanted));
        std::fflush(stderr);
        return false;
    }
    parser->buffer = grown;
    parser->size = wanted;
    return true;
}

}  // namespace

ekhtml_parser* ekhtml_parser_new(void* cbdata) {
    gAllocations = 0;
    gFrees = 0;
    auto* parser = new ekhtml_parser;
    parser->cbdata = cbdata;
    gAllocations += 3;  // the record, the table and its bucket array
    parser->buffer = static_cast<char*>(std::malloc(kBufferStep));
    // A parser is returned even without a buffer; feeding it then does nothing.
    if (parser->buffer == nullptr) {
        std::fprintf(stderr, "BAD! Can't allocate %d bytes in ekhtml_buffer_grow\n", int(kBufferStep));
        std::fflush(stderr);
    } else {
        parser->size = kBufferStep;
        ++gAllocations;
    }
    return parser;
}

// Returns the parser it was given, not a new one.
ekhtml_parser* ekhtml_parser_datacb_set(ekhtml_parser* parser, ekhtml_data_cb_t callback) {
    parser->dataCallback = callback;
    return parser;
}

void ekhtml_parser_cbdata_set(ekhtml_parser* parser, void* cbdata) {
    parser->cbdata = cbdata;
}

// A null name sets the callback for tags without one of their own. Other names are stored in upper
// case, so "br" also serves <BR>.
void ekhtml_parser_startcb_add(ekhtml_parser* parser, const char* name, ekhtml_starttag_cb_t callback) {
    if (name == nullptr)
        parser->defaultStart = callback;
    else
        RegisterCallback(parser, name, callback, nullptr, true);
}

void ekhtml_parser_endcb_add(ekhtml_parser* parser, const char* name, ekhtml_endtag_cb_t callback) {
    if (name == nullptr)
        parser->defaultEnd = callback;
    else
        RegisterCallback(parser, name, nullptr, callback, false);
}

// Scans only when the buffer is full. Of 5000 bytes fed to an empty parser, 4096 are copied and
// scanned, and the last 904 wait behind any unfinished construct until a later feed or flush.
void ekhtml_parser_feed(ekhtml_parser* parser, ekhtml_string* bytes) {
    size_t done = 0;
    while (done < bytes->len) {
        if (parser->buffer == nullptr) return;  // never write into a missing buffer
        size_t room = parser->size - parser->held;
        size_t take = bytes->len - done < room ? bytes->len - done : room;
        std::memcpy(parser->buffer + parser->held, bytes->str + done, take);
        parser->held += take;
        done += take;
        // A flush that consumed something has made room; otherwise the buffer must grow, or the
        // next round could copy nothing.
        if (parser->held == parser->size && !ekhtml_parser_flush(parser, 0)) {
            // One construct fills the whole buffer.
            if (!GrowBuffer(parser)) return;
        }
    }
}

// Scans as many whole constructs as are held and answers whether any bytes were consumed by them.
// With flushall the remainder is delivered as text, which does not count in the answer.
int ekhtml_parser_flush(ekhtml_parser* parser, int flushall) {
    size_t pos = 0;
    char* b = parser->buffer;
    size_t end = parser->held;
    while (pos < end) {
        if (parser->state == kUndecided) {
            if (b[pos] != '<') {
                parser->state = kText;
            } else if (pos + 1 >= end || (b[pos + 1] == '!' && pos + 3 >= end)) {
                break;
            } else {
                unsigned char next = static_cast<unsigned char>(b[pos + 1]);
                if (IsLetter(next))
                    parser->state = kStartTag;
                else if (next == '/')
                    parser->state = kEndTag;
                else if (next == '!')
                    parser->state = (b[pos + 2] == '-' && b[pos + 3] == '-') ? kComment : kSpecial;
                else
                    parser->state = kLtText;
            }
        }
        if (parser->state == kText || parser->state == kLtText) {
            // For a "<" that is text the search starts one byte later; otherwise it would find the
            // same "<" and never advance. "a < b" is reported as "a " and "< b".
            size_t from = parser->state == kLtText ? pos + 1 : pos;
            const void* lt = std::memchr(b + from, '<', end - from);
            size_t stop = lt != nullptr ? size_t(static_cast<const char*>(lt) - b) : end;
            ekhtml_string text{b + pos, stop - pos};
            // Text runs to the next "<" or to the end of the held bytes, so one passage may reach
            // the callback in several pieces.
            if (parser->dataCallback != nullptr) parser->dataCallback(parser->cbdata, &text);
            pos = stop;
            parser->state = kUndecided;
            continue;
        }
        // An end tag is judged by its third byte, so no construct is scanned with fewer.
        if (end - pos < 3) break;
        ConstructScanner scanner(parser, pos);
        size_t reach = 0;
        switch (parser->state) {
            case kStartTag:
                reach = scanner.StartTag();
                break;
            case kEndTag:
                reach = scanner.EndTag();
                break;
            case kSpecial:
                reach = scanner.Special();
                break;
            case kComment:
                reach = scanner.Comment();
                break;
        }
        if (reach == SIZE_MAX) {
            // The position stays, so the next round reports the same "</" as text.
            parser->state = kLtText;
            continue;
        }
        // The state is kept, so the next flush goes straight back to the same scan.
        if (reach == 0) break;
        pos += reach;
        parser->state = kUndecided;
    }
    int consumed = pos > 0 ? 1 : 0;
    // An unfinished construct such as "<b" comes out as raw text. The callback also runs with
    // length 0 when nothing is left, so it must accept that.
    if (flushall) {
        ekhtml_string rest{b + pos, end - pos};
        if (parser->dataCallback != nullptr) parser->dataCallback(parser->cbdata, &rest);
        pos = end;
        parser->state = kUndecided;
    }
    if (pos > 0) {
        // The ranges may overlap, hence memmove. It overwrites the bytes that earlier callbacks
        // were pointed to.
        std::memmove(b, b + pos, end - pos);
        parser->held = end - pos;
    }
    return consumed;
}

void ekhtml_parser_destroy(ekhtml_parser* parser) {
    if (parser == nullptr) return;
    // Mirrors the counts made on creation and registration. With two registered names and no
    // attributes both totals are 10: 4 for the parser and its buffer, and 3 for each name.
    gFrees += 3 * int(parser->callbacks.size()) + 2;  // every entry, the bucket array, the table
    parser->callbacks.clear();
    wchar_t line[96];
    swprintf(line, 96, L"ekhtml_parser_starttag_cleanup+(%x,%x,%x)\n", unsigned(parser->freeAttrs.size()), 0u,
             0u);
    DebugTrace(L"%ls", line);
    int freed = int(parser->freeAttrs.size());
    // Every attribute record is back in the pool once its callback has returned, so this frees
    // them all.
    for (ekhtml_attr* record : parser->freeAttrs) delete record;
    gFrees += freed;
    swprintf(line, 96, L"ekhtml_parser_starttag_cleanup-(%d,%d,%d)\n", freed, 0, 0);
    DebugTrace(L"%ls", line);
    if (parser->buffer != nullptr) {
        std::free(parser->buffer);
        ++gFrees;
    }
    delete parser;
    ++gFrees;
    swprintf(line, 96, L"ekhtml_parser_destroy(%d,%d) \n", gAllocations, gFrees);
    DebugTrace(L"%ls", line);
}
