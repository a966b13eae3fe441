// The mail side's view of the MMS client, through the process's one binding: HKLM
// "\SOFTWARE\Qor\QorHome\SMSMMS" "IsArcMsgMgr" turns it on, and its message tool library, loaded
// once for the SMS and the mail side, then hides the client's store from the mail accounts.
#include "data/mail_account_db.h"
#include "data/mms_client.h"

bool MailMmsClientEnabled() {
    return ReadIsArcMsgMgr();
}

void MailLoadMmsClient() {
    GetMmsClientLibrary().LoadMessageTool();
}

bool MailMmsClientLoaded() {
    return GetMmsClientLibrary().IsMessageToolLoaded();
}
