/*
 * Feeds MIME sources to the decoder and compares the sink calls it makes, written as one line of
 * text, with the expected line. RecordingDecoder overrides the sink methods to build that line,
 * and the Decode helpers feed a whole source and return it. Feeding a whole source also ends it,
 * whereas a source put in byte by byte needs finish afterwards. A decoder takes only one source,
 * so each case uses a fresh one.
 */
#include "data/mime_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records the sink's calls as one line: "headers(type/subtype)", "begin", "data(...)" with
// consecutive bytes joined, "end".
class RecordingDecoder : public MimeDecoder {
public:
    // Called for multipart containers as well as for leaves. The header map is replaced each time,
    // so after a multipart source it holds only the last part's fields.
    void headers_end(MimeEntity* entity) override {
        log += "headers(" + entity->type + "/" + entity->subtype + ")";
        headers = entity->headers;
    }
    void data_begin(MimeEntity*) override { log += "begin"; }
    // How the decoder cuts a body into runs must not show in the log. For a further run the
    // closing parenthesis is taken off, the bytes are added and it is put back: "a" then "b" gives
    // data(a), then data(ab).
    void data(MimeEntity*, const char* bytes, int count) override {
        if (!inData_)
            log += "data(";
        else
            log.pop_back();
        log.append(bytes, size_t(count));
        log += ")";
        inData_ = true;
    }
    void data_end(MimeEntity*) override { End("end"); }

    std::string log;
    std::map<std::string, MimeHeaderField> headers;  // of the last part whose headers ended

private:
    // Clearing the flag makes the next part open a data(...) of its own instead of adding to the
    // previous one.
    void End(const char* what) {
        log += what;
        inData_ = false;
    }
    bool inData_ = false;
};

// For tests that look at the headers afterwards; the caller keeps the decoder.
std::string Decode(const std::string& source, RecordingDecoder& decoder) {
    decoder.feed(source.data(), int(source.size()));
    return decoder.log;
}

std::string Decode(const std::string& source) {
    RecordingDecoder decoder;
    return Decode(source, decoder);
}

TEST(MimeDecoderTest, TransferEncodingsDecodeTheBody) {
    struct Case {
        const char* encoding;
        std::string body;
        std::string decoded;
    };
    // In "TWFuTW" the group TWFu gives Man, and the two characters left make no full group. In
    // "==41" the first equals sign is not followed by two hex digits and stays as it is, then =41
    // becomes A, giving "=A". Under 7bit the same kinds of text pass unchanged.
    const Case cases[] = {
        {"base64", "TWE=", "Ma"},
        {"base64", "TQ==", "M"},
        {"base64", "TW\r\nFu", "Man"},
        {"base64", "TWFuTW", "Man"},  // an incomplete last group is dropped
        {"BASE64", "TQ==", "M"},      // encodings match ignoring case
        {"quoted-printable", "=3D", "="},
        {"quoted-printable", "=3d", "=3d"},  // small letters pass through
        {"quoted-printable", "a=\r\nb", "ab"},
        {"quoted-printable", "a=  \r\nb", "ab"},  // blanks before a soft line break
        {"quoted-printable", "=G5", "=G5"},
        {"quoted-printable", "==41", "=A"},
        {"quoted-printable", "caf=C3=A9", "caf\xC3\xA9"},
        {"Quoted-Printable", "=41", "A"},
        {"7bit", "=41 TQ==", "=41 TQ=="},
    };
    for (const Case& c : cases) {
        std::string source =
            "Content-Type: text/plain\r\nContent-Transfer-Encoding: " + std::string(c.encoding) + "\r\n\r\n" +
            c.body;
        EXPECT_EQ(Decode(source), "headers(text/plain)begindata(" + c.decoded + ")end")
            << c.encoding << " " << c.body;
    }
}

TEST(MimeDecoderTest, HeadersAreFoldedSplitAndStored) {
    RecordingDecoder decoder;
    // Unfolding drops the line break and the blank that starts the next line, so "a" and "b" join
    // to "ab". Blanks before the content type's value are skipped, but the one before the
    // semicolon stays in both value and subtype.
    Decode(
        "Subject: a\r\n b\r\nTo:\r\nContent-Type:  text/plain ; Charset=\"utf-8\"; format=flowed\r\n"
        "X-Empty:\r\n\r\nx",
        decoder);
    EXPECT_EQ(decoder.log, "headers(text/plain )begindata(x)end");
    EXPECT_EQ(decoder.headers["subject"].value, "ab");
    // The count has to come before the lookup below, because operator[] would itself create a
    // missing entry.
    EXPECT_EQ(decoder.headers.count("to"), 1u);
    EXPECT_EQ(decoder.headers["to"].value, "");
    EXPECT_EQ(decoder.headers["x-empty"].value, "");
    const MimeHeaderField& type = decoder.headers["content-type"];
    EXPECT_EQ(type.value, "text/plain ");
    EXPECT_EQ(type.params.at("charset"), "utf-8");  // found ignoring the name's case
    EXPECT_EQ(type.params.at("format"), "flowed");
}

