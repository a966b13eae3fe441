// Pocket Outlook's object model (POOM) as the system calls it, over the phone store's calendar
// (handset/host/calendar_store.h). CoCreateInstance(CLSID_Application) gives the application; after
// Logon its default folder 9 is the calendar, whose item collection finds appointments with
// restrictions and, with IncludeRecurrences, holds every occurrence of a weekly series.
//
//   1. Identities and constants
//   2. Properties: CEPROPID, CEPROPVAL
//   3. Interfaces: IPOutlookApp2, IFolder, IPOutlookItemCollection, IItem, IAppointment
//
// Restrictions: clauses "[Start]" or "[End]", then "=", "<", "<=", ">", ">=" or "<>", then a
// quoted date in the system locale's short-date form, optionally followed by a blank and a time
// "H:MM" (24-hour); clauses are joined by AND. A date alone means that whole day for "=" and
// "<>", and its midnight for the other operators. Times are the handset's local time. Anything
// else is refused with E_INVALIDARG. Find answers S_OK with a NULL item when nothing matches;
// FindNext goes on after the last item found with the restriction of the last Find.
//
// Collections are in order of start time, then item id. An occurrence of a series carries the
// series' item id (PIMPR_OID) and its own start and end. PIMPR_START and PIMPR_END are FILETIMEs
// of the handset's local time.
//
// Item notifications: after Logon(hWnd) and PIMPR_FOLDERNOTIFICATIONS set on the calendar folder
// (its IItem), every change of the calendar by any process posts to hWnd one of PIM_ITEM_* with
// wParam = the item id and lParam = the folder (9): the _LOCAL messages for changes made on the
// phone (flag PIMFOLDERNOTIFICATION_LOCAL), the _REMOTE ones for a sync partner's
// (PIMFOLDERNOTIFICATION_REMOTE). They are posted by a thread of the application, one commit's
// changes in order.
#pragma once

#include "handset/base.h"
#include "handset/com.h"
#include "handset/heap.h"

// ---------------------------------------------------------------------------------------------
// 1. Identities and constants

