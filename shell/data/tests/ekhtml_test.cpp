/*
 * Checks the HTML tokenizer by turning its callbacks into one string and comparing that with the
 * expected one, so that both content and order count. Tokenize feeds the pieces to a new parser,
 * flushes, destroys it and returns what Log collected. The last test builds its parsers by hand to
 * try callbacks registered for a single tag name.
 */
#include "data/ekhtml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs text as T[..], start tags as S[NAME attr=value flag ...] (newest attribute first) and
// end tags as E[NAME].
struct Log {
    std::string text;

    static void Data(void* self, ekhtml_string* s) {
        // Empty text calls are left out, so the expected strings do not depend on whether the
        // parser makes them.
        if (s->len > 0) static_cast<Log*>(self)->text += "T[" + std::string(s->str, s->len) + "]";
    }
    static void Start(void* self, ekhtml_string* name, ekhtml_attr* attrs) {
        std::string& out = static_cast<Log*>(self)->text;
        out += "S[" + std::string(name->str, name->len);
        for (ekhtml_attr* a = attrs; a != nullptr; a = a->next) {
            out += " " + std::string(a->name.str, a->name.len);
            // A flag prints as its bare name, while an attribute with an empty value keeps the
            // equals sign: alt= gives "alt=".
            if (!a->isBoolean) out += "=" + std::string(a->val.str, a->val.len);
        }
        out += "]";
    }
    static void End(void* self, ekhtml_string* name) {
        static_cast<Log*>(self)->text += "E[" + std::string(name->str, name->len) + "]";
    }
};

std::string Tokenize(const std::vector<std::string>& pieces, bool flushEachPiece = false) {
    // The parser keeps a pointer to the log, so the log must outlive it.
    Log log;
    ekhtml_parser* parser = ekhtml_parser_new(&log);
    ekhtml_parser_datacb_set(parser, Log::Data);
    ekhtml_parser_startcb_add(parser, nullptr, Log::Start);
    ekhtml_parser_endcb_add(parser, nullptr, Log::End);
    for (const std::string& piece : pieces) {
        ekhtml_string bytes{piece.data(), piece.size()};
        ekhtml_parser_feed(parser, &bytes);
        if (flushEachPiece) {
            // Flushing with 0 hands out finished text but keeps an unfinished tag waiting; the
            // final flush with 1 gives up such a remainder as text. The bar marks where each piece
            // ended.
            ekhtml_parser_flush(parser, 0);
            log.text += "|";
        }
    }
    ekhtml_parser_flush(parser, 1);
    ekhtml_parser_destroy(parser);
    return log.text;
}

TEST(EkhtmlTest, TokensOfOneDocument) {
    struct Case {
        const char* html;
        const char* tokens;
    };
    // Quotes do not protect a closing bracket: in title="x>y" the tag ends after x, and the rest
    // comes out as text.
    const Case cases[] = {
        {"<p>hi</p>", "S[P]T[hi]E[P]"},
        {"<a href=x title='t 1' checked>", "S[A checked title=t 1 href=x]"},
        {"<br/>x", "S[BR]T[x]"},
        {"3 < 4", "T[3 ]T[< 4]"},
        {"a</ b>", "T[a]T[</ b>]"},
        {"</>x", "E[]T[x]"},
        {"</Td  >", "E[TD]"},
        {"<!-- a -- b --  >x", "T[x]"},
        {"<!-- <p> -->y", "T[y]"},
        {"<!DOCTYPE html>z", "T[z]"},
        {"<a title=\"x>y\">", "S[A title=x]T[y\">]"},
        {"<img src = \"p.png\" alt=>", "S[IMG alt= src=p.png]"},
        {"<p><b>", "S[P]S[B]"},
        {"<p", "T[<p]"},  // unfinished at the end: flushed as text
    };
    for (const Case& c : cases) EXPECT_EQ(Tokenize({c.html}), c.tokens) << c.html;
}

TEST(EkhtmlTest, ConstructsSplitAcrossFeedsWaitForTheirEnd) {
    EXPECT_EQ(Tokenize({"<div cla", "ss=a>t"}, true), "|S[DIV class=a]T[t]|");
    // The first piece releases the x before the comment opens, the second releases nothing, and
    // the third closes the comment and gives the y.
    EXPECT_EQ(Tokenize({"x<!-", "- c -", "->y"}, true), "T[x]||T[y]|");
    EXPECT_EQ(Tokenize({"<", "/b>"}, true), "|E[B]|");
}

TEST(EkhtmlTest, NamedCallbacksOverrideDefaultsAndLongConstructsGrowTheBuffer) {
    struct Named {
        std::string text;
        static void Start(void* self, ekhtml_string* name, ekhtml_attr*) {
            static_cast<Named*>(self)->text += "named<" + std::string(name->str, name->len) + ">";
        }
    } named;
    ekhtml_parser* parser = ekhtml_parser_new(&named);
    ekhtml_parser_startcb_add(parser, "style", Named::Start);
    // Registering the name again in another case must not make the callback run twice: the two
    // style tags give two entries.
    ekhtml_parser_startcb_add(parser, "Style", Named::Start);  // same upper-cased name
    std::string html = "<style><p><a title=\"" + std::string(9000, 'x') + "\"><Style>";
    ekhtml_string bytes{html.data(), html.size()};
    ekhtml_parser_feed(parser, &bytes);
    ekhtml_parser_flush(parser, 1);
    ekhtml_parser_destroy(parser);
    EXPECT_EQ(named.text, "named<STYLE>named<STYLE>");

    Log log;
    // The same bytes go through a parser with a default start callback, which shows the tags that
    // the named one passed over and the title of 9000 characters in one piece.
    parser = ekhtml_parser_new(&log);
    ekhtml_parser_startcb_add(parser, nullptr, Log::Start);
    ekhtml_parser_feed(parser, &bytes);
    ekhtml_parser_flush(parser, 1);
    ekhtml_parser_destroy(parser);
    EXPECT_EQ(log.text, "S[STYLE]S[P]S[A title=" + std::string(9000, 'x') + "]S[STYLE]");
}

}  // namespace
