/*
 * Decodes a MIME message pushed in as bytes and reports its headers and decoded contents to a
 * sink, keeping no decoded body. Each entity has a part parser that runs a header parser up to the
 * blank line, reports headers_end and then hands the body to a decoder chosen from the headers. A
 * multipart body makes a further part parser for each of its parts, so nesting follows from
 * recursion. Bytes go down through put, or through putRun for whole stretches, and decoded data
 * goes straight from the innermost decoder to the sink. A caller of put must end with finish to
 * get the last data_end; feed does that itself.
 */
#include "data/mime_decoder.h"

#include "data/no_op.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Trims the space character only, so a tab stays. Text of nothing but spaces becomes empty, and
// past that check both searches find a character.
void TrimSpaces(std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// Without the separator everything is "before" and "after" is empty.
void SplitAt(const std::string& text, char separator, std::string& before, std::string& after) {
    // The first separator counts: "boundary=a=b" split at "=" gives "boundary" and "a=b".
    size_t at = text.find(separator);
    if (at == std::string::npos) {
        before = text;
        after.clear();
    } else {
        // before is written while text is still needed for after, so the two must not be the same
        // string.
        before = text.substr(0, at);
        after = text.substr(at + 1);
    }
}

// State machine for one header block. A field is stored only once the first byte of the next line
// is seen, because a line that begins with a blank continues the value.
class MimeHeaderParser : public MimeParser {
public:
    using MimeParser::MimeParser;

    // Answers 0 to go on, 1 when the blank line has ended the block and -1 for a byte it refuses;
    // a refusal leaves the state as it was.
    int put(char c) override {
        switch (state_) {
            case State::LineStart:
                if (c == ':') return -1;
                if (IsBlank(c)) return 0;
                StartName(c);
                return 0;
            case State::Name:
                if (IsBlank(c)) return 0;
                if (c == ':') {
                    // value_ still holds the previous field's text, which would otherwise run into
                    // this one.
                    value_.clear();
                    state_ = State::AfterColon;
                } else {
                    name_ += LowerAscii(c);
                }
                return 0;
            case State::AfterColon:
                if (IsBlank(c)) return 0;
                if (c == '\r') {
                    state_ = State::AfterCr;
                } else if (c == '\n') {
                    state_ = State::AfterLf;
                } else {
                    value_ += c;
                    state_ = State::Value;
                }
                return 0;
            case State::Value:
                if (c == '\r') {
                    state_ = State::AfterCr;
                } else if (c == '\n') {
                    state_ = State::AfterLf;
                } else {
                    value_ += c;
                }
                return 0;
            case State::AfterCr:
                if (c != '\n') return -1;
                state_ = State::AfterLf;
                return 0;
            case State::AfterLf:
                // Just this one blank is dropped. "a;", a line end, two spaces and "b" give "a;
                // b".
                if (IsBlank(c)) {
                    // A folded line joins the value without a separator.
                    state_ = State::Value;
                    return 0;
                }
                // Both the CR and the LF of the blank line come through here, so the last field is
                // stored twice with the same content.
                StorePending();
                if (c == '\r') return 0;
                if (c == '\n') {
                    SplitMediaType();
                    return 1;
                }
                StartName(c);
                return 0;
        }
        return 0;
    }

    // A field still pending when the input stops is not stored.
    void finish() override { NoOp(); }

private:
    enum class State { LineStart, Name, AfterColon, Value, AfterCr, AfterLf };

    void StartName(char c) {
        name_.assign(1, LowerAscii(c));
        state_ = State::Name;
    }

    // A repeated header replaces the earlier one, since the lower-cased name is the key. name_ and
    // value_ are left as they are; StartName and the next colon reset them.
    void StorePending() {
        if (name_.empty()) return;
        MimeHeaderField field;
        field.name = name_;
        field.value = value_;
        if (name_ == "content-type") ParseContentType(field);
        entity_->headers[name_] = std::move(field);
    }

    // Works on the value after ParseContentType has cut the parameters off: "text/html; charset=x"
    // gives "text" and "html". Without a slash both get the whole value, and without the header
    // neither is touched.
    void SplitMediaType() {
        auto found = entity_->headers.find("content-type");
        if (found == entity_->headers.end()) return;
        const std::string& value = found->second.value;
        size_t slash = value.find('/');
        if (slash == std::string::npos) {
            entity_->type = value;
            entity_->subtype = value;
        } else {
            entity_->type = value.substr(0, slash);
            entity_->subtype = value.substr(slash + 1);
        }
    }

    State state_ = State::LineStart;
    std::string name_;
    std::string value_;
};

// Parser of one entity. child_ is owned and is first the header parser, then the body decoder; it
// is null after finish, or when no decoder could be made.
class MimePartParser : public MimeParser {
public:
    MimePartParser(MimeDecoder* sink, MimeEntity* entity)
        : MimeParser(sink, entity), child_(new MimeHeaderParser(sink, entity)) {}
    ~MimePartParser() override { delete child_; }

    int put(char c) override {
        // The switch waits for the first body byte, so an entity that ends at its blank line gets
        // neither headers_end nor data calls. headers_end comes before the decoder is made because
        // the decoder's constructor may already report data_begin.
        if (state_ == State::HeadersComplete) {
            child_->finish();
            delete child_;
            // Cleared before the calls below: if making the decoder throws, the destructor must
            // not delete the header parser again.
            child_ = nullptr;
            state_ = State::Body;
            sink_->headers_end(entity_);
            child_ = MimeDecoder::createBodyDecoder(sink_, entity_);
        }
        if (child_ == nullptr) return -1;
        int answer = child_->put(c);
        // The header parser's 1 is used up here; callers of a part parser see 0 or -1.
        if (answer == 1 && state_ == State::Headers) state_ = State::HeadersComplete;
        return answer < 0 ? -1 : 0;
    }

    // Header lines go one character at a time; the body goes on as runs.
    void putRun(const char* bytes, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            // Checked for each byte, because it is put that moves to Body, on the first body byte.
            // From the next byte on, the rest goes down as one run.
            if (state_ == State::Body) {
                if (child_ != nullptr) child_->putRun(bytes + i, count - i);
                return;
            }
            put(bytes[i]);
        }
    }

    void finish() override {
        if (child_ == nullptr) return;
        child_->finish();
        delete child_;
        child_ = nullptr;
    }

private:
    enum class State { Headers, HeadersComplete, Body };
    State state_ = State::Headers;
    MimeParser* child_;
};

