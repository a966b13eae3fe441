// XmlTextReader: a position in the text with one mark that a failed step goes back to.
//
// Charset is WideCharset (decoded text) or AnsiCharset (the bytes of a file in the system code
// page); the markup characters are ASCII in both, so they compare as they stand.
#pragma once

#include <cstddef>

#include "xml_charset.h"

namespace qorxml {

template <class Char>
struct TextSpan {
    const Char* begin = nullptr;
    size_t length = 0;
};

template <class Charset>
class XmlTextReader {
public:
    using Char = typename Charset::Char;
    using Span = TextSpan<Char>;

    XmlTextReader(const Char* text, size_t length, const Charset& charset)
        : m_text(text), m_length(length), m_charset(charset) {}

    const Charset& Chars() const { return m_charset; }
    size_t Position() const { return m_position; }
    void SetPosition(size_t position) { m_position = position; }
    void Mark() { m_mark = m_position; }
    void Rewind() { m_position = m_mark; }
    bool AtEnd() const { return m_position >= m_length; }
    bool At(char c) const { return m_position < m_length && m_text[m_position] == static_cast<Char>(c); }
    void Skip(size_t count) { m_position += count; }

    void SkipSpace() { m_position = PastSpace(m_position); }

    // The literal right here, no white space skipped.
    bool LookingAt(const char* literal, size_t length) const {
        if (m_length - m_position < length) return false;
        for (size_t i = 0; i < length; ++i) {
            if (m_text[m_position + i] != static_cast<Char>(literal[i])) return false;
        }
        return true;
    }

    // Skips white space, then takes the literal; on failure the reader stays where it was.
    bool Take(const char* literal, size_t length) {
        Mark();
        SkipSpace();
        if (!LookingAt(literal, length)) {
            Rewind();
            return false;
        }
        m_position += length;
        return true;
    }
    bool Take(char c) {
        Mark();
        SkipSpace();
        if (!At(c)) {
            Rewind();
            return false;
        }
        ++m_position;
        return true;
    }

    // Skips white space, then a name: up to white space, a quote, "/", "<", "=", ">" or "?".
    // Fails (the reader unmoved) when it is empty or longer than kXmlMaxName.
    bool TakeName(Span* name) {
        Mark();
        SkipSpace();
        size_t begin = m_position;
        m_position = m_charset.FindNameEnd(m_text, begin, m_length);
        size_t length = m_position - begin;
        if (length == 0 || length > kXmlMaxName) {
            Rewind();
            return false;
        }
        *name = Span{m_text + begin, length};
        return true;
    }

    // Skips white space, then a value or text: up to a quote, "<" or ">", trimmed of white
    // space. The span may be empty.
    void TakeDelimited(Span* text) {
        SkipSpace();
        size_t begin = m_position;
        m_position = m_charset.FindValueEnd(m_text, begin, m_length);
        size_t end = m_position;
        while (end > begin && (m_charset.Class(m_text[end - 1]) & kSpace)) --end;
        *text = Span{m_text + begin, end - begin};
    }

    // Skips white space, then "</", the name as it stands and ">"; false (unmoved) when something
    // else follows.
    bool TakeEndTagOf(const Span& name) {
        size_t position = PastSpace(m_position);
        const Char* at = m_text + position;
        if (m_length - position < name.length + 3 || at[0] != static_cast<Char>('<') ||
            at[1] != static_cast<Char>('/') || at[name.length + 2] != static_cast<Char>('>') ||
            !m_charset.Same(at + 2, name.begin, name.length)) {
            return false;
        }
        m_position = position + name.length + 3;
        return true;
    }

    // Moves past the next occurrence of the literal; false (unmoved) when none follows.
    bool SkipPast(const char* literal, size_t length) {
        for (size_t i = m_position; i + length <= m_length; ++i) {
            size_t j = 0;
            while (j < length && m_text[i + j] == static_cast<Char>(literal[j])) ++j;
            if (j == length) {
                m_position = i + length;
                return true;
            }
        }
        return false;
    }

    // Position-based steps for the hot paths (the reader does not move).
    size_t PastSpace(size_t position) const { return m_charset.SkipSpace(m_text, position, m_length); }
    size_t NameEnd(size_t position) const { return m_charset.FindNameEnd(m_text, position, m_length); }
    [[gnu::always_inline]] bool FindPlainAttribute(size_t name, size_t* nameEnd, size_t* value,
                                                   size_t* valueEnd) const {
        return m_charset.FindPlainAttribute(m_text, name, nameEnd, value, valueEnd);
    }
    size_t ValueEnd(size_t position) const { return m_charset.FindValueEnd(m_text, position, m_length); }
    size_t TrimmedEnd(size_t begin, size_t end) const {
        while (end > begin && (m_charset.Class(m_text[end - 1]) & kSpace)) --end;
        return end;
    }
    bool IsAt(size_t position, char c) const {
        return position < m_length && m_text[position] == static_cast<Char>(c);
    }
    Char ByteAt(size_t position) const { return m_text[position]; }
    bool IsQuoteAt(size_t position) const { return IsAt(position, '"') || IsAt(position, '\''); }
    Span SpanOf(size_t begin, size_t end) const { return Span{m_text + begin, end - begin}; }

    // The span's characters, widened, into out (which holds span.length + 1).
    void Copy(const Span& span, wchar_t* out) const {
        m_charset.Widen(span.begin, span.length, out);
        out[span.length] = L'\0';
    }

private:
    const Char* m_text;
    size_t m_length;
    const Charset& m_charset;
    size_t m_position = 0;
    size_t m_mark = 0;
};

}  // namespace qorxml
