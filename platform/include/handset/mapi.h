// CE MAPI as the system calls it: property values and tags, tables, message stores, folders and
// messages, and MAPI's memory. Declared here: the types and the members the system's code calls.
//
//   1. Property tags and values
//   2. Rows, restrictions and sort orders
//   3. Results
//   4. Interfaces: IMAPIProp, IMAPITable, IMAPIContainer, IMAPIFolder, IMessage, IMsgStore,
//      IMAPISession; MAPIInitialize, MAPILogonEx
//   5. Memory: MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, FreeProws
//   6. The messaging program: MailDisplayMessage, MailSyncMessages
//
// Memory: every block that a MAPI call hands out (property values, rows, entry ids) comes from
// MAPIAllocateBuffer, and blocks chained to it with MAPIAllocateMore go with it in one
// MAPIFreeBuffer. A row set is freed with FreeProws (each row's values, then the set).
#pragma once

#include "handset/base.h"
#include "handset/com.h"
#include "handset/errors.h"

// ---------------------------------------------------------------------------------------------
// 1. Property tags and values

typedef const IID* LPCIID;

DEFINE_GUID(IID_IMAPITable, 0x00020301, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMAPIProp, 0x00020303, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMsgStore, 0x00020306, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMessage, 0x00020307, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMAPIContainer, 0x0002030B, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMAPIFolder, 0x0002030C, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMAPISession, 0x00020300, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(IID_IMAPIAdviseSink, 0x00020302, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

#define PT_UNSPECIFIED 0x0000
#define PT_NULL 0x0001
#define PT_I2 0x0002
#define PT_LONG 0x0003
#define PT_BOOLEAN 0x000B
#define PT_ERROR 0x000A
#define PT_I8 0x0014
#define PT_STRING8 0x001E
#define PT_UNICODE 0x001F
#define PT_SYSTIME 0x0040
#define PT_CLSID 0x0048
#define PT_BINARY 0x0102

#define PROP_TYPE(tag) ((ULONG)(tag)&0xFFFF)
#define PROP_ID(tag) ((ULONG)(tag) >> 16)
#define PROP_TAG(type, id) ((((ULONG)(id)) << 16) | ((ULONG)(type)))
#define CHANGE_PROP_TYPE(tag, type) (((ULONG)0xFFFF0000 & (tag)) | (type))

#define MAPI_UNICODE 0x80000000
#define MAPI_MODIFY 0x00000001
#define MAPI_DEFERRED_ERRORS 0x00000008

// Message flags (PR_MESSAGE_FLAGS).
#define MSGFLAG_READ 0x00000001
#define MSGFLAG_UNSENT 0x00000008
// Recipient types (PR_RECIPIENT_TYPE).
#define MAPI_TO 1
#define MAPI_CC 2
#define MAPI_BCC 3

typedef struct _SBinary {
    ULONG cb;
    LPBYTE lpb;
} SBinary, *LPSBinary;

typedef union _PV {
    SHORT i;
    LONG l;
    ULONG ul;
    float flt;
    double dbl;
    USHORT b;
    FILETIME ft;
    LPSTR lpszA;
    SBinary bin;
    LPWSTR lpszW;
    LPGUID lpguid;
    LARGE_INTEGER li;
    SCODE err;
    LONG x;
} __UPV;

typedef struct _SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    union _PV Value;
} SPropValue, *LPSPropValue;

typedef struct _SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
} SPropTagArray, *LPSPropTagArray;

#define SizedSPropTagArray(n, name) \
    struct _SPropTagArray_##name {  \
        ULONG cValues;              \
        ULONG aulPropTag[n];        \
    } name

typedef struct _SPropProblemArray* LPSPropProblemArray;

typedef struct _ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
} ENTRYID, *LPENTRYID;

// ---------------------------------------------------------------------------------------------
// 2. Rows, restrictions and sort orders

typedef struct _SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    LPSPropValue lpProps;
} SRow, *LPSRow;

typedef struct _SRowSet {
    ULONG cRows;
    SRow aRow[1];
} SRowSet, *LPSRowSet;

#define TABLE_SORT_ASCEND 0x00000000
#define TABLE_SORT_DESCEND 0x00000001

typedef struct _SSortOrder {
    ULONG ulPropTag;
    ULONG ulOrder;
} SSortOrder, *LPSSortOrder;

typedef struct _SSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[1];
} SSortOrderSet, *LPSSortOrderSet;

#define SizedSSortOrderSet(n, name) \
    struct _SSortOrderSet_##name {  \
        ULONG cSorts;               \
        ULONG cCategories;          \
        ULONG cExpanded;            \
        SSortOrder aSort[n];        \
    } name

typedef ULONG BOOKMARK;
#define BOOKMARK_BEGINNING ((BOOKMARK)0)
#define BOOKMARK_CURRENT ((BOOKMARK)1)
#define BOOKMARK_END ((BOOKMARK)2)

typedef struct _SRestriction* LPSRestriction;
typedef struct _MAPIERROR* LPMAPIERROR;

// ---------------------------------------------------------------------------------------------
// 3. Results