// Splits a multipart body into its parts. The multipart itself causes no data calls, and bytes
// before the first delimiter are dropped. part_ and partEntity_ belong to the current part and are
// replaced together.
class MimeMultipartParser : public MimeParser {
public:
    MimeMultipartParser(MimeDecoder* sink, MimeEntity* entity) : MimeParser(sink, entity) {
        // Boundary "xyz" gives "--xyz". Even with an empty boundary the two hyphens remain, so
        // delimiter_[0] and delimiter_[position_] are valid characters.
        delimiter_ = "--" + entity->headers["content-type"].params["boundary"];
    }
    // Only a finished tree reports; tearing down an unfinished one says nothing to the sink.
    ~MimeMultipartParser() override {
        delete part_;
        delete partEntity_;
    }

    int put(char c) override {
        switch (state_) {
            case State::Preamble:
                Match(c);
                return 0;
            // After the delimiter, a line end leads to a new part and "--" to Closed.
            case State::DelimiterSeen:
                if (c == '\n') {
                    state_ = State::NewPart;
                } else if (c == '\r' || c == '-') {
                    state_ = State::AfterDelimiter;
                } else {
                    return -1;
                }
                return 0;
            case State::AfterDelimiter:
                if (c == '\n') {
                    state_ = State::NewPart;
                } else if (c == '-') {
                    state_ = State::Closed;
                } else {
                    return -1;
                }
                return 0;
            // The previous part is closed and the next one made only when a byte follows the
            // delimiter line, so a delimiter line at the very end opens no part.
            case State::NewPart: {
                ClosePart();
                partEntity_ = new MimeEntity;
                partEntity_->parent = entity_;
                part_ = MimeDecoder::createPartParser(sink_, partEntity_);
                state_ = State::InPart;
                held_.clear();
                return part_ != nullptr ? part_->put(c) : -1;
            }
            case State::InPart:
                // A byte that fits the delimiter is held back, since it is not yet known whether
                // it is content.
                if (c == delimiter_[position_]) {
                    held_ += c;
                    Advance();
                    return 0;
                }
                // The match failed, so the held bytes were content and must reach the part before
                // c does. With delimiter "--xyz" and text "--xq", the part gets "--x" and then
                // "q".
                HandHeld();
                if (c == delimiter_[0]) {
                    held_ += c;
                    Advance();
                } else {
                    position_ = 0;
                    if (part_ != nullptr) part_->put(c);
                }
                return 0;
            // Further bytes are refused, but the last part stays open until finish closes it.
            case State::Closed:
                return -1;
        }
        return 0;
    }

