// The framework's caption table: base + n of qorFrame's string table, by user-interface language.
#pragma once

#include "qfwBase.h"

enum : int {
    CAPTION_OK = 1,
    CAPTION_CANCEL = 2,
    CAPTION_YES = 6,
    CAPTION_NO = 7,
    CAPTION_SET = 8,
    CAPTION_SUNDAY = 9,
    CAPTION_MONTH = 16,
    CAPTION_DAY = 17,
    CAPTION_YEAR = 18,
    CAPTION_HOUR = 19,
    CAPTION_MINUTE = 20,
    CAPTION_OFF = 21,
    CAPTION_ON = 22,
};

// The captions are read into 16 characters: longer ones are cut to 15.
constexpr int kCaptionLength = 16;

QFW_API int GetCaptionBase();
// Loads caption base + offset of the current language into buffer (kCaptionLength characters);
// false when the library has no such string.
QFW_API bool LoadCaption(int offset, wchar_t (&buffer)[kCaptionLength]);
