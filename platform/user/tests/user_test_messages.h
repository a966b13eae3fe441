// What the window system's tests and their child process say to each other.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr UINT kMsgAdd = WM_USER + 1;       // answers wParam + lParam
constexpr UINT kMsgCallBack = WM_USER + 2;  // sends kMsgAdd(wParam, 1) to window lParam, answers that + 1
constexpr UINT kMsgPostBack = WM_USER + 3;  // posts kMsgPosted(wParam, its pid) to window lParam
constexpr UINT kMsgPosted = WM_USER + 4;
constexpr UINT kMsgHang = WM_USER + 5;        // sets "user.hang.taken" and never answers
constexpr UINT kMsgLastSize = WM_USER + 6;    // answers the lParam of the last WM_SIZE it got
constexpr UINT kMsgActivation = WM_USER + 7;  // answers the state of the last WM_ACTIVATE it got, or -1

// What the child answers to WM_COPYDATA: a digest of what arrived.
inline uint32_t CopyDataDigest(ULONG_PTR dwData, const void* data, DWORD bytes) {
    uint32_t h = 2166136261u ^ uint32_t(dwData) ^ bytes;
    const auto* p = static_cast<const uint8_t*>(data);
    for (DWORD i = 0; p && i < bytes; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h & 0x7FFFFFFF;
}