    // Between possible delimiters the bytes are only matched (preamble) or the part's (in a part).
    void putRun(const char* bytes, size_t count) override {
        size_t i = 0;
        while (i < count) {
            // position_ 0 means that nothing is held, so the bytes before the next possible
            // delimiter start can skip the matching. In "ab-c" the run "ab" goes to the part at
            // once and "-" goes through put.
            if ((state_ == State::InPart || state_ == State::Preamble) && position_ == 0) {
                const void* next = std::memchr(bytes + i, delimiter_[0], count - i);
                size_t plain = next ? size_t(static_cast<const char*>(next) - (bytes + i)) : count - i;
                if (state_ == State::InPart && plain > 0 && part_ != nullptr) part_->putRun(bytes + i, plain);
                i += plain;
                if (i == count) return;
            }
            put(bytes[i++]);
        }
    }

    void finish() override {
        // A delimiter begun but not completed at the end is content, and has to be handed over
        // while the part is still open.
        if (position_ > 0) HandHeld();
        ClosePart();
    }

private:
    enum class State { Preamble, DelimiterSeen, AfterDelimiter, NewPart, InPart, Closed };

    // Preamble bytes are only matched, never kept.
    void Match(char c) {
        if (c == delimiter_[position_]) {
            Advance();
        } else {
            position_ = 0;
            if (c == delimiter_[0]) Advance();
        }
    }

    // Keeps position_ below the delimiter's length. On a full match the held bytes are thrown
    // away, so the delimiter never reaches the part.
    void Advance() {
        if (++position_ < delimiter_.size()) return;
        state_ = State::DelimiterSeen;
        position_ = 0;
        held_.clear();
    }

    // In the preamble there is no part, and this just resets the match.
    void HandHeld() {
        if (part_ != nullptr) {
            for (char h : held_) part_->put(h);
        }
        held_.clear();
        position_ = 0;
    }

    // The part's finish may still report data_end with the entity, so the entity is freed last. A
    // sink must not keep the pointer beyond that.
    void ClosePart() {
        if (part_ != nullptr) {
            part_->finish();
            delete part_;
            part_ = nullptr;
        }
        delete partEntity_;
        partEntity_ = nullptr;
    }

    State state_ = State::Preamble;
    MimeParser* part_ = nullptr;
    MimeEntity* partEntity_ = nullptr;
    std::string delimiter_;
    std::string held_;
    size_t position_ = 0;
};

// Passes the body on unchanged. As in the other two decoders, the constructor reports data_begin
// and finish reports data_end; destroying the decoder without finish reports no end.
class IdentityDecoder : public MimeParser {
public:
    IdentityDecoder(MimeDecoder* sink, MimeEntity* entity) : MimeParser(sink, entity) {
        sink_->data_begin(entity_);
    }
    int put(char c) override {
        sink_->data(entity_, &c, 1);
        return 0;
    }
    void putRun(const char* bytes, size_t count) override {
        if (count > 0) sink_->data(entity_, bytes, int(count));
    }
    void finish() override { sink_->data_end(entity_); }
};

