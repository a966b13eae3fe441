// CmapiMessage: one SMS or MMS message of the MAPI object tree, opened by its entry id and read
// at once: sender, delivery time, text (the subject), read state, whether it is an MMS or kept on
// the SIM, and its recipients. Its stream form writes and reads that record.
#pragma once

#include <windows.h>

#include <list>

#include "data/mapi_tree.h"

// What the stream form reads from and writes to.
class CmapiByteStream {
public:
    virtual ~CmapiByteStream() = default;
    // The bytes moved.
    virtual ULONG Read(void* buffer, ULONG bytes) = 0;
    virtual ULONG Write(const void* buffer, ULONG bytes) = 0;
};

class ICmapiStreamForm {
public:
    virtual bool WriteToStream(CmapiByteStream* stream) = 0;
    virtual bool ReadFromStream(CmapiByteStream* stream) = 0;

protected:
    ~ICmapiStreamForm() = default;
};

class CmapiMessage : public CmapiObject, public ICmapiStreamForm {
public:
    CmapiMessage() = default;
    ~CmapiMessage() override;

    bool Init(IMAPIContainer* folder, ULONG size, const BYTE* bytes);
    bool Init(IMAPISession* session, ULONG size, const BYTE* bytes);
    bool Read(IMessage* message);
    bool ReadMessage(IMessage* message);
    bool IsMMS(int* isMms);
    bool ReadSMS(IMessage* message);
    bool ReadMMS(IMessage* message);
    HRESULT SetReadStatus(int read);

    bool GetRecipient(int index, const wchar_t** out) const;
    int GetRecipientCount() const { return int(recipients_.size()); }
    bool AddRecipient(const wchar_t* text);
    // Adds each non-empty piece of a ";"-separated list.
    bool AddRecipients(const wchar_t* list);
    void ClearRecipients();

    bool IsUnread() const { return unread_ != 0; }
    bool IsSimMessage() const { return onSim_ != 0; }
    bool IsMmsMessage() const { return isMms_ != 0; }
    FILETIME GetDeliveryTime() const { return deliveryTime_; }
    const wchar_t* GetSender() const { return sender_; }
    const wchar_t* GetSubject() const { return text_; }
    void SetSender(const wchar_t* text);
    void SetSubject(const wchar_t* text);

    bool WriteToStream(CmapiByteStream* stream) override;
    bool ReadFromStream(CmapiByteStream* stream) override;

private:
    FILETIME deliveryTime_ = {};
    wchar_t* sender_ = nullptr;
    wchar_t* text_ = nullptr;
    std::list<wchar_t*> recipients_;
    int unread_ = 1;
    int isMms_ = 0;
    int onSim_ = 0;
    IMessage* message_ = nullptr;  // owned
};
