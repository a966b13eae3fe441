// Where formatted text goes: a fixed buffer that keeps what fits and counts the rest, or a string.
#pragma once

#include <cstddef>
#include <string>

namespace hs::format {

template <class CharT>
class Output {
public:
    // Keeps the first capacity characters; a NULL buffer with capacity 0 only counts.
    Output(CharT* buffer, size_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}
    explicit Output(std::basic_string<CharT>* text) : text_(text) {}

    void Append(const CharT* s, size_t n) {
        if (text_) {
            text_->append(s, n);
        } else if (length_ < capacity_) {
            size_t room = capacity_ - length_;
            std::char_traits<CharT>::copy(buffer_ + length_, s, n < room ? n : room);
        }
        length_ += n;
    }
    void Fill(CharT c, size_t n) {
        if (n == 0) return;
        if (text_) {
            text_->append(n, c);
        } else if (length_ < capacity_) {
            size_t room = capacity_ - length_;
            std::char_traits<CharT>::assign(buffer_ + length_, n < room ? n : room, c);
        }
        length_ += n;
    }
    void Put(CharT c) {
        if (text_) {
            text_->push_back(c);
        } else if (length_ < capacity_) {
            buffer_[length_] = c;
        }
        ++length_;
    }
    // Everything produced so far, including what did not fit.
    size_t length() const { return length_; }

private:
    CharT* buffer_ = nullptr;
    size_t capacity_ = 0;
    std::basic_string<CharT>* text_ = nullptr;
    size_t length_ = 0;
};

}  // namespace hs::format