// What a decoder makes of a run before it goes to the sink in one call.
class RunOutput {
public:
    void Add(char c) {
        if (used_ == bytes_.size()) bytes_.resize(bytes_.size() * 2 + 16);
        bytes_[used_++] = c;
    }
    // May move the buffer, which makes a pointer taken from Cursor invalid.
    void Add(const char* b, size_t n) {
        if (used_ + n > bytes_.size()) bytes_.resize(used_ + n + bytes_.size());
        std::memcpy(&bytes_[used_], b, n);
        used_ += n;
    }
    // Sends nothing when nothing was written. Only used_ is reset, so the room is kept for the
    // next run.
    void Flush(MimeDecoder* sink, MimeEntity* entity) {
        if (used_ > 0) sink->data(entity, bytes_.data(), int(used_));
        used_ = 0;
    }
    // Room for n more bytes, so that a run's output is written without growing.
    void Reserve(size_t n) {
        if (bytes_.size() < used_ + n) bytes_.resize(used_ + n);
    }
    // Writing in place after a Reserve: where the next byte goes, and how far it went.
    char* Cursor() { return &bytes_[0] + used_; }
    void Commit(const char* end) { used_ = size_t(end - &bytes_[0]); }

private:
    // The string's size is the room available and used_ is how much of it is filled; bytes past
    // used_ have no meaning.
    std::string bytes_;
    size_t used_ = 0;
};

// The value of each base64 character, -1 for any other byte.
struct Base64Index {
    // Explicitly signed, because the -1 must stay negative also where plain char is unsigned.
    signed char value[256];
    constexpr Base64Index() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = static_cast<signed char>(i);
            value['a' + i] = static_cast<signed char>(i + 26);
        }
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<signed char>(i + 52);
        value[int{'+'}] = 62;
        value[int{'/'}] = 63;
    }
    // The index must be 0 to 255, so callers convert the byte to unsigned char first; a negative
    // char would read outside the table.
    constexpr int operator[](int i) const { return value[i]; }
};
constexpr Base64Index kIndex{};

// The value of each capital hexadecimal digit, -1 for any other byte.
struct HexIndex {
    signed char value[256];
    constexpr HexIndex() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) value['A' + i] = static_cast<signed char>(10 + i);
    }
    constexpr int operator[](int i) const { return value[i]; }
};
constexpr HexIndex kHexValue{};

// Four characters of six bits make three bytes. An unfinished group is kept in accumulator_,
// count_ and padding_, so a group may be spread over several calls.
class Base64Decoder : public MimeParser {
public:
    Base64Decoder(MimeDecoder* sink, MimeEntity* entity) : MimeParser(sink, entity) {
        sink_->data_begin(entity_);
    }

    int put(char c) override {
        Step(c);
        out_.Flush(sink_, entity_);
        return 0;
    }

    void putRun(const char* bytes, size_t count) override {
        // Enough also when up to three characters are left from the last call: 3 kept and 10 new
        // ones make three groups, 9 bytes, and 10 / 4 * 3 + 3 is 9.
        out_.Reserve(count / 4 * 3 + 3);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        size_t i = 0;
        while (i < count) {
            // Whole groups of four alphabet characters decode at once.
            if (count_ == 0) {
                // Allowed only between groups, since it bypasses the accumulator. "TWFu" has the
                // values 19, 22, 5 and 46, which join to 0x4D616E, "Man".
                while (i + 4 <= count) {
                    int v0 = kIndex[b[i]], v1 = kIndex[b[i + 1]], v2 = kIndex[b[i + 2]],
                        v3 = kIndex[b[i + 3]];
                    // One negative value makes the combined value negative. Padding, line ends and
                    // junk therefore go to Step, one character at a time, until a group boundary
                    // is reached again.
                    if ((v0 | v1 | v2 | v3) < 0) break;
                    UINT32 group = UINT32(v0) << 18 | UINT32(v1) << 12 | UINT32(v2) << 6 | UINT32(v3);
                    char three[3] = {char(group >> 16), char(group >> 8), char(group)};
                    out_.Add(three, 3);
                    i += 4;
                }
                if (i == count) break;
            }
            Step(bytes[i++]);
        }
        out_.Flush(sink_, entity_);
    }

    // An incomplete last group is dropped.
    void finish() override { sink_->data_end(entity_); }

private:
    using UINT32 = unsigned int;

