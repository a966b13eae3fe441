#include "data/globals.h"

#include "base/locks.h"
#include "data/email_log.h"
#include "data/email_manager.h"
#include "data/mapi_monitor.h"
#include "data/mapi_tree.h"
#include "data/mms_client.h"
#include "data/pie_helper.h"
#include "data/poom_mgr.h"
#include "data/sms_manager.h"

// One translation unit, so that the definitions below are built in this order.
namespace {

TPOOMMgr g_poomMgr;
CRITICAL_SECTION* const g_sharedCritSec = GetSharedCritSec();
EmailManager g_emailManager;
MySmsManager g_smsManager;
constinit MmsClientLibrary g_mmsClientLibrary;
// Constant-initialised: it outlives the managers that unload it at their end.
constinit CMyPieHelperMgr g_pieHelperMgr;
CmapiTree g_cmapiTree;
CmapiMonitor g_cmapiMonitor;
EmailLog g_emailLog;

}  // namespace

CRITICAL_SECTION* GetSharedCritSec() {
    static CMclCritSec section;
    return section.GetCritSec();
}

CMyPieHelperMgr* GetPieHelperMgr() {
    return &g_pieHelperMgr;
}

IEmailManager* GetEmailManager() {
    return &g_emailManager;
}

EmailLog& GetEmailLog() {
    return g_emailLog;
}

TPOOMMgr& GlobalPoomMgr() {
    return g_poomMgr;
}

CmapiTree& GlobalCmapiTree() {
    return g_cmapiTree;
}

MySmsManager& GlobalSmsManager() {
    return g_smsManager;
}

MmsClientLibrary& GetMmsClientLibrary() {
    return g_mmsClientLibrary;
}

CmapiMonitor& GlobalCmapiMonitor() {
    return g_cmapiMonitor;
}
