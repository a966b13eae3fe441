// Transfer decoding of message bodies: MimeDecoder::feed over a 1.4 MB base64 body (76 columns,
// CRLF) and 1 MiB of quoted-printable text (a fifth of it escapes), against GMime's decode steps
// on the same body bytes. Both give the same bytes before they are timed.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "data/mime_decoder.h"

namespace {

// Collects what the decoder hands its sink.
class Collector : public MimeDecoder {
public:
    // Only body bytes are compared, so the other events are ignored.
    void headers_end(MimeEntity*) override {}
    void data_begin(MimeEntity*) override {}
    // Appends, because a body may arrive in more than one piece; the pieces must stay in the order
    // of the calls.
    void data(MimeEntity*, const char* bytes, int count) override { out.append(bytes, size_t(count)); }
    void data_end(MimeEntity*) override {}
    std::string out;
};

// The length includes the line breaks. For 1,400,000 bytes that is 17,948 full lines of 78 bytes
// and a last line of 56 characters: 1,364,104 base64 characters, a multiple of four, so the body
// needs no "=" padding.
std::string Base64Body(size_t bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A fixed seed gives the same body on every run, so results can be compared between runs.
    std::mt19937 random(7);
    std::string body;
    size_t column = 0;
    while (body.size() < bytes) {
        body += kAlphabet[random() % 64];
        if (++column == 76) {
            body += "\r\n";
            column = 0;
        }
    }
    return body;
}

std::string QuotedBody(size_t bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::mt19937 random(11);
    std::string body;
    size_t column = 0;
    while (body.size() < bytes) {
        if (random() % 5 == 0) {
            // Escaped bytes lie in 0x80 to 0xFF, so an escape never stands for a letter that could
            // have been written plainly.
            unsigned byte = 0x80 + random() % 0x80;
            body += '=';
            body += kHex[byte >> 4];
            body += kHex[byte & 15];
            column += 3;
        } else {
            body += char('a' + random() % 26);
            ++column;
        }
        // The column is at most 71 before an addition and 74 after an escape, so with the soft
        // break's "=" a line has at most 75 characters. The decoder must remove these breaks, as
        // they are not part of the content.
        if (column >= 72) {
            body += "=\r\n";
            column = 0;
        }
    }
    return body;
}

// Wraps a body in the smallest header block that names its transfer encoding; the empty line ends
// the headers.
std::string Source(const char* encoding, const std::string& body) {
    return std::string("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: ") + encoding +
           "\r\n\r\n" + body;
}

// Feeds the whole message in one call and then finishes it; the output is taken only after that.
std::string Ours(const std::string& source) {
    Collector decoder;
    decoder.feed(source.data(), int(source.size()));
    decoder.finish();
    // Without the move the member would be copied, which would add to the measured time.
    return std::move(decoder.out);
}

std::string Gmime(const std::string& body, bool base64) {
    // Decoding never lengthens either encoding, so the size of the body is enough room; the string
    // is cut to the real count afterwards.
    std::string out(body.size(), '\0');
    // Both must start at zero: the step functions use them to carry an unfinished group from one
    // call to the next.
    int state = 0;
    guint32 save = 0;
    auto* in = reinterpret_cast<const unsigned char*>(body.data());
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    size_t n = base64 ? g_mime_encoding_base64_decode_step(in, body.size(), to, &state, &save)
                      : g_mime_encoding_quoted_decode_step(in, body.size(), to, &state, &save);
    out.resize(n);
    return out;
}

struct Case {
    std::string body;
    std::string source;
};

// The first call builds both cases, whichever is asked for, and each is compared once before its
// first use. This happens ahead of the timed loops.
const Case& Fixture(bool base64) {
    static const Case b64 = [] {
        Case c{Base64Body(1400 * 1000), {}};
        c.source = Source("base64", c.body);
        return c;
    }();
    static const Case qp = [] {
        Case c{QuotedBody(1 << 20), {}};
        c.source = Source("quoted-printable", c.body);
        return c;
    }();
    const Case& c = base64 ? b64 : qp;
    static bool checked[2] = {};
    if (!checked[base64]) {
        if (Ours(c.source) != Gmime(c.body, base64)) {
            std::fprintf(stderr, "the decoders differ (%s)\n", base64 ? "base64" : "quoted-printable");
            std::abort();
        }
        checked[base64] = true;
    }
    return c;
}

void BM_MimeDecoderBase64(benchmark::State& state) {
    const Case& c = Fixture(true);
    for (auto _ : state) benchmark::DoNotOptimize(Ours(c.source));
    // Counts the body alone although the header lines are parsed too, so the rate has the same
    // base as the GMime one.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.body.size()));
}

void BM_GmimeBase64(benchmark::State& state) {
    const Case& c = Fixture(true);
    for (auto _ : state) benchmark::DoNotOptimize(Gmime(c.body, true));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.body.size()));
}

void BM_MimeDecoderQuoted(benchmark::State& state) {
    const Case& c = Fixture(false);
    for (auto _ : state) benchmark::DoNotOptimize(Ours(c.source));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.body.size()));
}

void BM_GmimeQuoted(benchmark::State& state) {
    const Case& c = Fixture(false);
    for (auto _ : state) benchmark::DoNotOptimize(Gmime(c.body, false));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.body.size()));
}

BENCHMARK(BM_MimeDecoderBase64);
BENCHMARK(BM_GmimeBase64);
BENCHMARK(BM_MimeDecoderQuoted);
BENCHMARK(BM_GmimeQuoted);

}  // namespace