    // Any other character (line ends, blanks, junk) is ignored.
    void Step(char c) {
        // Padding counts as a character of the group and adds six zero bits; padding_ remembers
        // how many of the 24 bits are not data.
        if (c == '=') {
            accumulator_ <<= 6;
            padding_ += 6;
        } else {
            int index = kIndex[static_cast<unsigned char>(c)];
            if (index < 0) return;
            accumulator_ = (accumulator_ << 6) | UINT32(index);
        }
        if (++count_ == 4) {
            // Writes only bytes made wholly of data bits. "TWE=" gives 0x4D6100 with padding_ 6,
            // so offsets 0 and 8 pass the limit of 10 and "Ma" comes out; with two "=" the limit
            // is 4 and one byte comes out.
            for (int offset = 0; offset <= 16 - padding_; offset += 8) {
                out_.Add(char((accumulator_ >> 16) & 0xFF));
                accumulator_ <<= 8;
            }
            accumulator_ = 0;
            count_ = 0;
            padding_ = 0;
        }
    }

    RunOutput out_;
    UINT32 accumulator_ = 0;
    int count_ = 0;
    int padding_ = 0;
};

// Undoes "=XX" escapes and soft line breaks. putRun handles the usual cases in place; Step handles
// the rest and carries an unfinished escape from one call to the next.
class QuotedPrintableDecoder : public MimeParser {
public:
    QuotedPrintableDecoder(MimeDecoder* sink, MimeEntity* entity) : MimeParser(sink, entity) {
        sink_->data_begin(entity_);
    }

    int put(char c) override {
        Step(c);
        out_.Flush(sink_, entity_);
        return 0;
    }

    void putRun(const char* bytes, size_t count) override {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        // Outside Step each input byte gives at most one output byte, so the loop can write
        // through o without checking for room.
        out_.Reserve(count + 8);
        char* o = out_.Cursor();
        size_t i = 0;
        while (i < count) {
            if (!escape_) {
                char c = bytes[i];
                if (c != '=') {
                    *o++ = c;
                    ++i;
                    continue;
                }
                // The common escapes whole: "=XX" and the soft line break "=" CR LF.
                if (i + 2 < count) {
                    // Only an escape that lies wholly inside this run is decoded here; one cut off
                    // by its end goes to Step, which holds it for the next call.
                    int high = kHexValue[b[i + 1]], low = kHexValue[b[i + 2]];
                    if ((high | low) >= 0) {
                        *o++ = char(high * 16 + low);
                        i += 3;
                        continue;
                    }
                    if (b[i + 1] == '\r' && b[i + 2] == '\n') {
                        i += 3;
                        continue;
                    }
                }
            }
            // Step writes through out_ and may move its buffer. What o wrote must be committed
            // first, and the room and the pointer taken anew afterwards.
            out_.Commit(o);
            Step(bytes[i++]);
            out_.Reserve(count - i + 8);
            o = out_.Cursor();
        }
        out_.Commit(o);
        out_.Flush(sink_, entity_);
    }

    // Held characters left at the end are dropped.
    void finish() override { sink_->data_end(entity_); }

private:
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Takes one character. The loop runs again when held text turns out not to be an escape: that
    // text is sent as it stands and c is looked at afresh as ordinary text.
    void Step(char c) {
        for (;;) {
            if (!escape_) {
                if (c == '=') {
                    held_.assign(1, c);
                    escape_ = true;
                } else {
                    out_.Add(c);
                }
                return;
            }
            // Whatever was held is literal after all: "==41" gives "=" and then "A".
            if (c == '=') {
                SendHeld(held_.size());
                continue;  // the "=" begins a new escape
            }
            held_ += c;
            // Capital digits only: "=3D" becomes "=", while "=3d" comes out unchanged, "=3"
            // through SendHeld and "d" on the next round.
            if (held_.size() == 3 && Hex(held_[1]) >= 0 && Hex(held_[2]) >= 0) {
                out_.Add(char(Hex(held_[1]) * 16 + Hex(held_[2])));
                held_.clear();
                escape_ = false;
                return;
            }
            if (held_.size() < 3) return;
            if (held_.compare(held_.size() - 2, 2, "\r\n") == 0) {
                // A soft line break.
                held_.clear();
                escape_ = false;
                return;
            }
            // Blanks may stand between the "=" and the line end, so the decision waits: "=", a
            // space, CR and LF still make a soft line break.
            if (IsBlank(c) || c == '\r' || c == '\n') return;
            // All but c is sent; c goes round again.
            SendHeld(held_.size() - 1);
        }
    }

