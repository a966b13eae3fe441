/*
 * Parses the bytes into a GMime object tree, copies the wanted parts into plain strings and frees
 * the tree before returning. ReadEml drives it: Addresses flattens each recipient list, and
 * TakeBody is called for the parts of the tree, filling the two strings that Bodies points at.
 */
#include "eml_reader.h"

#include <gmime/gmime.h>

namespace handset_tool {

namespace {

void Addresses(InternetAddressList* list, std::vector<EmlAddress>* out) {
    if (list == nullptr) return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;  // groups are not recipients here
        const char* name = internet_address_get_name(a);
        const char* address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
        // A missing name or address becomes an empty string, since a std::string must not be built
        // from null.
        out->push_back({name ? name : "", address ? address : ""});
    }
}

// Points into ReadEml's local message, so it is good only during the foreach call.
struct Bodies {
    std::string* plain;
    std::string* html;
};

void TakeBody(GMimeObject*, GMimeObject* part, gpointer data) {
    auto* bodies = static_cast<Bodies*>(data);
    if (!GMIME_IS_PART(part)) return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    std::string* target = nullptr;
    // A body is taken only while its string is empty, so the first part with content wins and an
    // empty one leaves the place to a later part.
    if (g_mime_content_type_is_type(type, "text", "plain") && bodies->plain->empty())
        target = bodies->plain;
    else if (g_mime_content_type_is_type(type, "text", "html") && bodies->html->empty())
        target = bodies->html;
    if (target == nullptr) return;
    if (target == bodies->plain && GMIME_IS_TEXT_PART(part)) {
        // A plain body is kept as UTF-8, as the phone's mail program keeps it.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        if (text != nullptr) {
            target->assign(text);
            g_free(text);
            return;
        }
    }
    // HTML comes here, and so does a plain part whose text could not be had: the transfer encoding
    // is undone but the charset is left alone.
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content == nullptr) return;
    GMimeStream* decoded = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, decoded);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
    target->assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(decoded);
}

}  // namespace

bool ReadEml(const std::string& bytes, EmlMessage* message) {
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (parsed == nullptr) return false;
    // Filled apart from the caller's message, which stays as it was when parsing fails.
    EmlMessage read;
    const char* subject = g_mime_message_get_subject(parsed);
    read.subject = subject ? subject : "";
    Addresses(g_mime_message_get_from(parsed), &read.from);
    Addresses(g_mime_message_get_to(parsed), &read.to);
    Addresses(g_mime_message_get_cc(parsed), &read.cc);
    Bodies bodies{&read.plain, &read.html};
    g_mime_message_foreach(parsed, TakeBody, &bodies);
    // The subject and addresses were GMime's own memory until copied above, so the tree can go
    // only now.
    g_object_unref(parsed);
    *message = std::move(read);
    return true;
}

}  // namespace handset_tool