#define MAPI_E_CALL_FAILED E_FAIL
#define MAPI_E_NOT_ENOUGH_MEMORY E_OUTOFMEMORY
#define MAPI_E_INVALID_PARAMETER E_INVALIDARG
#define MAPI_E_NO_SUPPORT ((HRESULT)0x80040102L)
#define MAPI_E_NOT_FOUND ((HRESULT)0x8004010FL)
#define MAPI_E_INVALID_ENTRYID ((HRESULT)0x80040107L)
#define MAPI_E_NO_RECIPIENTS ((HRESULT)0x80040607L)
#define MAPI_W_ERRORS_RETURNED ((HRESULT)0x00040380L)
#define MAPI_W_PARTIAL_COMPLETION ((HRESULT)0x00040680L)

// ---------------------------------------------------------------------------------------------
// 4. Interfaces

struct IMAPIProp : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                   LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveChanges(ULONG ulFlags) = 0;
    // Values in the order of the tags asked for (all the object has with NULL tags); a value the
    // object lacks has type PT_ERROR and the error MAPI_E_NOT_FOUND, and the answer is then
    // MAPI_W_ERRORS_RETURNED. *lppPropArray is freed with MAPIFreeBuffer.
    virtual HRESULT STDMETHODCALLTYPE GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags,
                                               ULONG* lpcValues, LPSPropValue* lppPropArray) = 0;
    // A stream (IID_IStream or NULL) over a PT_BINARY, PT_STRING8 or PT_UNICODE property.
    virtual HRESULT STDMETHODCALLTYPE OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions,
                                                   ULONG ulFlags, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProps(ULONG cValues, LPSPropValue lpPropArray,
                                               LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteProps(LPSPropTagArray lpPropTagArray,
                                                  LPSPropProblemArray* lppProblems) = 0;
};

struct IMAPITable : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRowCount(ULONG ulFlags, ULONG* lpulCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) = 0;
    virtual HRESULT STDMETHODCALLTYPE SortTable(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) = 0;
    // Up to lRowCount rows from the cursor on; none (cRows 0) at the end. Freed with FreeProws.
    virtual HRESULT STDMETHODCALLTYPE QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) = 0;
};

struct IMAPIContainer : public IMAPIProp {
    virtual HRESULT STDMETHODCALLTYPE GetContentsTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHierarchyTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                                                ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
};

struct IMessage : public IMAPIProp {
    // MAPI_E_NO_RECIPIENTS for a message without recipients.
    virtual HRESULT STDMETHODCALLTYPE GetRecipientTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetReadFlag(ULONG ulFlags) = 0;
};

// ---- Notifications

#define fnevNewMail 0x00000002
#define fnevObjectCreated 0x00000004
#define fnevObjectDeleted 0x00000008
#define fnevObjectModified 0x00000010
#define fnevObjectMoved 0x00000020
#define fnevObjectCopied 0x00000040

typedef struct _OBJECT_NOTIFICATION {
    ULONG cbEntryID;
    LPENTRYID lpEntryID;
    ULONG ulObjType;
    ULONG cbParentID;
    LPENTRYID lpParentID;
    ULONG cbOldID;
    LPENTRYID lpOldID;
    ULONG cbOldParentID;
    LPENTRYID lpOldParentID;
    LPSPropTagArray lpPropTagArray;
} OBJECT_NOTIFICATION;

typedef struct _NOTIFICATION {
    ULONG ulEventType;
    ULONG ulAlignPad;
    union {
        OBJECT_NOTIFICATION obj;
    } info;
} NOTIFICATION, *LPNOTIFICATION;

// Called on the process's notification thread with the changes of one commit, in order; the
// notifications and their ids are valid during the call. MAPI calls made inside it are served.
struct IMAPIAdviseSink : public IUnknown {
    virtual ULONG STDMETHODCALLTYPE OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) = 0;
};
typedef IMAPIAdviseSink* LPMAPIADVISESINK;

struct IMsgStore : public IMAPIProp {
    // Changes of the store's folders and messages (of the one object when an entry id is given)
    // whose events are in the mask reach the sink, which is held until Unadvise.
    virtual HRESULT STDMETHODCALLTYPE Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                                             LPMAPIADVISESINK lpAdviseSink, ULONG* lpulConnection) = 0;
    // Returns once no call of the sink runs (unless it is called from inside the sink).
    virtual HRESULT STDMETHODCALLTYPE Unadvise(ULONG ulConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                                                ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    // *lpulResult is TRUE when both ids name the same object.
    virtual HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1,
                                                      ULONG cbEntryID2, LPENTRYID lpEntryID2, ULONG ulFlags,
                                                      ULONG* lpulResult) = 0;
    // The folder that receives messages of the class (NULL or "": the default class): the store's
    // Inbox for every class. *lppEntryID and *lppszExplicitClass ("") are freed with MAPIFreeBuffer;
    // lppszExplicitClass may be NULL.
    virtual HRESULT STDMETHODCALLTYPE GetReceiveFolder(LPCWSTR lpszMessageClass, ULONG ulFlags,
                                                       ULONG* lpcbEntryID, LPENTRYID* lppEntryID,
                                                       LPWSTR* lppszExplicitClass) = 0;
};

