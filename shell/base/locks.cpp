/*
 * Wraps a critical section that lives as long as its object, with a guard that enters a section on
 * construction; a null section makes the guard do nothing.
 */
#include "base/locks.h"

CMclCritSec::CMclCritSec() {
    InitializeCriticalSection(&section_);
}

CMclCritSec::~CMclCritSec() {
    DeleteCriticalSection(&section_);
}

void CMclCritSec::Enter() {
    EnterCriticalSection(&section_);
}

void CMclCritSec::Leave() {
    LeaveCriticalSection(&section_);
}

CAutoLock::CAutoLock(CRITICAL_SECTION* section) : section_(section) {
    if (section_ != nullptr) EnterCriticalSection(section_);
}

void CAutoLock::Unlock() {
    if (section_ == nullptr) return;
    LeaveCriticalSection(section_);
    // Cleared so that a second Unlock does not leave the section again.
    section_ = nullptr;
}