TEST(MimeDecoderTest, OddHeaderBlocks) {
    {
        // A bare CR refuses the rest of its line.
        RecordingDecoder decoder;
        // The "cd" after the bare CR is lost, yet the line's own ending still counts, so the To
        // field is read normally.
        Decode("Subject: ab\rcd\r\nTo: me\r\n\r\nx", decoder);
        EXPECT_EQ(decoder.headers["subject"].value, "ab");
        EXPECT_EQ(decoder.headers["to"].value, "me");
    }
    {
        // A leading empty line becomes part of the first header's name.
        RecordingDecoder decoder;
        // The line break is kept in the key, so this field cannot be found under "subject".
        Decode("\r\nSubject: s\r\n\r\nx", decoder);
        EXPECT_EQ(decoder.headers.count("\r\nsubject"), 1u);
    }
    {
        // A value without "/" is both type and subtype.
        RecordingDecoder decoder;
        EXPECT_EQ(Decode("Content-Type: text\r\n\r\nx", decoder), "headers(text/text)begindata(x)end");
    }
    // A header block without a body byte reports nothing.
    EXPECT_EQ(Decode("Subject: s\r\n\r\n"), "");
    // A line without a colon never ends its name, so a part without headers reads no body.
    EXPECT_EQ(Decode("no headers\r\n\r\nx"), "");
}

TEST(MimeDecoderTest, MultipartSplitsAtTheBoundary) {
    struct Case {
        const char* name;
        std::string source;
        std::string log;
    };
    // The boundary b makes "--b" the delimiter and "--b--" the closing one.
    const std::string head = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    // A container reports its headers but no begin or end. The line break before a delimiter stays
    // in the body, as in "body\r\n", though base64 ignores it. Parts without a content type show
    // as (/), and their X: 1 is there because a part without headers reads no body. The last case
    // finds the delimiter in the middle of a line.
    const Case cases[] = {
        {"one part, epilogue ignored",
         head + "preamble\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n--b--\r\nepilogue",
         "headers(multipart/mixed)headers(text/plain)begindata(body\r\n)end"},
        {"two parts",
         head + "--b\r\nX: 1\r\n\r\none\r\n--b\r\nContent-Transfer-Encoding: base64\r\n\r\nTWFu\r\n--b--",
         "headers(multipart/mixed)headers(/)begindata(one\r\n)endheaders(/)begindata(Man)end"},
        {"three hyphens are no delimiter", head + "--b\r\nX: 1\r\n\r\nx\r\n---b\r\n--b--",
         "headers(multipart/mixed)headers(/)begindata(x\r\n---b\r\n)end"},
        {"unclosed part ends at finish", head + "--b\r\nX: 1\r\n\r\ntail -",
         "headers(multipart/mixed)headers(/)begindata(tail -)end"},
        {"media type ignoring case",
         "Content-Type: Multipart/Mixed; Boundary=b\r\n\r\n--b\r\nX: 1\r\n\r\nx--b--",
         "headers(Multipart/Mixed)headers(/)begindata(x)end"},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.source), c.log) << c.name;
}

TEST(MimeDecoderTest, NestedMultipartReportsEveryLeaf) {
    // Two levels with different boundaries. After the inner closing delimiter the outer one must
    // still be recognised, so that the image follows as a part of the outer container; its TQ==
    // decodes to M.
    std::string source =
        "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\nContent-Type: text/plain\r\n\r\nplain\r\n--inner\r\nContent-Type: "
        "text/html\r\n\r\n<p>\r\n"
        "--inner--\r\n--outer\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\nTQ==\r\n"
        "--outer--\r\n";
    EXPECT_EQ(
        Decode(source),
        "headers(multipart/mixed)headers(multipart/alternative)headers(text/plain)begindata(plain\r\n)end"
        "headers(text/html)begindata(<p>\r\n)endheaders(image/png)begindata(M)end");
}

TEST(MimeDecoderTest, DecoderServesOneSourceAndCanBeDroppedUnfinished) {
    RecordingDecoder decoder;
    decoder.feed("x", 1);
    // The feed above already ended the source, so a further byte is refused with -1.
    EXPECT_EQ(decoder.put('y'), -1);
    auto* unfinished = new RecordingDecoder;
    std::string source = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx";
    // No finish follows, so the decoder is deleted while the multipart is still open.
    for (char c : source) unfinished->put(c);
    // By the time the base destructor runs, RecordingDecoder's log and overrides are gone, so
    // closing the open parts there must not report anything.
    delete unfinished;  // no sink calls from a half-destroyed decoder
}

}  // namespace

namespace {

// A source fed whole goes down the tree in runs; byte by byte it must come out the same.
TEST(MimeDecoderTest, RunsAndSingleBytesDecodeAlike) {
    // Chosen to break off in awkward places: base64 groups with stray characters and a cut-off
    // end, escapes that fail halfway or stop at the last byte, and near misses of the delimiter.
    // The boundary "--" makes the delimiter itself four hyphens, so a long run of hyphens can be
    // matched at several positions.
    const std::string sources[] = {
        "Content-Transfer-Encoding: base64\r\n\r\nTWFu\r\nTW=F\r\n!!TQ==junk\r\nTWE",
        "Content-Transfer-Encoding: quoted-printable\r\n\r\na=41=\r\nb= \r\n=4=41==42=zz=\r\n=",
        "Content-Type: multipart/mixed; boundary=b\r\n\r\npre -- --b\r\nContent-Type: text/plain\r\n\r\nx "
        "--b-"
        "- --\r\n--b\r\nContent-Transfer-Encoding: base64\r\n\r\nTWFu--b--\r\nepilogue --b",
        "Content-Type: multipart/alternative; boundary=\"--\"\r\n\r\n----\r\n\r\n--------\r\n",
    };
    for (const std::string& source : sources) {
        RecordingDecoder whole;
        whole.feed(source.data(), int(source.size()));
        RecordingDecoder single;
        for (char c : source) single.put(c);
        // Unlike feed, put does not end the source. Without this call anything held back until the
        // end would be missing from the single-byte log.
        single.finish();
        // The recorder joins runs, so only the decoded bytes and the order of the calls are
        // compared, not the sizes of the pieces.
        EXPECT_EQ(whole.log, single.log) << source;
    }
}

}  // namespace
