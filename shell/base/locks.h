// Lock helpers: a critical-section object and a scope guard that can be released early.
#pragma once

#include <windows.h>

class CMclCritSec {
public:
    CMclCritSec();
    CMclCritSec(const CMclCritSec&) = delete;
    CMclCritSec& operator=(const CMclCritSec&) = delete;
    virtual ~CMclCritSec();

    void Enter();
    void Leave();
    CRITICAL_SECTION* GetCritSec() { return &section_; }

private:
    CRITICAL_SECTION section_;
};

class CAutoLock {
public:
    explicit CAutoLock(CRITICAL_SECTION* section);
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;
    ~CAutoLock() { Unlock(); }

    // Leaves the section once; the destructor then leaves nothing.
    void Unlock();

private:
    CRITICAL_SECTION* section_;
};
