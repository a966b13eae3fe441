// The phone library's call-log display (phone.dll, ordinal 7): the phone program opens its call
// log, all calls or only the missed ones. \Windows\cprog.exe gets "-calllog all" or "-calllog missed".
#pragma once

#include "handset/base.h"

typedef enum {
    CALLLOGTYPE_ALL = 0,
    CALLLOGTYPE_MISSED = 1,
    CALLLOGTYPE_INCOMING = 2,
    CALLLOGTYPE_OUTGOING = 3
} CALLLOGTYPE;

extern "C" {
// S_OK once the phone program was started; E_INVALIDARG for an unknown type, E_FAIL otherwise.
HRESULT PhoneShowCallLog(CALLLOGTYPE type);
}