typedef struct _SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
} SBinaryArray, ENTRYLIST, *LPENTRYLIST;

typedef struct IMAPIProgress* LPMAPIPROGRESS;

#define MESSAGE_MOVE 0x00000001

struct IMAPIFolder : public IMAPIContainer {
    // MAPI_W_PARTIAL_COMPLETION when some of the messages were not in the folder.
    virtual HRESULT STDMETHODCALLTYPE DeleteMessages(LPENTRYLIST lpMsgList, ULONG_PTR ulUIParam,
                                                     LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
    // A new message of the folder without properties, made at once (a "created" change); its
    // SetProps are kept as they are made.
    virtual HRESULT STDMETHODCALLTYPE CreateMessage(LPCIID lpInterface, ULONG ulFlags,
                                                    IMessage** lppMessage) = 0;
    // Copies (MESSAGE_MOVE: moves) messages of this folder into lpDestFolder, an IMAPIFolder of any
    // store; MAPI_W_PARTIAL_COMPLETION when some were not in this folder.
    virtual HRESULT STDMETHODCALLTYPE CopyMessages(LPENTRYLIST lpMsgList, LPCIID lpInterface,
                                                   LPVOID lpDestFolder, ULONG_PTR ulUIParam,
                                                   LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
};

// The stores table's columns: PR_DISPLAY_NAME, PR_ENTRYID and the provider (PR_CE_PROVIDER).
struct IMAPISession : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                   LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMsgStoresTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenMsgStore(ULONG_PTR ulUIParam, ULONG cbEntryID, LPENTRYID lpEntryID,
                                                   LPCIID lpInterface, ULONG ulFlags, IMsgStore** lppMDB) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                                                ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1,
                                                      ULONG cbEntryID2, LPENTRYID lpEntryID2, ULONG ulFlags,
                                                      ULONG* lpulResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE Logoff(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) = 0;
    // Changes of every store (of the one object when an entry id is given) reach the sink, as the
    // stores' own Advise gives them.
    virtual HRESULT STDMETHODCALLTYPE Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                                             LPMAPIADVISESINK lpAdviseSink, ULONG* lpulConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(ULONG ulConnection) = 0;
};

// Object types that OpenEntry reports.
#define MAPI_STORE 0x00000001
#define MAPI_FOLDER 0x00000003
#define MAPI_MESSAGE 0x00000005

// Properties the handset's stores answer beside a message's own.
#define PR_ENTRYID 0x0FFF0102
#define PR_DISPLAY_NAME 0x3001001F
#define PR_CE_PROVIDER 0x8117001F
#define PR_CE_IPM_INBOX_ENTRYID 0x81060102
#define PR_CE_IPM_DRAFTS_ENTRYID 0x81040102
#define PR_IPM_OUTBOX_ENTRYID 0x35E20102
#define PR_IPM_WASTEBASKET_ENTRYID 0x35E30102
#define PR_IPM_SENTMAIL_ENTRYID 0x35E40102
#define PR_PARENT_ENTRYID 0x0E090102
#define PR_CONTENT_COUNT 0x36020003
#define PR_CONTENT_UNREAD 0x36030003
#define PR_MESSAGE_FLAGS 0x0E070003
#define PR_MESSAGE_DELIVERY_TIME 0x0E060040

typedef IMAPISession* LPMAPISESSION;
typedef IMAPIProp* LPMAPIPROP;
typedef IMAPITable* LPMAPITABLE;
typedef IMessage* LPMESSAGE;
typedef IMsgStore* LPMDB;

extern "C" {
HRESULT MAPIInitialize(LPVOID lpMapiInit);
void MAPIUninitialize();
// A session over the handset's message stores; any number per process.
HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPWSTR lpszProfileName, LPWSTR lpszPassword, ULONG flFlags,
                    LPMAPISESSION* lppSession);
}  // extern "C"

// ---------------------------------------------------------------------------------------------
// 5. Memory

extern "C" {
SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer);
// A block that goes with lpObject's MAPIFreeBuffer.
SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
ULONG MAPIFreeBuffer(LPVOID lpBuffer);
void FreeProws(LPSRowSet lpRows);
}  // extern "C"

// ---------------------------------------------------------------------------------------------
// 6. The messaging program

extern "C" {
// Asks the messaging program "\\Windows\\tmail.exe" to show the message: it is started with
// "-display " and the entry id's bytes in hexadecimal. The start's failure as an HRESULT.
HRESULT MailDisplayMessage(LPBYTE pbEntryId, ULONG cbEntryId);
// Asks the messaging program to synchronise the account: "\\Windows\\tmail.exe" is started with
// "-sync \"ACCOUNT\" -flags N". E_INVALIDARG for an empty name or one holding a quote or a
// control character; the start's failure as an HRESULT.
HRESULT MailSyncMessages(LPCWSTR pszAccount, DWORD dwFlags);
}  // extern "C"
