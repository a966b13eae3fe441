// ekhtml: the streaming HTML tokenizer of mail bodies. Bytes arrive in pieces of any size; only
// what is not yet parsed is kept. Text, start tags with their attributes and end tags reach
// callbacks registered per upper-cased tag name or as defaults. One caller at a time.
#pragma once

#include <cstddef>

struct ekhtml_string {
    const char* str;
    size_t len;
};

// Valid only during the callback. Attribute names keep their case.
struct ekhtml_attr {
    ekhtml_string name;
    ekhtml_string val;
    int isBoolean;  // 1 when no "=" was seen
    ekhtml_attr* next;
};

typedef void (*ekhtml_data_cb_t)(void* cbdata, ekhtml_string* text);
typedef void (*ekhtml_starttag_cb_t)(void* cbdata, ekhtml_string* name, ekhtml_attr* attrs);
typedef void (*ekhtml_endtag_cb_t)(void* cbdata, ekhtml_string* name);

struct ekhtml_parser;

ekhtml_parser* ekhtml_parser_new(void* cbdata);
ekhtml_parser* ekhtml_parser_datacb_set(ekhtml_parser* parser, ekhtml_data_cb_t callback);
void ekhtml_parser_cbdata_set(ekhtml_parser* parser, void* cbdata);
// A null name sets the default callback.
void ekhtml_parser_startcb_add(ekhtml_parser* parser, const char* name, ekhtml_starttag_cb_t callback);
void ekhtml_parser_endcb_add(ekhtml_parser* parser, const char* name, ekhtml_endtag_cb_t callback);
void ekhtml_parser_feed(ekhtml_parser* parser, ekhtml_string* bytes);
// Answers 1 when anything was consumed; with flushall the rest goes out as text.
int ekhtml_parser_flush(ekhtml_parser* parser, int flushall);
void ekhtml_parser_destroy(ekhtml_parser* parser);
