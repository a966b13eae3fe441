// Streaming decoder of a message's Internet source: header parser, part parser, multipart
// splitter and three transfer decoders form a tree that grows as the bytes arrive, and report
// what they find to the decoder's four sink operations. Runs on the calling thread.
#pragma once

#include <map>
#include <string>
#include <vector>

// Parameter names keep their case but are found ignoring it.
struct MimeNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct MimeHeaderField {
    std::string name;   // lower-cased
    std::string value;  // for "content-type" only the media type before the first ";"
    std::map<std::string, std::string, MimeNameLess> params;  // "content-type" only
};

struct MimeEntity {
    std::string type;     // before the first "/" of the media type; empty without "content-type"
    std::string subtype;  // after that "/"
    std::map<std::string, MimeHeaderField> headers;  // by lower-cased name; a later one replaces
    MimeEntity* parent = nullptr;                    // the enclosing multipart, none at the top
};

class MimeDecoder;

// Every parser and decoder of the tree. put answers 0 (taken), -1 (refused, the byte is lost)
// or, from the header parser only, 1 (end of the header block).
class MimeParser {
public:
    MimeParser(MimeDecoder* sink, MimeEntity* entity) : sink_(sink), entity_(entity) {}
    virtual ~MimeParser() = default;
    virtual int put(char c) = 0;
    // Bytes of a run, each taken as put would take it; the sink may see them in fewer calls.
    virtual void putRun(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) put(bytes[i]);
    }
    virtual void finish() = 0;

protected:
    MimeDecoder* sink_;
    MimeEntity* entity_;
};

class MimeDecoder {
public:
    MimeDecoder();
    virtual ~MimeDecoder();
    MimeDecoder(const MimeDecoder&) = delete;
    MimeDecoder& operator=(const MimeDecoder&) = delete;

    virtual void headers_end(MimeEntity* entity) = 0;
    virtual void data_begin(MimeEntity* entity) = 0;
    virtual void data(MimeEntity* entity, const char* bytes, int count) = 0;
    virtual void data_end(MimeEntity* entity) = 0;

    int put(char c);
    // Tears the whole tree down; the decoder serves one source only.
    void finish();
    int feed(const char* bytes, int count);

    static MimeParser* createPartParser(MimeDecoder* sink, MimeEntity* entity);
    static MimeParser* createBodyDecoder(MimeDecoder* sink, MimeEntity* entity);

private:
    MimeParser* top_ = nullptr;
    MimeEntity* entity_;
    bool finished_ = false;
};

// Splits a stored "content-type" field into media type and parameters.
void ParseContentType(MimeHeaderField& field);
