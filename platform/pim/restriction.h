// Restrictions of Pocket Outlook's item collections: "[Start] >= \"12/27/2026 9:30\" AND ..."
// (the grammar is in handset/pimstore.h), read once and then tested against items.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hs::pim {

class Restriction {
public:
    // False for text outside the grammar or a date the locale's short form cannot read.
    bool Parse(std::wstring_view text);
    // Start and end in UTC ticks (FILETIME units).
    bool Matches(int64_t start, int64_t end) const;

private:
    enum class Field { kStart, kEnd };
    enum class Op { kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };
    struct Clause {
        Field field;
        Op op;
        // UTC ticks: the minute given, or with a date alone the day [from, to).
        int64_t from;
        int64_t to;
    };
    static bool Test(const Clause& clause, int64_t value);

    std::vector<Clause> clauses_;
};

// A date text in the system locale's short-date form, optionally with a blank and "H:MM", in the
// handset's local time: the UTC ticks of that minute (midnight without a time).
bool ParseLocalDateTime(std::wstring_view text, int64_t* utcTicks, bool* hasTime);

}  // namespace hs::pim