    void SendHeld(size_t count) {
        if (count > 0) out_.Add(held_.data(), count);
        held_.clear();
        escape_ = false;
    }

    RunOutput out_;
    // True exactly while held_ has text, which then begins with "=".
    bool escape_ = false;
    std::string held_;
};

}  // namespace

// Names that differ only in case count as the same key.
bool MimeNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Cuts the value down to the media type and puts the rest into params, where a repeated name keeps
// its last value. "text/html; charset="utf-8"" leaves "text/html" and sets charset to utf-8.
void ParseContentType(MimeHeaderField& field) {
    TrimSpaces(field.name);
    TrimSpaces(field.value);
    std::string rest;
    // The copy is needed because field.value is also the output: SplitAt would shorten it before
    // reading the part after the semicolon.
    SplitAt(std::string(field.value), ';', field.value, rest);
    while (!rest.empty()) {
        std::string item;
        std::string next;
        SplitAt(rest, ';', item, next);
        rest = std::move(next);
        std::string name;
        std::string value;
        SplitAt(item, '=', name, value);
        TrimSpaces(name);
        TrimSpaces(value);
        // Quotes are taken off after the spaces, so spaces inside the quotes stay. A value of
        // nothing but quotes becomes empty.
        size_t first = value.find_first_not_of('"');
        if (first == std::string::npos) {
            value.clear();
        } else {
            value.erase(value.find_last_not_of('"') + 1);
            value.erase(0, first);
        }
        field.params[name] = value;
    }
}

MimeDecoder::MimeDecoder() : entity_(new MimeEntity) {}

// Deletes the parsers without finish, so nothing more is reported. They go before the entity they
// point to.
MimeDecoder::~MimeDecoder() {
    delete top_;
    delete entity_;
}

// Makes the top parser on the first byte. Answers -1 once finished, when memory runs out or when a
// parser refuses the byte.
int MimeDecoder::put(char c) {
    if (finished_) return -1;
    try {
        if (top_ == nullptr) top_ = createPartParser(this, entity_);
        return top_ != nullptr ? top_->put(c) : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void MimeDecoder::finish() {
    if (finished_) return;
    // Set before the parsers finish, so that a sink calling put or finish from its callbacks is
    // turned away.
    finished_ = true;
    if (top_ != nullptr) {
        top_->finish();
        delete top_;
        top_ = nullptr;
    }
    delete entity_;
    entity_ = nullptr;
}

// Takes the whole message in one call and leaves the decoder finished, also for null or empty
// input, so a second call decodes nothing. The answer is 1 in every case and does not tell whether
// decoding went well.
int MimeDecoder::feed(const char* bytes, int count) {
    if (!finished_ && bytes != nullptr && count > 0) {
        try {
            if (top_ == nullptr) top_ = createPartParser(this, entity_);
            if (top_ != nullptr) top_->putRun(bytes, size_t(count));
        } catch (const std::bad_alloc&) {
        }
    }
    // Runs also after memory ran out, so that a decoder already begun still reports its data_end.
    finish();
    return 1;
}

// Gives null when there is no memory for the part parser itself, but its header parser is made
// with a throwing new, so callers must be ready for both.
MimeParser* MimeDecoder::createPartParser(MimeDecoder* sink, MimeEntity* entity) {
    return new (std::nothrow) MimePartParser(sink, entity);
}

// The type is looked at before the encoding, so a multipart is split into parts whatever encoding
// it names. A missing or unknown encoding passes the body through unchanged.
MimeParser* MimeDecoder::createBodyDecoder(MimeDecoder* sink, MimeEntity* entity) {
    const std::string& encoding = entity->headers["content-transfer-encoding"].value;
    if (EqualsIgnoreCase(entity->type, "multipart"))
        return new (std::nothrow) MimeMultipartParser(sink, entity);
    if (EqualsIgnoreCase(encoding, "base64")) return new (std::nothrow) Base64Decoder(sink, entity);
    if (EqualsIgnoreCase(encoding, "quoted-printable"))
        return new (std::nothrow) QuotedPrintableDecoder(sink, entity);
    return new (std::nothrow) IdentityDecoder(sink, entity);
}
