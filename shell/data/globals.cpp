#include "data/globals.h"

#include "base/locks.h"
#include "data/email_log.h"
#include "data/email_manager.h"
#include "data/mapi_tree.h"
#include "data/pie_helper.h"
#include "data/poom_mgr.h"

// One translation unit, so that the definitions below are built in this order.
namespace {

TPOOMMgr g_poomMgr;
CRITICAL_SECTION* const g_sharedCritSec = GetSharedCritSec();
CMyPieHelperMgr g_pieHelperMgr;
EmailManager g_emailManager;
CmapiTree g_cmapiTree;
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