DEFINE_GUID(CLSID_Application, 0x05058F23, 0x20BE, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
DEFINE_GUID(IID_IPOutlookApp2, 0xAF7D0DC7, 0x3D35, 0x424B, 0xAA, 0x60, 0x27, 0xA3, 0x8B, 0x8B, 0x62, 0x9E);
DEFINE_GUID(IID_IItem, 0xFB8998D0, 0x38F0, 0x4D12, 0xAC, 0x56, 0x4E, 0xC8, 0xFC, 0xE9, 0xF3, 0xD5);
DEFINE_GUID(IID_IAppointment, 0x5B43F691, 0x202C, 0x11D2, 0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35);
// The handset's own identities of the interfaces that are only handed out, never asked for.
DEFINE_GUID(IID_IPOutlookApp, 0x4922AF36, 0x8A7D, 0x44F6, 0xA8, 0xC2, 0xAB, 0x9D, 0x92, 0xF9, 0xCC, 0x16);
DEFINE_GUID(IID_IFolder, 0x6AF71E91, 0x23FF, 0x4331, 0x8D, 0x3F, 0xF1, 0x6D, 0xBB, 0x52, 0x10, 0xAA);
DEFINE_GUID(IID_IPOutlookItemCollection, 0xC8090F6F, 0x7CAE, 0x4445, 0x8A, 0xDE, 0x11, 0x52, 0x3A, 0x46, 0x21,
            0xFC);

// Default folders. Only the calendar is served.
#define olFolderCalendar 9
#define olFolderContacts 10
#define olFolderTasks 13

#define PIMFOLDERNOTIFICATION_LOCAL 0x01
#define PIMFOLDERNOTIFICATION_REMOTE 0x02
#define PIMFOLDERNOTIFICATION_ALL (PIMFOLDERNOTIFICATION_LOCAL | PIMFOLDERNOTIFICATION_REMOTE)

#define PIM_ITEM_CREATED_LOCAL 0x8100
#define PIM_ITEM_DELETED_LOCAL 0x8101
#define PIM_ITEM_CHANGED_LOCAL 0x8102
#define PIM_ITEM_CREATED_REMOTE 0x8105
#define PIM_ITEM_DELETED_REMOTE 0x8106
#define PIM_ITEM_CHANGED_REMOTE 0x8107

// ---------------------------------------------------------------------------------------------
// 2. Properties

typedef DWORD CEPROPID;
typedef DWORD CEOID;

#define CEVT_I2 2
#define CEVT_I4 3
#define CEVT_R8 5
#define CEVT_BOOL 11
#define CEVT_UI2 18
#define CEVT_UI4 19
#define CEVT_LPWSTR 31
#define CEVT_FILETIME 64
#define CEVT_BLOB 65
#define CEVT_PIM_AUTO_I4 102  // an identifier the store assigns
#define TypeFromPropID(propid) LOWORD(propid)

#define PIMPR_SUBJECT 0x0020001F
#define PIMPR_LOCATION 0x0041001F
#define PIMPR_OID 0x10000066
#define PIMPR_FOLDERNOTIFICATIONS 0x10010013  // of a folder's IItem: PIMFOLDERNOTIFICATION_*
#define PIMPR_START 0x10420040
#define PIMPR_END 0x10430040

// GetProps flags and value flags.
#define CEDB_ALLOWREALLOC 0x00000001  // the callee allocates *prgVals on the heap given
#define CEDB_PROPNOTFOUND 0x0100      // wFlags of a value the item does not have

typedef struct _CEBLOB {
    DWORD dwCount;
    LPBYTE lpb;
} CEBLOB;

typedef union _CEVALUNION {
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    FILETIME filetime;
    LPWSTR lpwstr;
    CEBLOB blob;
    BOOL boolVal;
    double dblVal;
} CEVALUNION;

typedef struct _CEPROPVAL {
    CEPROPID propid;
    WORD wLenData;
    WORD wFlags;
    CEVALUNION val;
} CEPROPVAL;

// ---------------------------------------------------------------------------------------------
// 3. Interfaces (the members the system calls)

struct IFolder;
struct IPOutlookItemCollection;

struct IPOutlookApp : public IDispatch {
    // hWnd receives the item notifications; 0 for none.
    virtual HRESULT STDMETHODCALLTYPE Logon(LONG_PTR hWnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE Logoff() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Version(BSTR* pVersion) = 0;
    // E_INVALIDARG for a folder the handset does not serve; CO_E_NOTINITIALIZED before Logon.
    virtual HRESULT STDMETHODCALLTYPE GetDefaultFolder(int olFolder, IFolder** ppIFolder) = 0;
    // E_INVALIDARG (and *ppItem NULL) when no item has the id.
    virtual HRESULT STDMETHODCALLTYPE GetItemFromOid(LONG oid, IDispatch** ppItem) = 0;
};

struct IPOutlookApp2 : public IPOutlookApp {};

struct IFolder : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Items(IPOutlookItemCollection** ppItems) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DefaultItemType(int* olItem) = 0;
};

struct IPOutlookItemCollection : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(int* pnCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Find(BSTR pwszRestriction, IDispatch** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindNext(IDispatch** ppItem) = 0;
    // 1-based, in collection order.
    virtual HRESULT STDMETHODCALLTYPE Item(int iIndex, IDispatch** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeRecurrences(VARIANT_BOOL* pfIncludeRecurrences) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeRecurrences(VARIANT_BOOL fIncludeRecurrences) = 0;
};

struct IItem : public IDispatch {
    // With CEDB_ALLOWREALLOC the values (and their texts, after them) are one block from hHeap
    // (GetProcessHeap()), *pcbBuffer its size, freed by the caller with HeapFree.
    virtual HRESULT STDMETHODCALLTYPE GetProps(const CEPROPID* rgPropID, ULONG ulFlags, WORD cProps,
                                               CEPROPVAL** prgVals, ULONG* pcbBuffer, HANDLE hHeap) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProps(ULONG ulFlags, WORD cProps, CEPROPVAL* rgVals) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save() = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
};

struct IAppointment : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Subject(BSTR* pbstrSubject) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Location(BSTR* pbstrLocation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Duration(LONG* pnMinutes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRecurring(VARIANT_BOOL* pfIsRecurring) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Oid(LONG* poid) = 0;
    // Writes the appointment back unchanged: every listener sees it changed.
    virtual HRESULT STDMETHODCALLTYPE Save() = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
};
